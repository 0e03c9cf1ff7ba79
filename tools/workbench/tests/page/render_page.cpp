// The page of a report document read from a file, by the renderer alone: for
// the browser test of documents that the program's own runs do not produce.
//
//   brel_workbench_render_page REPORT.json PAGE.html
// Exit code 0 when the page is written, 2 otherwise.

#include <fstream>
#include <iostream>
#include <sstream>

#include "html_report.h"
#include "json_source.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: brel_workbench_render_page REPORT.json PAGE.html\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const kelv::workbench::Json report =
      kelv::workbench::Json::parse(text.str(), nullptr, false);
  if (!in || report.is_discarded()) {
    std::cerr << argv[1] << ": cannot read a JSON document\n";
    return 2;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << kelv::workbench::HtmlReport(report);
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot write\n";
    return 2;
  }
  return 0;
}
