/*
 * Turns the JSON output of benchmark programs into a Markdown table of measured figures against
 * their targets. Results::add collects the runs, one output after another, converting times to
 * nanoseconds and keeping medians apart from single runs. Figures then looks runs up by name and
 * makes one row per target, or a row marked missing where a needed run or counter is absent. Table
 * writes the rows out. So add must have been called for the outputs before Figures is asked, and
 * benchmark names here must match those in the programs exactly.
 */
#include "figures.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string_view>
#include <utility>

namespace kelv::bench_table {
namespace {

using nlohmann::json;

// The fields of a benchmark entry that are no counters.
const std::set<std::string>& NotCounters() {
  // The library writes a benchmark's own counters beside these fields in the same object, so a
  // counter can only be told by its name not being here. A numeric field left out of this list
  // would be taken for a counter.
  static const std::set<std::string> names{"name",
                                           "run_name",
                                           "run_type",
                                           "repetitions",
                                           "repetition_index",
                                           "threads",
                                           "iterations",
                                           "real_time",
                                           "cpu_time",
                                           "time_unit",
                                           "aggregate_name",
                                           "aggregate_unit",
                                           "family_index",
                                           "per_family_instance_index",
                                           "label",
                                           "error_occurred",
                                           "error_message"};
  return names;
}

// Nanoseconds per unit of `unit`, or 0 for a unit the programs do not use.
double NanosecondsPer(std::string_view unit) {
  if (unit == "ns") {
    return 1;
  }
  if (unit == "us") {
    return 1e3;
  }
  if (unit == "ms") {
    return 1e6;
  }
  if (unit == "s") {
    return 1e9;
  }
  // Zero can't be a real factor, so Results::add uses it to reject the entry.
  return 0;
}

std::string Fixed(double value, int decimals) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  return text.data();
}

// A row whose benchmarks are not all there.
Figure Missing(std::string name, std::string target, std::string what) {
  // An empty `met` is what sets a missing row apart from a missed one, both in the table and in
  // the closing hint.
  return {std::move(name), "missing", std::move(target), std::nullopt,
          "no result for " + std::move(what)};
}

// A row of `name` that sets `value` against `target` (`atMost`: the value
// must not exceed it; otherwise it must not fall below it).
Figure Compared(std::string name, double value, int decimals, double target,
                bool atMost, std::string unit = "") {
  const std::string suffix = unit.empty() ? "" : " " + unit;
  std::array<char, 32> bound{};
  // %g drops trailing zeros, so a target of 1.5 reads "<= 1.5" and one of 10 reads "<= 10".
  std::snprintf(bound.data(), bound.size(), "%g", target);
  // The unrounded value is compared, while the table shows it rounded: 1.504 against at most 1.5
  // is missed although it reads 1.50.
  return {std::move(name), Fixed(value, decimals) + suffix,
          std::string(atMost ? "<= " : ">= ") + bound.data() + suffix,
          atMost ? value <= target : value >= target, ""};
}

// real_time of `numerator` / real_time of `denominator`, or empty.
std::optional<double> TimeRatio(const Results& results,
                                const std::string& numerator,
                                const std::string& denominator) {
  const Run* top = results.find(numerator);
  const Run* bottom = results.find(denominator);
  // A zero time below the line would give no usable ratio, so it counts as a missing result.
  if (top == nullptr || bottom == nullptr || bottom->realNanoseconds <= 0) {
    return std::nullopt;
  }
  return top->realNanoseconds / bottom->realNanoseconds;
}

// The smallest and largest value of `counter` over `runs`, or empty when no
// run has it.
std::optional<std::pair<double, double>> Span(
    const std::vector<const Run*>& runs, const std::string& counter) {
  std::optional<std::pair<double, double>> span;
  for (const Run* run : runs) {
    const auto it = run->counters.find(counter);
    if (it == run->counters.end()) {
      continue;
    }
    if (!span) {
      // The first value found opens the span as both ends, so no starting number can leak into the
      // result.
      span = {it->second, it->second};
    } else {
      span->first = std::min(span->first, it->second);
      span->second = std::max(span->second, it->second);
    }
  }
  return span;
}

Figure CheckFigure(const Results& results, int rules, double target) {
  const std::string name = "check of " + std::to_string(rules) +
                           " rules, dirty stream / reading every attribute "
                           "once through the settings view";
  const std::string of = "/mixed_dirty/" + std::to_string(rules);
  const auto dirty = TimeRatio(results, "BM_GetContradictions" + of,
                               "BM_ReadEveryAttribute" + of);
  if (!dirty) {
    // Compared is called only for the target text it builds, so a missing row words its target
    // exactly as a measured one would.
    return Missing(
        name, Compared("", 0, 0, target, true).target,
        "BM_GetContradictions" + of + " or BM_ReadEveryAttribute" + of);
  }
  Figure figure = Compared(name, *dirty, 2, target, true);
  const std::string clean = "/mixed_clean/" + std::to_string(rules);
  // The clean stream is added for information: its ratio is shown when both runs exist but has no
  // effect on whether the target is met.
  if (const auto ratio = TimeRatio(results, "BM_GetContradictions" + clean,
                                   "BM_ReadEveryAttribute" + clean)) {
    figure.measured += " (clean " + Fixed(*ratio, 2) + ")";
  }
  return figure;
}

// X(n) / (n X(1)) of BM_ResolveThreads/<kind>/300, for the most threads up
// to 8 that the machine's cores and the runs allow.
Figure ThreadFigure(const Results& results, const std::string& kind,
                    const std::string& session, double target) {
  const std::string prefix = "BM_ResolveThreads/" + kind + "/300/real_time/";
  auto throughput = [&](int threads) -> std::optional<double> {
    const Run* run =
        results.find(prefix + "threads:" + std::to_string(threads));
    if (run == nullptr) {
      return std::nullopt;
    }
    const auto it = run->counters.find("items_per_second");
    if (it == run->counters.end()) {
      return std::nullopt;
    }
    return it->second;
  };
  // The cores the run had: its affinity ("usable") where it says, else the
  // machine's.
  int cores = results.cores();
  if (const Run* first = results.find(prefix + "threads:1")) {
    const auto usable = first->counters.find("usable");
    // A count below 1 is ignored, and the machine's number of cores stands.
    if (usable != first->counters.end() && usable->second >= 1) {
      cores = static_cast<int>(usable->second);
    }
  }
  // With 15 cores the limit is 8, with 6 it is 6, and when the number is unknown it is 8.
  const int most = cores > 0 ? std::min(8, cores) : 8;
  int threads = 1;
  // Tries 2, 4 and 8 up to the limit and keeps the largest count that has a throughput. With a
  // limit of 6 that is 4 at most; a gap at 2 doesn't stop 4 from being found.
  for (int n = 2; n <= most; n *= 2) {
    if (throughput(n)) {
      threads = n;
    }
  }
  // When no run with several threads was found, the row is named after the limit, so that it
  // doesn't read as X(1) / (1 X(1)).
  const std::string n = std::to_string(threads == 1 ? most : threads);
  const std::string name = session + ", X(" + n + ") / (" + n + " X(1))";
  const auto one = throughput(1);
  const auto many = throughput(threads);
  if (threads == 1 || !one || !many || *one <= 0) {
    return Missing(name, Compared("", 0, 0, target, false).target,
                   prefix + "threads:1 to 8");
  }
  // Perfect scaling gives 1. If one thread handles 100 items per second and eight handle 600, the
  // figure is 600 / (8 * 100) = 0.75, which meets 0.7 but not 0.85.
  Figure figure = Compared(name, *many / (threads * *one), 2, target, false);
  // The restricted core count is the better explanation, so it is noted first; the thread count is
  // explained by the machine only when the run had all its cores.
  if (cores != results.cores() && cores > 0) {
    figure.note = "on " + std::to_string(cores) + " of the machine's " +
                  std::to_string(results.cores()) + " cores";
  } else if (threads != 8) {
    figure.note = n + " threads: the machine has " +
                  std::to_string(results.cores()) + " cores";
  }
  return figure;
}

// The run of bench_resolver_optimiser at `size` ("40/300": attributes and
// rules), whatever number of seeds it tried; null when there is none.
const Run* OptimiserRun(const Results& results, const std::string& size) {
  // The closing slash keeps the size "40/300" from also matching a longer number such as
  // "40/3000". Names come back sorted, so with several runs the first by name is used.
  const auto runs = results.startingWith("BM_AgainstOptimiser/" + size + "/");
  return runs.empty() ? nullptr : runs.front();
}

std::optional<double> Counter(const Run& run, const std::string& name) {
  const auto it = run.counters.find(name);
  return it == run.counters.end() ? std::nullopt
                                  : std::optional<double>(it->second);
}

// The first resolutions of main at c718bc0 (before the exact resolver) in
// the same harness, cold medians in ms: bench_resolver_optimiser compiled
// against that library, on one core of this project's 15-core machine at
// the same time as this resolver's run (PERFORMANCE.md). A figure of that
// machine, to be measured again on another.
struct Before {
  const char* size;
  double coldMedianMs;
};
constexpr std::array<Before, 2> kBeforeExactResolver{
    {{"40/300", 0.146}, {"176/4096", 1434}}};

// The resolver against Z3 Optimize on the same problems.
void OptimiserFigures(const Results& results, std::vector<Figure>& figures) {
  const std::string slowest =
      "the slowest resolutions, 176 attributes / 4096 rules: Z3's p99 / the "
      "resolver's p99, same problems";
  // `large` may be null, so each counter is read only after testing it; a missing run and a
  // missing counter both end in the missing row.
  const Run* large = OptimiserRun(results, "176/4096");
  const auto warm =
      large ? Counter(*large, "finished_ratio_p99") : std::nullopt;
  const auto cold =
      large ? Counter(*large, "finished_cold_ratio_p99") : std::nullopt;
  if (warm && cold) {
    figures.push_back(Compared(slowest, *warm, 1, 10, false));
    // Compared judged the warm ratio alone, but the target needs both. With 12 warm and 8 cold the
    // row shows 12.0 and is still missed, and the note gives the cold ratio.
    figures.back().met = *warm >= 10 && *cold >= 10;
    figures.back().note =
        "warm; cold " + Fixed(*cold, 1) + "; over the problems Z3 finished";
  } else {
    figures.push_back(
        Missing(slowest, ">= 10", "BM_AgainstOptimiser/176/4096/..."));
  }

  const std::string first =
      "first resolution on a new detector, 40 attributes / 300 rules: Z3's "
      "median / the cold resolver's median";
  const Run* small = OptimiserRun(results, "40/300");
  const auto ratio = small ? Counter(*small, "cold_ratio_p50") : std::nullopt;
  if (ratio) {
    figures.push_back(Compared(first, *ratio, 1, 100, false));
  } else {
    figures.push_back(
        Missing(first, ">= 100", "BM_AgainstOptimiser/40/300/..."));
  }

  const std::string before =
      "first resolution on a new detector, cold median / main at c718bc0's, "
      "at every size";
  std::string note;
  std::optional<double> worst;
  for (const Before& size : kBeforeExactResolver) {
    const Run* run = OptimiserRun(results, size.size);
    const auto ms = run ? Counter(*run, "cold_p50_ms") : std::nullopt;
    if (!ms) {
      // The row speaks for every size, so one size without a result clears what was gathered and
      // the whole row becomes missing.
      worst.reset();
      break;
    }
    const double times = *ms / size.coldMedianMs;
    // The largest ratio decides, so one size that got slower misses the target even if the other
    // got much faster. A cold median of 0.073 ms at 40/300 gives 0.073 / 0.146 = 0.5.
    worst = std::max(worst.value_or(times), times);
    note += std::string(note.empty() ? "" : "; ") + size.size + ": " +
            Fixed(*ms, 3) + " ms against " + Fixed(size.coldMedianMs, 3) +
            " ms";
  }
  if (worst) {
    figures.push_back(Compared(before, *worst, 2, 1, true));
    figures.back().note = note;
  } else {
    figures.push_back(Missing(before, "<= 1", "BM_AgainstOptimiser/..."));
  }
}

}  // namespace

bool Results::add(const json& output, std::string& error) {
  // The key is tested before it is read, because operator[] on a const json must not be given a
  // key that isn't there.
  if (!output.is_object() || !output.contains("benchmarks") ||
      !output["benchmarks"].is_array()) {
    error = "not the JSON output of a benchmark program (no \"benchmarks\")";
    return false;
  }
  if (output.contains("context") && output["context"].is_object()) {
    const json& context = output["context"];
    if (context.contains("num_cpus") && context["num_cpus"].is_number()) {
      // Each output that gives a core count replaces the one before, so after several outputs the
      // last one counts.
      cores_ = context["num_cpus"].get<int>();
    }
  }
  // Entries are stored as they are read, so when this returns false the ones before the bad entry
  // have already been added.
  for (const json& entry : output["benchmarks"]) {
    if (!entry.is_object() || !entry.contains("name") ||
        !entry["name"].is_string()) {
      error = "a benchmark without a name";
      return false;
    }
    const std::string name = entry["name"].get<std::string>();
    // For an aggregate, `name` carries a suffix such as "_median", while run_name is the plain
    // name under which find looks it up.
    const std::string runName = entry.value("run_name", name);
    // A benchmark that reported an error has no usable time. It is noted among the failures and
    // reading goes on, so its figure turns up as missing while the others are still made.
    if (entry.value("error_occurred", false)) {
      failures_.push_back(runName + ": " +
                          entry.value("error_message", std::string()));
      continue;
    }
    const double unit = NanosecondsPer(entry.value("time_unit", "ns"));
    if (unit == 0 || !entry.contains("real_time") ||
        !entry["real_time"].is_number()) {
      error = name + ": no time in a known unit";
      return false;
    }
    Run run;
    // Everything is held in nanoseconds, so runs in different units can be divided: 2.5 with the
    // unit "us" becomes 2500.
    run.realNanoseconds = entry["real_time"].get<double>() * unit;
    run.cpuNanoseconds = entry.value("cpu_time", 0.0) * unit;
    for (const auto& [key, value] : entry.items()) {
      if (value.is_number() && NotCounters().count(key) == 0) {
        run.counters[key] = value.get<double>();
      }
    }
    if (entry.value("run_type", "iteration") == "aggregate") {
      // The other aggregates, such as the mean and the standard deviation, are passed over.
      if (entry.value("aggregate_name", "") == "median") {
        // emplace doesn't replace an existing entry, so a second median of the same name is
        // noticed here and not silently preferred.
        if (!medians_.emplace(runName, std::move(run)).second) {
          error = runName + ": in two outputs";
          return false;
        }
        // The table's heading gives the highest number of repetitions among the medians read.
        repetitions_ = std::max(repetitions_, entry.value("repetitions", 1));
      }
    } else if (!single_.emplace(runName, std::move(run)).second &&
               entry.value("repetitions", 1) == 1) {
      // Repetitions of one benchmark share a run name, so a second entry is expected then and only
      // the first is kept. With a single repetition, the same name again means that two outputs
      // contain the benchmark.
      error = runName + ": in two outputs";
      return false;
    }
  }
  return true;
}

// A median wins over a single run of the same name. The pointer leads into this object's own maps,
// so it must not outlive them.
const Run* Results::find(const std::string& name) const {
  if (const auto it = medians_.find(name); it != medians_.end()) {
    return &it->second;
  }
  const auto it = single_.find(name);
  return it == single_.end() ? nullptr : &it->second;
}

std::vector<const Run*> Results::startingWith(const std::string& prefix) const {
  // A benchmark with repetitions can be in both maps; the set names it once and puts the result in
  // order of name.
  std::set<std::string> names;
  for (const auto* runs : {&medians_, &single_}) {
    for (const auto& [name, run] : *runs) {
      // Searching backwards from position 0 can only match at the very start, which makes this a
      // test for the prefix.
      if (name.rfind(prefix, 0) == 0) {
        names.insert(name);
      }
    }
  }
  std::vector<const Run*> found;
  for (const std::string& name : names) {
    // Goes through find so that medians are preferred here too; the names come from the maps, so
    // no pointer is null.
    found.push_back(find(name));
  }
  return found;
}

// The rows appear in the order in which they are added. A missing result still adds its row, so
// the table keeps the same figures whatever was run.
std::vector<Figure> Figures(const Results& results) {
  std::vector<Figure> figures;
  figures.push_back(CheckFigure(results, 300, 1.5));
  figures.push_back(CheckFigure(results, 4096, 2.5));

  const std::string perRule =
      "per-rule cost of numeric range rules / symbolic rules, at 4096 rules";
  if (const auto ratio =
          TimeRatio(results, "BM_GetContradictions/numeric_heavy_dirty/4096",
                    "BM_GetContradictions/symbolic_dirty/4096")) {
    figures.push_back(Compared(perRule, *ratio, 2, 1.5, true));
    figures.back().note =
        "check of the dirty stream, numeric-heavy / symbolic-only rules";
  } else {
    figures.push_back(Missing(perRule, "<= 1.5",
                              "BM_GetContradictions/numeric_heavy_dirty/4096 "
                              "or BM_GetContradictions/symbolic_dirty/4096"));
  }

  const std::string resolveOverCheck =
      "resolveContradictions / getContradictions of the same deliver sets, "
      "300 rules";
  if (const auto ratio = TimeRatio(results, "BM_Resolve/mixed_dirty/300",
                                   "BM_ListBeforeResolving/mixed_dirty/300")) {
    figures.push_back(Compared(resolveOverCheck, *ratio, 2, 3.5, true));
  } else {
    figures.push_back(Missing(resolveOverCheck, "<= 3.5",
                              "BM_Resolve/mixed_dirty/300 or "
                              "BM_ListBeforeResolving/mixed_dirty/300"));
  }

  const std::string perResolution = "allocations per resolution, 300 rules";
  std::vector<const Run*> at300;
  for (const char* mix : {"symbolic", "numeric_heavy", "mixed"}) {
    // Mixes without a result are skipped, so the span covers the runs that are there.
    if (const Run* run =
            results.find(std::string("BM_Resolve/") + mix + "_dirty/300")) {
      at300.push_back(run);
    }
  }
  if (const auto span = Span(at300, "allocs")) {
    // The largest count decides: a span of 4.0 to 6.5 misses the target.
    figures.push_back({perResolution,
                       Fixed(span->first, 1) + " to " + Fixed(span->second, 1),
                       "<= 6", span->second <= 6, "every mix"});
  } else {
    figures.push_back(
        Missing(perResolution, "<= 6", "BM_Resolve/<mix>_dirty/300"));
  }

  const std::string beyond =
      "allocations per check beyond the records it returns";
  if (const auto span = Span(results.startingWith("BM_GetContradictions/"),
                             "beyond_records")) {
    figures.push_back(
        {beyond, Fixed(span->first, 0) + " to " + Fixed(span->second, 0),
         "constant, <= 4", span->first == span->second && span->second <= 4,
         "clean and dirty, every mix and rule count"});
  } else {
    figures.push_back(
        Missing(beyond, "constant, <= 4", "BM_GetContradictions/..."));
  }

  const std::string percentiles = "resolution p99 / p50 at 300 rules";
  const Run* resolve = results.find("BM_Resolve/mixed_dirty/300");
  // Both counters are looked for first, as at() throws on a missing key, and a p50 of zero can't
  // be divided by.
  if (resolve != nullptr && resolve->counters.count("p50_us") != 0 &&
      resolve->counters.count("p99_us") != 0 &&
      resolve->counters.at("p50_us") > 0) {
    figures.push_back(Compared(
        percentiles,
        resolve->counters.at("p99_us") / resolve->counters.at("p50_us"), 2, 1.5,
        true));
    figures.back().note = "single calls over the dirty stream";
  } else {
    figures.push_back(
        Missing(percentiles, "<= 1.5", "BM_Resolve/mixed_dirty/300"));
  }

  figures.push_back(ThreadFigure(results, "shared", "one shared session", 0.7));
  figures.push_back(
      ThreadFigure(results, "own", "one session per thread", 0.85));

  const std::string lookup = "symbol lookup by text, shuffled inputs";
  if (const Run* find = results.find("BM_SymbolsFind/table_shuffled")) {
    // The time is compared directly, as find already returns nanoseconds; the unit is added to
    // both the value and the target.
    figures.push_back(
        Compared(lookup, find->realNanoseconds, 1, 10, true, "ns"));
  } else {
    figures.push_back(
        Missing(lookup, "<= 10 ns", "BM_SymbolsFind/table_shuffled"));
  }

  OptimiserFigures(results, figures);
  return figures;
}

std::string Table(const Results& results, const std::vector<Figure>& figures) {
  std::string table = "Medians of " + std::to_string(results.repetitions()) +
                      (results.repetitions() == 1 ? " run" : " runs") + " on " +
                      std::to_string(results.cores()) + " cores.\n\n";
  table.append("| figure | measured | target | | note |\n");
  table.append("|---|---|---|---|---|\n");
  for (const Figure& figure : figures) {
    table.append("| ").append(figure.name);
    table.append(" | ").append(figure.measured);
    table.append(" | ").append(figure.target);
    table.append(" | ");
    // An empty `met` must be tested before it is dereferenced, which also gives the three states
    // of a row.
    table.append(!figure.met ? "missing" : *figure.met ? "met" : "missed");
    table.append(" | ").append(figure.note).append(" |\n");
  }
  // Only a target that was measured and missed brings in the pointer to the explanation; missing
  // rows alone don't.
  if (std::any_of(figures.begin(), figures.end(), [](const Figure& figure) {
        return figure.met.has_value() && !*figure.met;
      })) {
    table.append(
        "\nWhy a missed target is missed, with the profile that shows it: "
        "PERFORMANCE.md, \"Targets missed\" and \"The first resolution and "
        "the slowest problems\".\n");
  }
  return table;
}

}  // namespace kelv::bench_table
