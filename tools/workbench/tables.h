// The tables for people: each command's JSON result (the one `--json`
// prints) laid out as text. Reading the same result keeps the two views of a
// run in step.
//
// Thread safety: free functions; thread-safe.

#ifndef TOOLS_WORKBENCH_TABLES_H_
#define TOOLS_WORKBENCH_TABLES_H_

#include <string>

#include "json_source.h"

namespace kelv::workbench {

std::string NamesTable(const Json& result);
std::string ValuesTable(const Json& result);
std::string OpenValuesTable(const Json& result);
std::string CheckTable(const Json& result);
std::string ResolveTable(const Json& result);
std::string ExplainTable(const Json& result);
std::string DiffTable(const Json& result);
std::string LintTable(const Json& result);
std::string TestTable(const Json& result);
std::string GenerateTable(const Json& result);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_TABLES_H_
