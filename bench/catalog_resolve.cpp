// A resolution of a typical deliver set (one to three contradictions, some
// attributes queried) over generated rule sets, 300 contradictions first.
// Each iteration does what a request does: a new resolver, its defaults,
// the search.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog_bench_rules.h"

namespace kelv::bench {
namespace {

constexpr int kPool = 64;

// Defaults for 20 symbolic and 5 numeric attributes, weighed in mixed radix
// as the module weighs them: each dearer than all before it together.
struct Defaults {
  std::vector<std::shared_ptr<brel::IPredicate>> predicates;
  std::unordered_map<std::string, std::int32_t> weights;
};

Defaults MakeDefaults(brel::IDetector& detector, BenchRules& rules) {
  Defaults defaults;
  std::int32_t weight = 1;
  for (int i = 0; i < 25; ++i) {
    const int a = i < 20 ? i : kSymbolic + i - 20;
    const std::string name = AttributeName(a);
    auto attribute = detector.getAttribute(name);
    if (a < kSymbolic) {
      auto predicate = attribute->asSymbolic()->createPredicate(0);
      const int candidates = rules.pick(1, 3);
      for (int k = 0; k < candidates; ++k) {
        predicate->addSymbol(SymbolName(rules.pick(0, kSymbols - 1)));
      }
      defaults.predicates.push_back(predicate);
    } else {
      auto predicate = attribute->asNumeric()->createPredicate(0);
      predicate->addRange(50, 50);
      predicate->addRange(950, 950);
      defaults.predicates.push_back(predicate);
    }
    defaults.weights[name] = weight;
    weight *= 2;
  }
  return defaults;
}

struct Outcome {
  bool solved;
  std::int64_t nodes;
};

Outcome Resolve(brel::IDetector& detector, const Defaults& defaults,
                const std::shared_ptr<TrivialSettings>& settings) {
  auto resolver = detector.createResolver();
  for (const auto& predicate : defaults.predicates) {
    resolver->addDefault(predicate);
  }
  auto set = std::make_shared<WeighingResolveSet>(defaults.weights);
  const bool solved = resolver->resolve(settings, set);
  return {solved,
          static_cast<brel::ReferenceResolver&>(*resolver).getNodesExplored()};
}

// Counters: nodes explored per resolution, contradictions per deliver set.
void BM_Resolve(benchmark::State& state) {
  const auto contradictions = static_cast<int>(state.range(0));
  BenchRules rules(contradictions, 7);
  auto detector = rules.catalog().getDetector();
  const Defaults defaults = MakeDefaults(*detector, rules);

  // Deliver sets with one to three contradictions that can be resolved.
  std::vector<std::shared_ptr<TrivialSettings>> pool;
  int found = 0;
  for (int tries = 0; pool.size() < kPool && tries < 200000; ++tries) {
    auto settings = rules.settings(rules.pick(0, 2));
    auto conflicts = std::make_shared<CountingConflicts>();
    detector->check(settings, conflicts);
    if (conflicts->reports < 1 || conflicts->reports > 3) continue;
    if (!Resolve(*detector, defaults, settings).solved) continue;
    found += conflicts->reports;
    pool.push_back(settings);
  }
  if (pool.empty()) {
    state.SkipWithError("no resolvable deliver set");
    return;
  }

  std::int64_t nodes = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    const Outcome outcome =
        Resolve(*detector, defaults, pool[next++ % pool.size()]);
    benchmark::DoNotOptimize(outcome.solved);
    nodes += outcome.nodes;
  }
  state.SetComplexityN(contradictions);
  state.counters["nodes"] =
      static_cast<double>(nodes) / static_cast<double>(state.iterations());
  state.counters["contradictions"] =
      static_cast<double>(found) / static_cast<double>(pool.size());
}
BENCHMARK(BM_Resolve)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Resolve)
    ->RangeMultiplier(4)
    ->Range(64, 4096)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

// The worst a rule set can do: twenty rules that each need one of three
// equally dear changes, and a last one that holds once all twenty have
// changed, so that every branch fails only at its full depth and the search
// walks the choices until the budget stops it.
void BM_ResolveExhaustsBudget(benchmark::State& state) {
  auto catalog = brel::ReferenceCatalog::Create(
      {.nodeBudget = static_cast<std::int64_t>(state.range(0))});
  auto builder = catalog->getBuilder();
  constexpr int kVariables = 20;
  std::vector<std::shared_ptr<brel::ISymbolicAttribute>> attributes;
  for (int i = 0; i < kVariables; ++i) {
    attributes.push_back(builder->addSymbolicAttribute(AttributeName(i)));
  }
  for (int i = 0; i < kVariables; ++i) {
    auto kept = attributes[static_cast<std::size_t>(i)]->createPredicate(0);
    kept->addSymbol(SymbolName(0));
    builder->beginContradiction();
    builder->appendPredicate(kept);
    builder->endContradiction(1, Numbered("c", i), "");
  }
  builder->beginContradiction();
  for (int i = 0; i < kVariables; ++i) {
    auto changed = attributes[static_cast<std::size_t>(i)]->createPredicate(0);
    for (int s = 1; s <= 3; ++s) changed->addSymbol(SymbolName(s));
    builder->appendPredicate(changed);
  }
  builder->endContradiction(1, "all-changed", "");
  builder->commit();
  auto detector = catalog->getDetector();

  Defaults defaults;
  auto settings = std::make_shared<TrivialSettings>();
  for (int i = 0; i < kVariables; ++i) {
    settings->set(AttributeName(i), SymbolName(0));
    defaults.weights[AttributeName(i)] = 1;
    auto predicate = detector->getAttribute(AttributeName(i))
                         ->asSymbolic()
                         ->createPredicate(0);
    for (int s = 1; s <= 3; ++s) predicate->addSymbol(SymbolName(s));
    defaults.predicates.push_back(predicate);
  }

  std::int64_t nodes = 0;
  for (auto _ : state) {
    const Outcome outcome = Resolve(*detector, defaults, settings);
    benchmark::DoNotOptimize(outcome.solved);
    nodes += outcome.nodes;
  }
  state.counters["nodes"] =
      static_cast<double>(nodes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ResolveExhaustsBudget)
    ->Arg(brel::kDefaultNodeBudget)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelv::bench

BENCHMARK_MAIN();
