// The figures of the benchmark table: what the session and the catalog cost,
// computed from the JSON output of the benchmark programs (bench/) and set
// against their targets.
//
// Each figure comes from named benchmarks: of repeated runs their median
// aggregate, otherwise the one run. A figure whose benchmarks are missing
// from the results is reported as missing; a benchmark that failed makes the
// results fail as a whole.
//
// Thread safety: plain values, thread-compatible.

#ifndef TOOLS_BENCH_TABLE_FIGURES_H_
#define TOOLS_BENCH_TABLE_FIGURES_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelv::bench_table {

// One benchmark's figures: times in nanoseconds, its counters by name.
struct Run {
  double realNanoseconds = 0;
  double cpuNanoseconds = 0;
  std::map<std::string, double> counters;  // with items_per_second
};

// The benchmarks of one or more programs' JSON output.
class Results {
 public:
  // Adds the benchmarks of one JSON output (--benchmark_format=json or
  // --benchmark_out). Returns false, with `error` set, when the text is no
  // such output; a failed benchmark in it is kept in failures().
  bool add(const nlohmann::json& output, std::string& error);

  // The benchmark called `name`: its median aggregate, else its one run.
  const Run* find(const std::string& name) const;
  // Every benchmark (by its run name) whose name starts with `prefix`.
  std::vector<const Run*> startingWith(const std::string& prefix) const;

  // "<name>: <message>" for every benchmark that failed.
  const std::vector<std::string>& failures() const { return failures_; }
  // The machine's cores, as the programs saw them (0: not given).
  int cores() const { return cores_; }
  // The most repetitions of a benchmark (1 without repetitions).
  int repetitions() const { return repetitions_; }

 private:
  std::map<std::string, Run> medians_;  // by run name
  std::map<std::string, Run> single_;   // by run name, without repetitions
  std::vector<std::string> failures_;
  int cores_ = 0;
  int repetitions_ = 1;
};

// One row of the table.
struct Figure {
  std::string name;      // what is measured, as the issue names it
  std::string measured;  // the value, or "missing"
  std::string target;
  std::optional<bool> met;  // empty when missing
  std::string note;         // what else the row shows, may be empty
};

// The table's rows, in the order.
std::vector<Figure> Figures(const Results& results);

// The table as Markdown: a line on the runs, then one row per figure.
std::string Table(const Results& results, const std::vector<Figure>& figures);

}  // namespace kelv::bench_table

#endif  // TOOLS_BENCH_TABLE_FIGURES_H_
