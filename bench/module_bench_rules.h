// Generated rule sets in the module's own vocabulary for the session
// benchmarks: each program lists its attributes and their clean values, and
// these helpers declare them, add generated contradictions that never hold on
// the clean deliver set, and build that deliver set.

#ifndef BENCH_MODULE_BENCH_RULES_H_
#define BENCH_MODULE_BENCH_RULES_H_

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "brel_deliverset.h"
#include "iface/ch/records.h"
#include "iface/chconfigi/configuration.h"
#include "iface/chconfigi/records.h"

namespace kelv::bench {

// A symbolic attribute and its symbols; the first is its clean value.
struct SymbolicRow {
  const char* name;
  iface::chconfigi::SymbolList symbols;
};

// A numeric attribute, its declared bounds and its clean value.
struct NumericRow {
  const char* name;
  std::int32_t lower;
  std::int32_t upper;
  std::int32_t clean;
};

// Generated rules start with a predicate on one of the first `guards`
// symbolic rows that excludes its clean value, so none holds on the clean
// deliver set. Precondition: guards >= 1, guards <= symbolic.size(), and
// every guard row has at least two symbols.
struct VocabularyRules {
  std::vector<SymbolicRow> symbolic;
  std::vector<NumericRow> numeric;
  std::size_t guards;
};

// Declares every row of `rules` through `builder`.
inline void DeclareAttributes(iface::chconfigi::IBuilder& builder,
                              const VocabularyRules& rules) {
  for (const SymbolicRow& row : rules.symbolic) {
    builder.createSymbolicAttribute(row.name, row.symbols);
  }
  for (const NumericRow& row : rules.numeric) {
    builder.createNumericAttribute(
        row.name, iface::chconfigi::Range(row.lower, row.upper));
  }
}

// Adds `count` type-1 contradictions labelled "rule <n>", each a guard and
// one to three more predicates (a quarter numeric, a tenth of the bounds
// wide), drawn from a generator seeded with `seed`.
inline void AddGeneratedRules(iface::chconfigi::IBuilder& builder,
                              const VocabularyRules& rules, int count,
                              unsigned seed) {
  namespace cfg = ::kelv::iface::chconfigi;
  std::mt19937 random(seed);
  const auto pick = [&random](std::size_t options) {
    return std::uniform_int_distribution<std::size_t>(0, options - 1)(random);
  };
  for (int rule = 0; rule < count; ++rule) {
    const SymbolicRow& guard = rules.symbolic[pick(rules.guards)];
    std::vector<cfg::Predicate> predicates{cfg::SymbolicPredicate(
        guard.name, {guard.symbols[1 + pick(guard.symbols.size() - 1)]})};
    const std::size_t more = 1 + pick(3);
    for (std::size_t p = 0; p < more; ++p) {
      if (pick(4) == 0) {
        const NumericRow& row = rules.numeric[pick(rules.numeric.size())];
        const std::int32_t low =
            row.lower + static_cast<std::int32_t>(pick(
                            static_cast<std::size_t>(row.upper - row.lower)));
        predicates.push_back(cfg::NumericPredicate(
            row.name, {cfg::Range(low, low + (row.upper - row.lower) / 10)}));
      } else {
        const SymbolicRow& row = rules.symbolic[pick(rules.symbolic.size())];
        predicates.push_back(cfg::SymbolicPredicate(
            row.name, {row.symbols[pick(row.symbols.size())]}));
      }
    }
    builder.addContradiction(predicates, cfg::ContradictionType::kType1,
                             "rule " + std::to_string(rule), "generated");
  }
}

// A deliver set with every attribute of `rules` at its clean value.
inline iface::ch::DeliverSet CleanDeliverSet(const VocabularyRules& rules) {
  using ::kelv::dorvani::brel::DeliverSetMap;
  iface::ch::DeliverSet deliverSet;
  for (const SymbolicRow& row : rules.symbolic) {
    DeliverSetMap::SetSymbolicValue(deliverSet, row.name, row.symbols[0]);
  }
  for (const NumericRow& row : rules.numeric) {
    DeliverSetMap::SetNumericValue(deliverSet, row.name, row.clean);
  }
  return deliverSet;
}

}  // namespace kelv::bench

#endif  // BENCH_MODULE_BENCH_RULES_H_
