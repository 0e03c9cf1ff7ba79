// The reference catalog's check alone, over generated rule sets and streams
// of clean and dirty deliver sets, read through settings that answer from a
// table and reported to a collector that only counts: what finding the
// contradictions costs, beside reading every attribute once through the same
// settings. The report protocol alone (the pushes, reports and pops of the
// dirty sets' checks, replayed) shows what reporting costs the catalog.
//
// Names: BM_Catalog<what>/<mix>_<sets>/<rules>. Counters: "allocs" per call;
// "reports" and "reads" per check.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "catalog_bench_rules.h"
#include "generated_inputs.h"

namespace kelv::bench {
namespace {

// The settings of every deliver set of a stream, made once.
std::vector<std::shared_ptr<TrivialSettings>> SettingsOf(
    const std::vector<workbench::DeliverSetEntry>& entries) {
  std::vector<std::shared_ptr<TrivialSettings>> settings;
  settings.reserve(entries.size());
  for (const auto& given : entries) {
    settings.push_back(std::make_shared<TrivialSettings>(given));
  }
  return settings;
}

// Passes reads on and counts them.
class CountingSettings final : public brel::ISettings {
 public:
  explicit CountingSettings(brel::ISettings& settings) : settings_(settings) {}
  std::int32_t getSymbolicValue(const std::string& name,
                                const std::string*& symbol) override {
    ++reads;
    return settings_.getSymbolicValue(name, symbol);
  }
  std::int32_t getNumericValue(const std::string& name,
                               std::int32_t& value) override {
    ++reads;
    return settings_.getNumericValue(name, value);
  }
  std::size_t reads = 0;

 private:
  brel::ISettings& settings_;
};

void BM_CatalogReadEveryAttribute(benchmark::State& state, Mix mix,
                                  Sets which) {
  const auto settings =
      SettingsOf(Inputs(mix, static_cast<int>(state.range(0))).entries(which));
  if (settings.empty()) {
    state.SkipWithError("the generator made no deliver set of this kind");
    return;
  }
  std::vector<std::string> names;
  for (const auto& a : workbench::Attributes()) {
    names.emplace_back(a.name);
  }
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    brel::ISettings& read = *settings[next];
    std::int32_t states = 0;
    for (std::size_t a = 0; a < names.size(); ++a) {
      if (workbench::Attributes()[a].kind() == workbench::Kind::kNumeric) {
        std::int32_t value = 0;
        states += read.getNumericValue(names[a], value);
      } else {
        const std::string* symbol = nullptr;
        states += read.getSymbolicValue(names[a], symbol);
      }
    }
    benchmark::DoNotOptimize(states);
    if (++next == settings.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
}

void BM_CatalogCheck(benchmark::State& state, Mix mix, Sets which) {
  const Generated& inputs = Inputs(mix, static_cast<int>(state.range(0)));
  const auto settings = SettingsOf(inputs.entries(which));
  if (settings.empty()) {
    state.SkipWithError("the generator made no deliver set of this kind");
    return;
  }
  const auto detector = inputs.catalog->getDetector();
  const auto conflicts = std::make_shared<CountingConflicts>();
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for ([[maybe_unused]] auto _ : state) {
    detector->check(settings[next], conflicts);
    if (++next == settings.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
  state.counters["reports"] = static_cast<double>(conflicts->reports) /
                              static_cast<double>(state.iterations());
  std::size_t reads = 0;
  for (const auto& set : settings) {
    auto counting = std::make_shared<CountingSettings>(*set);
    detector->check(counting, std::make_shared<CountingConflicts>());
    reads += counting->reads;
  }
  state.counters["reads"] =
      static_cast<double>(reads) / static_cast<double>(settings.size());
}

// The pushes, reports and pops the checks of the dirty sets made, replayed
// to a collector that counts, one deliver set's reports per iteration.
void BM_CatalogReportProtocol(benchmark::State& state, Mix mix) {
  const Generated& inputs = Inputs(mix, static_cast<int>(state.range(0)));
  const auto settings = SettingsOf(inputs.entries(Sets::kDirty));
  const auto detector = inputs.catalog->getDetector();
  std::vector<std::shared_ptr<KeepingConflicts>> kept;
  for (const auto& set : settings) {
    kept.push_back(std::make_shared<KeepingConflicts>());
    detector->check(set, kept.back());
  }
  if (kept.empty() || kept.front()->reports.empty()) {
    state.SkipWithError("no dirty deliver set to replay");
    return;
  }
  std::shared_ptr<brel::IConflictBuilder> conflicts =
      std::make_shared<CountingConflicts>();
  benchmark::DoNotOptimize(conflicts);  // calls stay virtual, as in a check
  std::size_t next = 0;
  std::size_t reports = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    for (const auto& report : kept[next]->reports) {
      for (const auto& predicate : report.predicates) {
        conflicts->pushPredicate(predicate);
      }
      conflicts->setContradiction(report.type, report.label,
                                  report.description);
      conflicts->popPredicates(
          static_cast<std::int32_t>(report.predicates.size()));
    }
    reports += kept[next]->reports.size();
    if (++next == kept.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
  state.counters["reports"] =
      static_cast<double>(reports) / static_cast<double>(state.iterations());
}

void Rules(benchmark::internal::Benchmark* benchmark) {
  for (const int rules : RuleCounts()) {
    benchmark->Arg(rules);
  }
}

#define BREL_CHECK_BENCHMARKS(mix, Mix)                              \
  BENCHMARK_CAPTURE(BM_CatalogReadEveryAttribute, mix##_dirty, Mix,  \
                    Sets::kDirty)                                    \
      ->Apply(Rules);                                                \
  BENCHMARK_CAPTURE(BM_CatalogCheck, mix##_clean, Mix, Sets::kClean) \
      ->Apply(Rules);                                                \
  BENCHMARK_CAPTURE(BM_CatalogCheck, mix##_dirty, Mix, Sets::kDirty) \
      ->Apply(Rules);                                                \
  BENCHMARK_CAPTURE(BM_CatalogReportProtocol, mix##_dirty, Mix)->Apply(Rules);
BREL_CHECK_BENCHMARKS(symbolic, Mix::kSymbolic)
BREL_CHECK_BENCHMARKS(numeric_heavy, Mix::kNumericHeavy)
BREL_CHECK_BENCHMARKS(mixed, Mix::kMixed)
#undef BREL_CHECK_BENCHMARKS

}  // namespace
}  // namespace kelv::bench

BENCHMARK_MAIN();
