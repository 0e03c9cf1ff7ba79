// The results of `test` as a JUnit XML report, the format CI servers read:
// one testsuite, one testcase per deliver set with an expectation, and a
// failure element for each that failed, saying what was expected and what
// came.
//
// Text from the files reaches the report only escaped: markup characters as
// entities, and what XML 1.0 cannot carry (control characters, bytes that
// are no UTF-8, U+FFFE and U+FFFF) written visibly as \xNN or \uNNNN.
//
// Thread safety: free functions over values; thread-safe.

#ifndef TOOLS_WORKBENCH_JUNIT_H_
#define TOOLS_WORKBENCH_JUNIT_H_

#include <string>
#include <string_view>

#include "json_source.h"

namespace kelv::workbench {

// The report of `result`, as `test --json` prints it: {"rules": {"file"},
// "job": {"file"}, "deliver_sets": [{"name", "passed", "parts"}, ...]},
// each entry a deliver set with an expectation and a comparison of
// Compare() (expectation.h).
std::string JUnitReport(const Json& result);

// `text` as XML character data or attribute value (either quote).
std::string XmlEscaped(std::string_view text);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_JUNIT_H_
