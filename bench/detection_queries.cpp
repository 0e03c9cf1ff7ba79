// The contradiction listing of a session over generated rule sets and
// streams of clean and dirty deliver sets, beside what any check must do at
// least: read every attribute once through the settings view, over the same
// deliver sets.
//
// Names: BM_<what>/<mix>_<sets>/<rules>. Counters: "allocs", allocations
// per call; for the listing, "contradictions" found per call and
// "beyond_records", the most allocations one call of the stream makes
// beyond what a copy of its result needs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "brel_settings.h"
#include "generated_inputs.h"
#include "iface/ch/records.h"
#include "vocabulary.h"

namespace kelv::bench {
namespace {

namespace ch = ::kelv::iface::ch;
using dorvani::brel::ASettings;

// The attribute names as a catalog holds them: its own strings.
struct Names {
  std::vector<std::string> symbolic;
  std::vector<std::string> numeric;
};
const Names& AttributeNames() {
  static const Names names = [] {
    Names n;
    for (const workbench::AttributeInfo& a : workbench::Attributes()) {
      (a.kind() == workbench::Kind::kNumeric ? n.numeric : n.symbolic)
          .emplace_back(a.name);
    }
    return n;
  }();
  return names;
}

// Reads every attribute once, each in its kind.
std::int32_t ReadAll(ASettings& view) {
  std::int32_t states = 0;
  for (const std::string& name : AttributeNames().symbolic) {
    const std::string* symbol = nullptr;
    states += view.getSymbolicValue(name, symbol);
  }
  for (const std::string& name : AttributeNames().numeric) {
    std::int32_t value = 0;
    states += view.getNumericValue(name, value);
  }
  return states;
}

void BM_ReadEveryAttribute(benchmark::State& state, Mix mix, Sets which) {
  const auto& sets = Inputs(mix, static_cast<int>(state.range(0))).sets(which);
  if (!HasSets(state, sets)) {
    return;
  }
  ASettings view;
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const Records& records = sets[next];
    view.setDeliverSet(&records.deliverSet);
    view.setAttributes(&records.queried);
    benchmark::DoNotOptimize(ReadAll(view));
    if (++next == sets.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
}

// The allocations of one listing beyond those of a copy of its result.
std::size_t BeyondRecords(dorvani::brel::CHServerSession& session,
                          const Records& records) {
  ::kelv::testing::AllocationCount listing;
  const std::vector<ch::Contradiction> result =
      session.getContradictions(records.deliverSet, records.queried);
  const std::size_t listed = listing.stop();
  ::kelv::testing::AllocationCount copying;
  const std::vector<ch::Contradiction> copy(result.begin(), result.end());
  const std::size_t copied = copying.stop();
  benchmark::DoNotOptimize(copy.data());
  return listed - copied;
}

void BM_GetContradictions(benchmark::State& state, Mix mix, Sets which) {
  const Generated& inputs = Inputs(mix, static_cast<int>(state.range(0)));
  const auto& sets = inputs.sets(which);
  if (!HasSets(state, sets)) {
    return;
  }
  const auto session = inputs.session();
  std::size_t next = 0;
  std::size_t found = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const Records& records = sets[next];
    const std::vector<ch::Contradiction> result =
        session->getContradictions(records.deliverSet, records.queried);
    found += result.size();
    benchmark::DoNotOptimize(result.data());
    if (++next == sets.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
  state.counters["contradictions"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
  std::size_t beyond = 0;
  for (const Records& records : sets) {
    beyond = std::max(beyond, BeyondRecords(*session, records));
  }
  state.counters["beyond_records"] = static_cast<double>(beyond);
}

void Rules(benchmark::internal::Benchmark* benchmark) {
  for (const int rules : RuleCounts()) {
    benchmark->Arg(rules);
  }
}

#define BREL_DETECTION_BENCHMARKS(mix, Mix)                                \
  BENCHMARK_CAPTURE(BM_ReadEveryAttribute, mix##_clean, Mix, Sets::kClean) \
      ->Apply(Rules);                                                      \
  BENCHMARK_CAPTURE(BM_ReadEveryAttribute, mix##_dirty, Mix, Sets::kDirty) \
      ->Apply(Rules);                                                      \
  BENCHMARK_CAPTURE(BM_GetContradictions, mix##_clean, Mix, Sets::kClean)  \
      ->Apply(Rules);                                                      \
  BENCHMARK_CAPTURE(BM_GetContradictions, mix##_dirty, Mix, Sets::kDirty)  \
      ->Apply(Rules);
BREL_DETECTION_BENCHMARKS(symbolic, Mix::kSymbolic)
BREL_DETECTION_BENCHMARKS(numeric_heavy, Mix::kNumericHeavy)
BREL_DETECTION_BENCHMARKS(mixed, Mix::kMixed)
#undef BREL_DETECTION_BENCHMARKS

}  // namespace
}  // namespace kelv::bench

BENCHMARK_MAIN();
