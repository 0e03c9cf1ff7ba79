// What a command prints: its result, as a table for people or as JSON for
// scripts, and what it says about bad input and bad arguments.
//
// Output that cannot be written (a full disk, a closed pipe) is an error,
// never a success: the functions that print on stdout throw OutputError,
// which main() reports with the system's reason and exit code 2.
//
// Thread safety: free functions writing to the standard streams; call them
// from one thread at a time.

#ifndef TOOLS_WORKBENCH_OUTPUT_H_
#define TOOLS_WORKBENCH_OUTPUT_H_

#include <stdexcept>
#include <string>
#include <vector>

#include "diagnostic.h"
#include "json_source.h"

namespace kelv::workbench {

// Lays a command's result out for people (tables.h).
using Table = std::string (*)(const Json& result);

// Stdout could not take what was printed; what() says why.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Prints `result` on stdout: as JSON with `json`, else as `table` lays it
// out. Throws OutputError when stdout cannot take it all.
void Print(const Json& result, bool json, Table table);

// Hands what stdout holds to the system. Throws OutputError when anything
// printed on it so far could not be written.
void FlushOutput();

// Prints the errors of the files a command read: for people on stderr, one
// line each; with `json` as {"errors": [...]} on stdout (and then throws
// OutputError as Print() does). Returns the exit code of bad input.
int BadInput(const std::vector<Diagnostic>& diagnostics, bool json);

// Prints "brel_workbench: <message>" on stderr. Returns the exit code of a
// bad argument.
int BadArgument(const std::string& message);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_OUTPUT_H_
