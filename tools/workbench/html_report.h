// The workbench's page: one self-contained HTML file about a rule set and a
// job, built from the JSON the other commands print (report.h gathers it).
//
// The page makes no request to anything: its style and script are inline,
// and its Content-Security-Policy admits only those two, by their SHA-256,
// so that text from a file that got past the escaping still could not run.
// All text from files (names, labels, descriptions, notes, messages, file
// names) goes through HtmlText or HtmlAttribute (html.h).
//
// Thread safety: free function; thread-safe.

#ifndef TOOLS_WORKBENCH_HTML_REPORT_H_
#define TOOLS_WORKBENCH_HTML_REPORT_H_

#include <string>

#include "json_source.h"

namespace kelv::workbench {

// The page for `report`, an object with these members (a missing one is
// shown as empty):
//
//   "rules"         {"file", "name", "attributes", "contradictions"}, the
//                   header every command prints
//   "rule_set"      the rule set as its file spells it (writer.h's ToJson):
//                   the matrix of rules by the attributes they test,
//                   grouped by type; the rule at "/contradictions/N" is the
//                   row with the anchor "rule-N"
//   "job"           {"file", "deliver_sets"}
//   "deliver_sets"  per deliver set, `resolve`'s entry with the set's own
//                   "settings" and "queried" added, and `explain`'s "undo"
//                   and "core"
//   "summary"       {"deliver_sets", "clean", "resolved", "left",
//                   "unresolvable"}
//   "lint"          `lint`'s result: {"findings", "summary", ...}
//   "fatal_reports" reports of no deliver set and not lint's, if any (shown
//                   in the header)
//   "tests"         the job's expectation results, or null when the job has
//                   none (then the page has no test section):
//                     {"summary": {"passed", "failed"},
//                      "deliver_sets": [{"name", "passed": true|false,
//                                        "expected": {...}, "actual": {...},
//                                        "failures": ["what differs", ...]}]}
//                   "expected" and "actual" as a job file's "expect":
//                   {"outcome", "contradictions": [labels], "values": {...}}
//
// Returns the whole file's text. Throws std::runtime_error only when the
// page's hashes cannot be computed.
std::string HtmlReport(const Json& report);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_HTML_REPORT_H_
