// The resolution flow of a session over generated rule sets and streams of
// dirty deliver sets (each resolvable by the defaults), with warm resolve
// defaults; beside it the contradiction listing of the same deliver sets,
// a session's first resolution (which builds the defaults), the build alone,
// the resolve set's preparation and its weighing (which runs before the
// session's lock, the rest under it), and the throughput of one shared
// session and of one session per thread at 1, 2, 4 and 8 threads.
//
// Names: BM_<what>/<mix>_dirty/<rules>, BM_ResolveThreads/<shared|own>/
// <rules>/threads:<n>. Counters: "allocs" per call (per thread: each counts
// its own); for BM_Resolve, the median and 99th percentile of single calls
// over the stream, "p50_us" and "p99_us", and how they spread within one
// deliver set's calls and between the sets ("within_sets", "between_sets");
// for BM_ResolveThreads, the cores the run may use ("usable").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "allocation_counter.h"
#include "brel_resolve_defaults.h"
#include "brel_resolveset.h"
#include "brel_serversession.h"
#include "brel_settings.h"
#include "generated_inputs.h"
#include "iface/ch/records.h"
#include "usable_cpus.h"

namespace kelv::bench {
namespace {

namespace ch = ::kelv::iface::ch;
using dorvani::brel::CHServerSession;

// Passes over the stream whose single calls give the percentiles.
constexpr int kTimedPasses = 20;

// A session of `inputs` whose defaults are built.
std::shared_ptr<CHServerSession> WarmSession(const Generated& inputs) {
  auto session = inputs.session();
  const Records& first = inputs.dirty.front();
  session->resolveContradictions(first.deliverSet, first.queried);
  return session;
}

// The median and 99th percentile of single resolutions over the stream;
// and how they spread: "within_sets", the median over the deliver sets of
// each one's slowest call over its median call, and "between_sets", the
// 99th percentile of the sets' median calls over their median.
void Percentiles(benchmark::State& state, CHServerSession& session,
                 const std::vector<Records>& sets) {
  std::vector<std::vector<double>> perSet(sets.size());
  std::vector<double> micros;
  micros.reserve(kTimedPasses * sets.size());
  for (int pass = 0; pass < kTimedPasses; ++pass) {
    for (std::size_t s = 0; s < sets.size(); ++s) {
      const Records& records = sets[s];
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(
          session.resolveContradictions(records.deliverSet, records.queried));
      const double call = std::chrono::duration<double, std::micro>(
                              std::chrono::steady_clock::now() - start)
                              .count();
      micros.push_back(call);
      perSet[s].push_back(call);
    }
  }
  auto median = [](std::vector<double>& values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
  };
  std::vector<double> within;
  std::vector<double> medians;
  for (std::vector<double>& calls : perSet) {
    const double typical = median(calls);
    within.push_back(calls.back() / typical);
    medians.push_back(typical);
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["within_sets"] = median(within);
  const double typicalSet = median(medians);
  state.counters["between_sets"] =
      medians[medians.size() * 99 / 100] / typicalSet;
}

void BM_Resolve(benchmark::State& state, Mix mix) {
  const Generated& inputs = Inputs(mix, static_cast<int>(state.range(0)));
  if (!HasSets(state, inputs.dirty)) {
    return;
  }
  const auto session = WarmSession(inputs);
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const Records& records = inputs.dirty[next];
    benchmark::DoNotOptimize(
        session->resolveContradictions(records.deliverSet, records.queried));
    if (++next == inputs.dirty.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
  Percentiles(state, *session, inputs.dirty);
}

// The contradiction listing of the deliver sets BM_Resolve resolves.
void BM_ListBeforeResolving(benchmark::State& state, Mix mix) {
  const Generated& inputs = Inputs(mix, static_cast<int>(state.range(0)));
  if (!HasSets(state, inputs.dirty)) {
    return;
  }
  const auto session = WarmSession(inputs);
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const Records& records = inputs.dirty[next];
    benchmark::DoNotOptimize(
        session->getContradictions(records.deliverSet, records.queried));
    if (++next == inputs.dirty.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
}

// A session's first resolution: the defaults are built within it.
void BM_ResolveFirstCall(benchmark::State& state, Mix mix) {
  const Generated& inputs = Inputs(mix, static_cast<int>(state.range(0)));
  if (!HasSets(state, inputs.dirty)) {
    return;
  }
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const auto session = inputs.session();
    const Records& records = inputs.dirty[next];
    benchmark::DoNotOptimize(
        session->resolveContradictions(records.deliverSet, records.queried));
    if (++next == inputs.dirty.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
}

void BM_BuildResolveDefaults(benchmark::State& state, Mix mix) {
  const auto detector =
      Inputs(mix, static_cast<int>(state.range(0))).catalog->getDetector();
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    dorvani::brel::ResolveDefaults defaults(detector);
    benchmark::DoNotOptimize(defaults);
  }
  CountAllocations(state, before);
}

// The resolve set's preparation with warm defaults: it weighs the
// attributes (before the session's lock) and prepares the resolver (under
// it); BM_WeighAttributes times the weighing alone, so that what the lock
// guards is the difference.
void BM_PrepareResolver(benchmark::State& state, Mix mix) {
  const Generated& inputs = Inputs(mix, static_cast<int>(state.range(0)));
  if (!HasSets(state, inputs.dirty)) {
    return;
  }
  const auto detector = inputs.catalog->getDetector();
  const auto defaults =
      std::make_shared<dorvani::brel::ResolveDefaults>(detector);
  auto settings = std::make_shared<dorvani::brel::ASettings>();
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const Records& records = inputs.dirty[next];
    settings->setDeliverSet(&records.deliverSet);
    settings->setAttributes(&records.queried);
    ch::DeliverSet result;
    dorvani::brel::AResolveSet resolveSet(&result);
    benchmark::DoNotOptimize(resolveSet.prepareResolver(settings, defaults));
    if (++next == inputs.dirty.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
}

// The weighing of the attributes alone, which a resolution does before the
// session's lock.
void BM_WeighAttributes(benchmark::State& state, Mix mix) {
  const Generated& inputs = Inputs(mix, static_cast<int>(state.range(0)));
  if (!HasSets(state, inputs.dirty)) {
    return;
  }
  dorvani::brel::ASettings settings;
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const Records& records = inputs.dirty[next];
    settings.setDeliverSet(&records.deliverSet);
    settings.setAttributes(&records.queried);
    ch::DeliverSet result;
    dorvani::brel::AResolveSet resolveSet(&result);
    resolveSet.weigh(settings);
    benchmark::DoNotOptimize(resolveSet);
    if (++next == inputs.dirty.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
}

// The session every thread of a shared run resolves on, warm.
std::shared_ptr<CHServerSession> SharedSession(int rules) {
  static std::mutex mutex;
  static std::map<int, std::shared_ptr<CHServerSession>> sessions;
  const std::lock_guard<std::mutex> lock(mutex);
  std::shared_ptr<CHServerSession>& session = sessions[rules];
  if (session == nullptr) {
    session = WarmSession(Inputs(Mix::kMixed, rules));
  }
  return session;
}

// Items are resolutions; each thread starts elsewhere in the stream.
void BM_ResolveThreads(benchmark::State& state, bool shared) {
  const int rules = static_cast<int>(state.range(0));
  const Generated& inputs = Inputs(Mix::kMixed, rules);
  if (!HasSets(state, inputs.dirty)) {
    return;
  }
  const auto session = shared ? SharedSession(rules) : WarmSession(inputs);
  std::size_t next =
      static_cast<std::size_t>(state.thread_index()) * 7 % inputs.dirty.size();
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  for (auto _ : state) {
    const Records& records = inputs.dirty[next];
    benchmark::DoNotOptimize(
        session->resolveContradictions(records.deliverSet, records.queried));
    if (++next == inputs.dirty.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
  state.SetItemsProcessed(state.iterations());
  // The cores the threads had: taskset narrows them below the machine's.
  state.counters["usable"] = benchmark::Counter(
      static_cast<double>(UsableCpus()), benchmark::Counter::kAvgThreads);
}

void Rules(benchmark::internal::Benchmark* benchmark) {
  for (const int rules : RuleCounts()) {
    benchmark->Arg(rules);
  }
}

#define BREL_RESOLUTION_BENCHMARKS(mix, Mix)                                 \
  BENCHMARK_CAPTURE(BM_Resolve, mix##_dirty, Mix)                            \
      ->Apply(Rules)                                                         \
      ->Unit(benchmark::kMicrosecond);                                       \
  BENCHMARK_CAPTURE(BM_ListBeforeResolving, mix##_dirty, Mix)->Apply(Rules); \
  BENCHMARK_CAPTURE(BM_ResolveFirstCall, mix##_dirty, Mix)                   \
      ->Apply(Rules)                                                         \
      ->Unit(benchmark::kMicrosecond);                                       \
  BENCHMARK_CAPTURE(BM_BuildResolveDefaults, mix, Mix)->Apply(Rules);        \
  BENCHMARK_CAPTURE(BM_PrepareResolver, mix##_dirty, Mix)->Apply(Rules);     \
  BENCHMARK_CAPTURE(BM_WeighAttributes, mix##_dirty, Mix)->Apply(Rules);
BREL_RESOLUTION_BENCHMARKS(symbolic, Mix::kSymbolic)
BREL_RESOLUTION_BENCHMARKS(numeric_heavy, Mix::kNumericHeavy)
BREL_RESOLUTION_BENCHMARKS(mixed, Mix::kMixed)
#undef BREL_RESOLUTION_BENCHMARKS

BENCHMARK_CAPTURE(BM_ResolveThreads, shared, true)
    ->Arg(300)
    ->ThreadRange(1, 8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ResolveThreads, own, false)
    ->Arg(300)
    ->ThreadRange(1, 8)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelv::bench

BENCHMARK_MAIN();
