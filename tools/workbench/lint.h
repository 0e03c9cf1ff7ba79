// Lint of a rule-set file: the reader's errors, the checks that need no
// catalog (lint_rules.h), and one that asks the module:
//
//   unresolvable  a witness deliver set that makes the contradiction hold
//                 (Witness()) has no resolution by the resolve defaults, or
//                 its resolution leaves contradictions. The witness is
//                 resolved against the whole rule set, as a client's set
//                 would be.
//
// The session check runs only on a file without errors, since such a file
// commits nothing.
//
// Thread safety: thread-compatible, as the Host it asks.

#ifndef TOOLS_WORKBENCH_LINT_H_
#define TOOLS_WORKBENCH_LINT_H_

#include "host.h"
#include "json_source.h"
#include "reader.h"

namespace kelv::workbench {

// The findings about `file`, as {"findings": [...], "summary": {"errors",
// "warnings"}, "fatal_reports": [...]}. Commits the rules into `host` when
// the file has no errors.
Json Lint(Host& host, const RuleSetFile& file);

// A diagnostic as JSON: {"severity", "check", "file", "line", "pointer",
// "message"}.
Json DiagnosticJson(const Diagnostic& diagnostic);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_LINT_H_
