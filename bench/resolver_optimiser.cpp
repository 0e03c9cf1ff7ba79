// The reference resolver against an independent optimiser (Z3 Optimize) on
// the same generated problems, in one run: random catalogs of 40 attributes
// and 300 rules, and of 176 attributes and 4096 rules (tests/support/
// random_catalogs.h), every attribute with a default, each problem's
// settings meeting a few percent of the rules. Only the problems the
// optimiser (or, where it ran out of time, the resolver) finds resolvable
// are timed.
//
// Per problem the resolver is timed warm (the detector has prepared these
// defaults before: a session's steady state), as the median of kPasses
// resolutions, and cold (the first resolution on a new detector); Z3 once,
// with a time limit of kOptimiserLimit. Counters, over the problems:
//   resolver_p50_ms, resolver_p99_ms   warm resolutions
//   cold_p50_ms, cold_p99_ms           first resolutions on a new detector
//   z3_p50_ms, z3_p99_ms               the optimiser (a limit counts as its
//                                      time, so its figures are lower bounds)
//   ratio_p50, ratio_p99               Z3's figure over the warm resolver's
//   cold_ratio_p50, cold_ratio_p99     Z3's figure over the cold resolver's
//   problems, z3_unfinished            problems timed; optimiser at its limit
//   budget_stops, wrong                resolutions stopped at the node
//                                      budget; costs other than the optimum
//   nodes_p50, nodes_max               search nodes of a resolution
//   allocs, cold_allocs                allocations per warm resolution,
//                                      and per first one
//   finished_ratio_p99,                Z3's p99 over the resolver's, warm
//   finished_cold_ratio_p99            and cold, over the problems Z3
//                                      finished (its time there is exact)
//   slowest_nodes, slowest_z3_ms       the nodes and Z3's time of the
//                                      problem at the resolver's warm p99
// p99 over N problems is the problem at rank ceil(0.99 N) (the slowest one
// for fewer than 100). The Time column is the whole measurement.
//
// `bench_resolver_optimiser --smoke` (first argument) tries 20 and 4 seeds
// with a limit of kSmokeLimit for Z3: a short run that shows the benchmark
// works, whose figures are too few to compare (tools/bench.sh --smoke).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "iface/brel/reference/catalog.h"
#include "random_catalogs.h"
#include "smoke_flag.h"
#include "z3_oracle.h"

namespace kelv::bench {
namespace {

namespace brel = ::kelv::iface::brel;
namespace rc = ::kelv::testing::random_catalogs;

constexpr int kPasses = 5;
constexpr unsigned kOptimiserLimit = 10000;  // ms
constexpr unsigned kSmokeLimit = 5000;       // ms

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The value at rank ceil(q n) of `values`, sorted.
double Quantile(std::vector<double> values, double q) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(
      std::ceil(q * static_cast<double>(values.size())));
  return values[std::min(values.size(), std::max<std::size_t>(rank, 1)) - 1];
}

struct Problem {
  rc::Problem problem;
  std::shared_ptr<brel::ReferenceCatalog> catalog;
  std::shared_ptr<brel::IDetector> detector;
  std::vector<std::shared_ptr<brel::IPredicate>> defaults;
  std::shared_ptr<rc::ProblemSettings> settings;
  std::shared_ptr<rc::PricedResolveSet> resolveSet;
  double optimiserMs = 0;
  bool optimiserFinished = true;
  std::int64_t optimum = 0;
};

struct Resolution {
  bool solved;
  bool exhausted;
  std::int64_t nodes;
  std::int64_t cost;
};

Resolution Resolve(brel::IDetector& detector, Problem& p) {
  auto resolver = detector.createResolver();
  for (const auto& predicate : p.defaults) {
    resolver->addDefault(predicate);
  }
  p.resolveSet->reset();
  const bool solved = resolver->resolve(p.settings, p.resolveSet);
  const auto& reference = static_cast<brel::ReferenceResolver&>(*resolver);
  bool valid = false;
  const std::vector<int> choices = p.resolveSet->choices(valid);
  return {solved, reference.budgetExhausted(), reference.getNodesExplored(),
          solved && valid ? p.problem.price(choices) : -1};
}

std::shared_ptr<brel::ReferenceCatalog> Declare(const rc::Problem& problem) {
  auto catalog = brel::ReferenceCatalog::Create();
  rc::Declare(problem, *catalog->getBuilder());
  return catalog;
}

// The quantile `q` of `values` over the problems `which` selects.
template <typename Which>
double QuantileOf(const std::vector<double>& values, double q,
                  const Which& which) {
  std::vector<double> chosen;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (which(i)) {
      chosen.push_back(values[i]);
    }
  }
  return Quantile(std::move(chosen), q);
}

void BM_AgainstOptimiser(benchmark::State& state, unsigned limitMs) {
  const rc::Shape shape{static_cast<int>(state.range(0)),
                        static_cast<int>(state.range(1)), 100};
  const auto seeds = static_cast<std::uint32_t>(state.range(2));
  std::vector<std::unique_ptr<Problem>> problems;  // the resolve sets hold
                                                   // their problem's address
  std::vector<double> cold;
  std::size_t allocationsCold = 0;
  int unfinished = 0;
  int wrong = 0;
  int stops = 0;
  for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
    auto held = std::make_unique<Problem>();
    Problem& p = *held;
    p.problem = rc::Generate(shape, seed);
    const auto start = Clock::now();
    const rc::Optimum optimum = rc::Optimise(p.problem, limitMs);
    p.optimiserMs = Milliseconds(Clock::now() - start);
    p.optimiserFinished = optimum.finished;
    p.optimum = optimum.cost;
    p.catalog = Declare(p.problem);
    p.detector = p.catalog->getDetector();
    p.defaults = rc::Defaults(p.problem, *p.detector);
    p.settings = std::make_shared<rc::ProblemSettings>(p.problem);
    p.resolveSet = std::make_shared<rc::PricedResolveSet>(p.problem);
    const std::size_t coldBefore = ::kelv::testing::ThreadAllocations();
    const auto first = Clock::now();
    const Resolution r = Resolve(*p.detector, p);
    const double coldMs = Milliseconds(Clock::now() - first);
    const std::size_t coldAllocations =
        ::kelv::testing::ThreadAllocations() - coldBefore;
    if (optimum.finished ? !optimum.found : !r.solved) {
      continue;
    }
    cold.push_back(coldMs);
    allocationsCold += coldAllocations;
    unfinished += optimum.finished ? 0 : 1;
    stops += r.exhausted ? 1 : 0;
    wrong += optimum.finished && r.cost != optimum.cost ? 1 : 0;
    problems.push_back(std::move(held));
  }
  if (problems.empty()) {
    state.SkipWithError("no resolvable problem");
    return;
  }

  std::vector<std::vector<double>> warm(problems.size());
  std::vector<double> nodes;
  std::size_t allocations = 0;
  std::size_t resolutions = 0;
  while (state.KeepRunning()) {
    for (int pass = 0; pass < kPasses; ++pass) {
      for (std::size_t i = 0; i < problems.size(); ++i) {
        const std::size_t before = ::kelv::testing::ThreadAllocations();
        const auto start = Clock::now();
        const Resolution r = Resolve(*problems[i]->detector, *problems[i]);
        warm[i].push_back(Milliseconds(Clock::now() - start));
        allocations += ::kelv::testing::ThreadAllocations() - before;
        ++resolutions;
        if (pass == 0) {
          nodes.push_back(static_cast<double>(r.nodes));
        }
        benchmark::DoNotOptimize(r.cost);
      }
    }
  }

  std::vector<double> resolver;
  std::vector<double> optimiser;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    resolver.push_back(Quantile(warm[i], 0.5));
    optimiser.push_back(problems[i]->optimiserMs);
  }
  const auto finished = [&](std::size_t i) {
    return problems[i]->optimiserFinished;
  };
  const double finishedZ3 = QuantileOf(optimiser, 0.99, finished);
  const double finishedWarm = QuantileOf(resolver, 0.99, finished);
  const double finishedCold = QuantileOf(cold, 0.99, finished);
  // The problem at the warm p99: the first whose time is that quantile.
  const double p99 = Quantile(resolver, 0.99);
  const auto slowest = static_cast<std::size_t>(
      std::find(resolver.begin(), resolver.end(), p99) - resolver.begin());
  auto& c = state.counters;
  c["resolver_p50_ms"] = Quantile(resolver, 0.5);
  c["resolver_p99_ms"] = Quantile(resolver, 0.99);
  c["cold_p50_ms"] = Quantile(cold, 0.5);
  c["cold_p99_ms"] = Quantile(cold, 0.99);
  c["z3_p50_ms"] = Quantile(optimiser, 0.5);
  c["z3_p99_ms"] = Quantile(optimiser, 0.99);
  c["ratio_p50"] = c["z3_p50_ms"] / c["resolver_p50_ms"];
  c["ratio_p99"] = c["z3_p99_ms"] / c["resolver_p99_ms"];
  c["cold_ratio_p50"] = c["z3_p50_ms"] / c["cold_p50_ms"];
  c["cold_ratio_p99"] = c["z3_p99_ms"] / c["cold_p99_ms"];
  c["problems"] = static_cast<double>(problems.size());
  c["z3_unfinished"] = unfinished;
  c["budget_stops"] = stops;
  c["wrong"] = wrong;
  c["nodes_p50"] = Quantile(nodes, 0.5);
  c["nodes_max"] = Quantile(nodes, 1.0);
  c["finished_ratio_p99"] = finishedWarm > 0 ? finishedZ3 / finishedWarm : 0;
  c["finished_cold_ratio_p99"] =
      finishedCold > 0 ? finishedZ3 / finishedCold : 0;
  c["slowest_nodes"] = nodes[slowest];
  c["slowest_z3_ms"] = problems[slowest]->optimiserMs;
  c["allocs"] = static_cast<double>(allocations) /
                static_cast<double>(std::max<std::size_t>(resolutions, 1));
  c["cold_allocs"] = static_cast<double>(allocationsCold) /
                     static_cast<double>(problems.size());
}
}  // namespace

// Arguments: attributes, rules, seeds tried.
void Register(bool smoke) {
  const unsigned limit = smoke ? kSmokeLimit : kOptimiserLimit;
  benchmark::RegisterBenchmark("BM_AgainstOptimiser", BM_AgainstOptimiser,
                               limit)
      ->Args({40, 300, smoke ? 20 : 200})
      ->Args({176, 4096, smoke ? 4 : 100})
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

}  // namespace kelv::bench

int main(int argc, char** argv) {
  return kelv::bench::RunBenchmarks(argc, argv, kelv::bench::Register);
}
