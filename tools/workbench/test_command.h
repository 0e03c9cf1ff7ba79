// Holding a job's expectations against what came of its deliver sets, for
// `test` (RunTest, commands.h) and for the page of `report`.
//
// Thread safety: thread-compatible, as the Host it asks.

#ifndef TOOLS_WORKBENCH_TEST_COMMAND_H_
#define TOOLS_WORKBENCH_TEST_COMMAND_H_

#include <cstddef>
#include <map>
#include <vector>

#include "expectation.h"
#include "host.h"
#include "json_source.h"
#include "model.h"
#include "reader.h"

namespace kelv::workbench {

struct TestRun {
  // Per deliver set with an expectation, in job order: {"name", "note" (when
  // it has one), "expect" (its pointer), "line", Compare()'s members,
  // "fatal_reports"}.
  Json entries = Json::array();
  // {"deliver_sets", "passed", "failed", "without_expectation"}.
  Json summary = Json::object();
  // What came of every deliver set, by its index in the job, as the
  // expectation that accepts it; filled only when asked for.
  std::map<std::size_t, Expectation> accepted;
};

// Resolves each of `sets`, deliver sets of `job`, that has an expectation on
// `host`, where the rule set is committed, and holds the expectation against
// what came; with `acceptAll` every one of `sets`, into `accepted`.
TestRun HoldExpectations(Host& host, const JobFile& job,
                         const std::vector<const DeliverSetEntry*>& sets,
                         bool acceptAll);

// The page's "tests" (html_report.h) of `run`: null when it held no
// expectation.
Json PageTests(const TestRun& run);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_TEST_COMMAND_H_
