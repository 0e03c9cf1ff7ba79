// bench_table: the table of the benchmark figures, from the JSON output of
// the benchmark programs, each figure against its target.
//
//   bench_table results/*.json
//
// Prints the table as Markdown. Exit codes: 0 when every figure was
// measured (met or not: timings never fail it), 1 when a benchmark failed
// or a figure's benchmarks are missing, 2 for a file that cannot be read or
// is no benchmark output.

#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "figures.h"

namespace {

constexpr int kExitIncomplete = 1;
constexpr int kExitBadInput = 2;

// `text` with every value written as NaN or infinity (the programs'
// coefficient of variation of an all-zero counter) written as null, which
// JSON has.
std::string WithoutNonFinite(const std::string& text) {
  static const std::regex nonFinite(R"(:(\s*)-?(nan|inf|infinity)\b)",
                                    std::regex::icase);
  return std::regex_replace(text, nonFinite, ":$1null");
}

int Run(int argc, char** argv) {
  CLI::App app{
      "Prints the table of the benchmark figures, each against its target, "
      "from the JSON output of the benchmark programs (--benchmark_out)."};
  std::vector<std::string> files;
  app.add_option("results", files, "JSON output of a benchmark program")
      ->required()
      ->type_name("FILE");
  CLI11_PARSE(app, argc, argv);

  kelv::bench_table::Results results;
  for (const std::string& file : files) {
    std::ifstream in(file);
    if (!in) {
      std::cerr << file << ": cannot be read\n";
      return kExitBadInput;
    }
    const std::string text((std::istreambuf_iterator<char>(in)),
                           std::istreambuf_iterator<char>());
    const nlohmann::json output = nlohmann::json::parse(
        WithoutNonFinite(text), nullptr, /*allow_exceptions=*/false);
    std::string error;
    if (output.is_discarded()) {
      std::cerr << file << ": not JSON\n";
      return kExitBadInput;
    }
    if (!results.add(output, error)) {
      std::cerr << file << ": " << error << "\n";
      return kExitBadInput;
    }
  }
  const auto figures = kelv::bench_table::Figures(results);
  std::cout << kelv::bench_table::Table(results, figures);
  int code = 0;
  for (const std::string& failure : results.failures()) {
    std::cerr << "failed: " << failure << "\n";
    code = kExitIncomplete;
  }
  for (const auto& figure : figures) {
    if (!figure.met) {
      std::cerr << "missing: " << figure.name << "\n";
      code = kExitIncomplete;
    }
  }
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "bench_table: " << e.what() << "\n";
    return kExitBadInput;
  }
}
