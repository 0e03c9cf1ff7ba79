// brel_workbench_schemas: writes the JSON Schemas of the workbench's rule-set
// and job files (schema.h), for editors and for the package.
//
//   brel_workbench_schemas <rule-set schema file> <job schema file>

#include <fstream>
#include <iostream>
#include <string>

#include "schema.h"

namespace {

bool Write(const std::string& path, const kelv::workbench::Json& schema) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << schema.dump(2) << '\n';
  out.close();
  if (!out) {
    std::cerr << "brel_workbench_schemas: cannot write " << path << '\n';
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: brel_workbench_schemas <rule-set schema file> <job "
                 "schema file>\n";
    return 2;
  }
  const bool written = Write(argv[1], kelv::workbench::RuleSetSchema()) &&
                       Write(argv[2], kelv::workbench::JobSchema());
  return written ? 0 : 1;
}
