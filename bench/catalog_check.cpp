// A check over generated rule sets of 64 to 4096 contradictions, against
// the time of reading every attribute once through trivial settings.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog_bench_rules.h"

namespace kelv::bench {
namespace {

using DeliverSets = std::vector<std::shared_ptr<TrivialSettings>>;

// Nanoseconds of one read of every attribute, the sets taken in turn.
double ReadAllNanoseconds(const DeliverSets& sets) {
  constexpr int kRounds = 200000;
  std::size_t next = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    BenchRules::ReadAll(*sets[next]);
    if (++next == sets.size()) next = 0;
  }
  const std::chrono::duration<double, std::nano> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRounds;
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
  int reads = 0;

 private:
  brel::ISettings& settings_;
};

// The attributes one check of each set reads, on average.
double ReadsPerCheck(brel::IDetector& detector, const DeliverSets& sets) {
  int reads = 0;
  for (const auto& set : sets) {
    auto counting = std::make_shared<CountingSettings>(*set);
    detector.check(counting, std::make_shared<CountingConflicts>());
    reads += counting->reads;
  }
  return static_cast<double>(reads) / static_cast<double>(sets.size());
}

// Checks of `sets` in turn over `contradictions` generated rules. Counters:
// reports and reads per check, and the check's time as a multiple of one
// read of every attribute of the same sets.
void TimeChecks(benchmark::State& state, BenchRules& rules,
                const DeliverSets& sets) {
  auto detector = rules.catalog().getDetector();
  auto conflicts = std::make_shared<CountingConflicts>();
  const double reads = ReadAllNanoseconds(sets);
  std::size_t next = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    detector->check(sets[next], conflicts);
    if (++next == sets.size()) next = 0;
  }
  const std::chrono::duration<double, std::nano> elapsed =
      std::chrono::steady_clock::now() - start;
  const auto iterations = static_cast<double>(state.iterations());
  state.SetComplexityN(state.range(0));
  state.counters["reports"] = conflicts->reports / iterations;
  state.counters["reads"] = ReadsPerCheck(*detector, sets);
  state.counters["x_reads"] = elapsed.count() / iterations / reads;
}

void BM_ReadEveryAttribute(benchmark::State& state) {
  BenchRules rules(64, 1);
  auto settings = rules.settings(2);
  for (auto _ : state) BenchRules::ReadAll(*settings);
}
BENCHMARK(BM_ReadEveryAttribute);

// One deliver set, checked over and over.
void BM_Check(benchmark::State& state) {
  BenchRules rules(static_cast<int>(state.range(0)), 1);
  TimeChecks(state, rules, {rules.settings(2)});
}
BENCHMARK(BM_Check)->RangeMultiplier(2)->Range(64, 4096)->Complexity(
    benchmark::oN);

// Sixteen deliver sets in turn, so that neither the caches nor the branch
// predictors settle on one set, and the reports average out near one
// contradiction in 400.
void BM_CheckDeliverSets(benchmark::State& state) {
  BenchRules rules(static_cast<int>(state.range(0)), 1);
  DeliverSets sets;
  for (int i = 0; i < 16; ++i) sets.push_back(rules.settings(2));
  TimeChecks(state, rules, sets);
}
BENCHMARK(BM_CheckDeliverSets)
    ->RangeMultiplier(2)
    ->Range(64, 4096)
    ->Complexity(benchmark::oN);

// Keeps what a check reports, to replay it.
class KeepingConflicts final : public brel::IConflictBuilder {
 public:
  struct Report {
    std::vector<std::shared_ptr<brel::IPredicate>> predicates;
    std::int32_t type;
    std::string label;
    std::string description;
  };
  void pushPredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    stack_.push_back(std::move(predicate));
  }
  void setContradiction(std::int32_t type, const std::string& label,
                        const std::string& description) override {
    reports.push_back({stack_, type, label, description});
  }
  void popPredicates(std::int32_t count) override {
    stack_.resize(stack_.size() - static_cast<std::size_t>(count));
  }
  std::vector<Report> reports;

 private:
  std::vector<std::shared_ptr<brel::IPredicate>> stack_;
};

// The report protocol alone: the pushes, reports and pops of BM_Check's
// check, replayed. Counters as there; its time subtracted from BM_Check's
// leaves what finding the contradictions costs.
void BM_ReportProtocol(benchmark::State& state) {
  BenchRules rules(static_cast<int>(state.range(0)), 1);
  auto settings = rules.settings(2);
  auto kept = std::make_shared<KeepingConflicts>();
  rules.catalog().getDetector()->check(settings, kept);
  std::shared_ptr<brel::IConflictBuilder> conflicts =
      std::make_shared<CountingConflicts>();
  benchmark::DoNotOptimize(conflicts);  // calls stay virtual, as in a check
  const double reads = ReadAllNanoseconds({settings});
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const auto& report : kept->reports) {
      for (const auto& predicate : report.predicates) {
        conflicts->pushPredicate(predicate);
      }
      conflicts->setContradiction(report.type, report.label,
                                  report.description);
      conflicts->popPredicates(
          static_cast<std::int32_t>(report.predicates.size()));
    }
  }
  const std::chrono::duration<double, std::nano> elapsed =
      std::chrono::steady_clock::now() - start;
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["reports"] = static_cast<double>(kept->reports.size());
  state.counters["x_reads"] = elapsed.count() / iterations / reads;
}
BENCHMARK(BM_ReportProtocol)->RangeMultiplier(2)->Range(64, 4096);

}  // namespace
}  // namespace kelv::bench

BENCHMARK_MAIN();
