// The reference catalog's resolution alone, over generated rule sets and
// streams of dirty deliver sets: a new resolver per deliver set, given the
// module's resolve defaults for the detector, priced by a plain resolve set
// that weighs each attribute as the module's mixed radix would, one weight
// per attribute in the order the defaults come. Beside it the worst a rule
// set can do: a search that walks every choice until the budget stops it.
//
// Names: BM_CatalogResolve/<mix>_dirty/<rules>. Counters: "allocs" and "nodes"
// per resolution.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "allocation_counter.h"
#include "brel_resolve_defaults.h"
#include "catalog_bench_rules.h"
#include "generated_inputs.h"
#include "iface/brel/reference/catalog.h"

namespace kelv::bench {
namespace {

// Prices each held predicate at its attribute's weight, kept as a running
// total as the module's resolve set keeps it; or, `squared`, at the square
// of that total: prices that still grow with every predicate added but do
// not add up, so that the resolver can take no bound from them.
class WeighingResolveSet final : public brel::IResolveSet {
 public:
  explicit WeighingResolveSet(
      const std::unordered_map<std::string, std::int32_t>& weights,
      bool squared = false)
      : weights_(weights), squared_(squared) {}
  void addPredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    if (finished_) {
      ++chosen;
      return;
    }
    total_ += weightOf(*predicate);
  }
  void removePredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    total_ -= weightOf(*predicate);
  }
  bool getWeight(std::int32_t& weight) override {
    weight = squared_ ? total_ * total_ : total_;
    return true;
  }
  void setFinished(bool finished) override {
    finished_ = finished;
    total_ = 0;
  }
  int chosen = 0;

 private:
  std::int32_t weightOf(brel::IPredicate& predicate) const {
    const auto it = weights_.find(predicate.getAttributeName());
    return it == weights_.end() ? 0 : it->second;
  }
  const std::unordered_map<std::string, std::int32_t>& weights_;
  const bool squared_;
  std::int32_t total_ = 0;
  bool finished_ = false;
};

// The module's defaults of a detector, in the order they are built, each
// dearer than all before it together.
struct Defaults {
  std::vector<std::shared_ptr<brel::IPredicate>> predicates;
  std::unordered_map<std::string, std::int32_t> weights;
};

Defaults DefaultsOf(const std::shared_ptr<brel::IDetector>& detector) {
  const dorvani::brel::ResolveDefaults module(detector);
  Defaults defaults;
  std::int32_t weight = 1;
  auto add = [&](std::shared_ptr<brel::IPredicate> predicate) {
    if (predicate == nullptr) {
      return;
    }
    defaults.weights[predicate->getAttributeName()] = weight;
    weight *= 2;
    defaults.predicates.push_back(std::move(predicate));
  };
#define BREL_ADD_DEFAULT(Getter, field) add(module.get##Getter());
  BREL_RESOLVE_DEFAULTS(BREL_ADD_DEFAULT)
#undef BREL_ADD_DEFAULT
  return defaults;
}

struct Outcome {
  bool solved;
  std::int64_t nodes;
  bool exhausted;
};

Outcome Resolve(brel::IDetector& detector, const Defaults& defaults,
                const std::shared_ptr<TrivialSettings>& settings,
                bool squared = false) {
  auto resolver = detector.createResolver();
  for (const auto& predicate : defaults.predicates) {
    resolver->addDefault(predicate);
  }
  auto set = std::make_shared<WeighingResolveSet>(defaults.weights, squared);
  const bool solved = resolver->resolve(settings, set);
  const auto& reference = static_cast<brel::ReferenceResolver&>(*resolver);
  return {solved, reference.getNodesExplored(), reference.budgetExhausted()};
}

void BM_CatalogResolve(benchmark::State& state, Mix mix) {
  const Generated& inputs = Inputs(mix, static_cast<int>(state.range(0)));
  std::vector<std::shared_ptr<TrivialSettings>> settings;
  for (const auto& given : inputs.dirtyEntries) {
    settings.push_back(std::make_shared<TrivialSettings>(given));
  }
  if (settings.empty()) {
    state.SkipWithError("the generator made no dirty deliver set");
    return;
  }
  const auto detector = inputs.catalog->getDetector();
  const Defaults defaults = DefaultsOf(detector);
  std::int64_t nodes = 0;
  std::size_t next = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop's own
  for (auto _ : state) {
    const Outcome outcome = Resolve(*detector, defaults, settings[next]);
    benchmark::DoNotOptimize(outcome.solved);
    nodes += outcome.nodes;
    if (++next == settings.size()) {
      next = 0;
    }
  }
  CountAllocations(state, before);
  state.counters["nodes"] =
      static_cast<double>(nodes) / static_cast<double>(state.iterations());
}

void Rules(benchmark::internal::Benchmark* benchmark) {
  for (const int rules : RuleCounts()) {
    benchmark->Arg(rules);
  }
}

BENCHMARK_CAPTURE(BM_CatalogResolve, symbolic_dirty, Mix::kSymbolic)
    ->Apply(Rules)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CatalogResolve, numeric_heavy_dirty, Mix::kNumericHeavy)
    ->Apply(Rules)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_CatalogResolve, mixed_dirty, Mix::kMixed)
    ->Apply(Rules)
    ->Unit(benchmark::kMicrosecond);

// The worst a rule set can do: twenty rules that each need one of three
// equally dear changes, and a last one that holds once all twenty have
// changed, so that no resolution exists and every branch fails only at its
// full depth. Priced by squares, which do not add up, the resolver has no
// bound to prove that early and walks the choices until the budget stops it
// ("exhausted": the share of calls that stopped there, 1 when all did).
void BM_CatalogResolveExhaustsBudget(benchmark::State& state) {
  auto catalog = brel::ReferenceCatalog::Create(
      {.nodeBudget = static_cast<std::int64_t>(state.range(0))});
  auto builder = catalog->getBuilder();
  constexpr int kVariables = 20;
  // Appended rather than concatenated: g++ 12 at -O3 warns falsely
  // (-Wrestrict) on a literal plus a std::string.
  auto numbered = [](const char* prefix, int i) {
    std::string text(prefix);
    text.append(std::to_string(i));
    return text;
  };
  auto name = [&](int i) { return numbered("a", i); };
  auto symbol = [&](int s) { return numbered("S", s); };
  std::vector<std::shared_ptr<brel::ISymbolicAttribute>> attributes;
  attributes.reserve(kVariables);
  for (int i = 0; i < kVariables; ++i) {
    attributes.push_back(builder->addSymbolicAttribute(name(i)));
  }
  for (int i = 0; i < kVariables; ++i) {
    auto kept = attributes[static_cast<std::size_t>(i)]->createPredicate(0);
    kept->addSymbol(symbol(0));
    builder->beginContradiction();
    builder->appendPredicate(kept);
    builder->endContradiction(1, numbered("c", i), "");
  }
  builder->beginContradiction();
  for (int i = 0; i < kVariables; ++i) {
    auto changed = attributes[static_cast<std::size_t>(i)]->createPredicate(0);
    for (int s = 1; s <= 3; ++s) {
      changed->addSymbol(symbol(s));
    }
    builder->appendPredicate(changed);
  }
  builder->endContradiction(1, "all-changed", "");
  builder->commit();
  auto detector = catalog->getDetector();

  Defaults defaults;
  workbench::DeliverSetEntry given;
  for (int i = 0; i < kVariables; ++i) {
    given.settings[name(i)] = symbol(0);
    defaults.weights[name(i)] = 1;
    auto predicate =
        detector->getAttribute(name(i))->asSymbolic()->createPredicate(0);
    for (int s = 1; s <= 3; ++s) {
      predicate->addSymbol(symbol(s));
    }
    defaults.predicates.push_back(predicate);
  }
  const auto settings = std::make_shared<TrivialSettings>(given);

  std::int64_t nodes = 0;
  std::int64_t exhausted = 0;
  const std::size_t before = ::kelv::testing::ThreadAllocations();
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the loop's own
  for (auto _ : state) {
    const Outcome outcome =
        Resolve(*detector, defaults, settings, /*squared=*/true);
    benchmark::DoNotOptimize(outcome.solved);
    nodes += outcome.nodes;
    exhausted += outcome.exhausted ? 1 : 0;
  }
  CountAllocations(state, before);
  const auto calls = static_cast<double>(state.iterations());
  state.counters["nodes"] = static_cast<double>(nodes) / calls;
  state.counters["exhausted"] = static_cast<double>(exhausted) / calls;
}
BENCHMARK(BM_CatalogResolveExhaustsBudget)
    ->Arg(brel::kDefaultNodeBudget)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelv::bench

BENCHMARK_MAIN();
