// A check over generated rule sets of 64 to 4096 contradictions, against
// the time of reading every attribute once through trivial settings.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "catalog_bench_rules.h"

namespace kelv::bench {
namespace {

// Nanoseconds of one read of every attribute.
double ReadAllNanoseconds(TrivialSettings& settings) {
  constexpr int kRounds = 200000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) BenchRules::ReadAll(settings);
  const std::chrono::duration<double, std::nano> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count() / kRounds;
}

void BM_ReadEveryAttribute(benchmark::State& state) {
  BenchRules rules(64, 1);
  auto settings = rules.settings(2);
  for (auto _ : state) BenchRules::ReadAll(*settings);
}
BENCHMARK(BM_ReadEveryAttribute);

// Counters: reports per check, and the check's time as a multiple of one
// read of every attribute.
void BM_Check(benchmark::State& state) {
  const auto contradictions = static_cast<int>(state.range(0));
  BenchRules rules(contradictions, 1);
  auto detector = rules.catalog().getDetector();
  auto settings = rules.settings(2);
  auto conflicts = std::make_shared<CountingConflicts>();
  const double reads = ReadAllNanoseconds(*settings);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) detector->check(settings, conflicts);
  const std::chrono::duration<double, std::nano> elapsed =
      std::chrono::steady_clock::now() - start;
  const auto iterations = static_cast<double>(state.iterations());
  state.SetComplexityN(contradictions);
  state.counters["reports"] = conflicts->reports / iterations;
  state.counters["x_reads"] = elapsed.count() / iterations / reads;
}
BENCHMARK(BM_Check)->RangeMultiplier(2)->Range(64, 4096)->Complexity(
    benchmark::oN);

}  // namespace
}  // namespace kelv::bench

BENCHMARK_MAIN();
