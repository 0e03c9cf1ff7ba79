#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>

#include "commands.h"
#include "writer.h"

namespace kelv::workbench {

namespace {

// Throws the OutputError of a write that failed for `reason`, an errno value
// (0 when the system gave none).
[[noreturn]] void CannotWrite(int reason) {
  throw OutputError(std::string("cannot write the output: ") +
                    std::strerror(reason != 0 ? reason : EIO));
}

// Writes `text` on stdout and hands it to the system. Throws OutputError,
// with the reason of the write that failed, when stdout cannot take it.
void Write(const std::string& text) {
  errno = 0;
  std::cout << text;
  std::cout.flush();
  if (!std::cout) {
    CannotWrite(errno);
  }
}

}  // namespace

void Print(const Json& result, bool json, Table table) {
  Write(json ? FileText(result) : table(result));
}

void FlushOutput() {
  errno = 0;
  std::cout.flush();
  if (!std::cout) {
    // The write that failed set errno. A stream that had failed before does
    // not write again: ask the C stream beneath it, which may still hold
    // what it could not write, to try once more for the reason.
    if (errno == 0) {
      std::fflush(stdout);
    }
    CannotWrite(errno);
  }
}

int BadInput(const std::vector<Diagnostic>& diagnostics, bool json) {
  if (json) {
    Json list = Json::array();
    for (const Diagnostic& d : diagnostics) {
      list.push_back(DiagnosticJson(d));
    }
    Json result = Json::object();
    result["errors"] = std::move(list);
    Write(FileText(result));
  } else {
    for (const Diagnostic& d : diagnostics) {
      std::cerr << Format(d) << "\n";
    }
  }
  return kExitBadInput;
}

int BadArgument(const std::string& message) {
  std::cerr << "brel_workbench: " << message << "\n";
  return kExitBadInput;
}

}  // namespace kelv::workbench
