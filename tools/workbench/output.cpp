#include "output.h"

#include <iostream>
#include <utility>

#include "commands.h"
#include "writer.h"

namespace kelv::workbench {

void Print(const Json& result, bool json, Table table) {
  std::cout << (json ? FileText(result) : table(result));
}

int BadInput(const std::vector<Diagnostic>& diagnostics, bool json) {
  if (json) {
    Json list = Json::array();
    for (const Diagnostic& d : diagnostics) {
      list.push_back(DiagnosticJson(d));
    }
    Json result = Json::object();
    result["errors"] = std::move(list);
    std::cout << FileText(result);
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
