// Rule sets with known answers for the workbench's explain and lint, made
// from the generator's (tools/workbench/generator.h) by planting rules into
// them at seeded positions:
//
//   PlantCores       unresolvable deliver sets, each with the one set of
//                    rules that leaves it unresolved;
//   PlantRelations   rules that duplicate, subsume or are subsumed by rules
//                    already there;
//
// and TwoAttributeRules, rules that all test the same two attributes.
//
// Shared by the workbench's tests and the benchmarks. Thread safety: free
// functions over values; thread-safe.

#ifndef TESTS_SUPPORT_PLANTED_RULES_H_
#define TESTS_SUPPORT_PLANTED_RULES_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "generator.h"
#include "model.h"
#include "rule_builders.h"
#include "seeded_random.h"

namespace kelv::testing {

namespace planted_detail {

using workbench::ContradictionDecl;
using workbench::Interval;
using workbench::Kind;
using workbench::PredicateDecl;
using workbench::RuleSet;

using Draws = workbench::SeededRandom;

inline std::vector<std::string> Enabled(const RuleSet& rules,
                                        const std::string& attribute) {
  std::vector<std::string> symbols;
  for (const std::string& s : rules.find(attribute)->symbols) {
    if (rules.find(attribute)->isEnabled(s)) {
      symbols.push_back(s);
    }
  }
  return symbols;
}

// Inserts `added` into `rules` at seeded positions, keeping the order of
// both; returns the positions `added` took, in the order given.
inline std::vector<std::size_t> Insert(RuleSet& rules,
                                       std::vector<ContradictionDecl> added,
                                       Draws& draws) {
  const std::size_t total = rules.contradictions.size() + added.size();
  std::vector<char> isAdded(total, 0);
  for (std::size_t i = 0; i < added.size(); ++i) {
    isAdded[i] = 1;
  }
  draws.shuffle(isAdded);
  std::vector<ContradictionDecl> merged;
  std::vector<std::size_t> positions;
  std::size_t old = 0;
  std::size_t next = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if (isAdded[i] != 0) {
      positions.push_back(i);
      merged.push_back(std::move(added[next++]));
    } else {
      merged.push_back(std::move(rules.contradictions[old++]));
    }
  }
  rules.contradictions = std::move(merged);
  return positions;
}

}  // namespace planted_detail

// Unresolvable deliver sets, one per core. Core i pairs a value of an
// attribute that has no resolve default (input_location, is_tab, has_tabs,
// mixed_size: the resolver never changes it) with an attribute whose
// defaults are several values (output_location, feed_direction,
// face_direction, header_direction, sheet_order): its rules together forbid
// every value the resolver could give that attribute, 1 to 5 rules each
// forbidding some of them. Deliver set i has that value and the attribute
// set to a forbidden value or queried, on top of a generated deliver set.
// Every generated rule ends when its default-only attribute changes to its
// default, and no other core's rules can hold for set i, so core i is the
// set's only irreducible unresolved set of rules.
struct PlantedCores {
  workbench::RuleSet rules;
  std::vector<workbench::DeliverSetEntry> sets;
  std::vector<std::vector<std::size_t>> cores;  // per set; ascending
};

// Pre: 1 <= count <= 9 (the values of the four fixed attributes).
inline PlantedCores PlantCores(const workbench::Generated& generated, int count,
                               std::uint64_t seed) {
  using namespace planted_detail;
  Draws draws(seed);
  PlantedCores out;
  out.rules = generated.rules;
  const std::vector<std::string> fixedAttributes = {"input_location", "is_tab",
                                                    "has_tabs", "mixed_size"};
  std::vector<std::pair<std::string, std::string>> fixed;
  for (const std::string& attribute : fixedAttributes) {
    for (const std::string& symbol : Enabled(out.rules, attribute)) {
      fixed.emplace_back(attribute, symbol);
    }
  }
  draws.shuffle(fixed);
  const std::vector<std::pair<std::string, std::vector<std::string>>> targets =
      {{"output_location", Enabled(out.rules, "output_location")},
       {"feed_direction", {"LEF", "SEF"}},
       {"face_direction", {"DOWN", "UP"}},
       {"header_direction", {"UP", "DOWN"}},
       {"sheet_order", {"NORMAL", "REVERSE"}}};
  std::vector<ContradictionDecl> added;
  std::vector<std::size_t> coreOf;
  for (int i = 0; i < count; ++i) {
    const auto& [attribute, symbol] = fixed[static_cast<std::size_t>(i)];
    const auto& [target, values] = targets[draws.below(targets.size())];
    std::vector<std::string> forbidden = values;
    draws.shuffle(forbidden);
    const std::size_t rules =
        1 + draws.below(std::min<std::size_t>(forbidden.size(), 5));
    for (std::size_t r = 0; r < rules; ++r) {
      ContradictionDecl c;
      c.label = "planted-" + std::to_string(i) + "-" + std::to_string(r);
      c.description = "Planted: " + attribute + " " + symbol +
                      " leaves no value of " + target + ".";
      c.predicates.push_back(IsOneOf(attribute, {symbol}));
      PredicateDecl p = IsOneOf(target, {});
      for (std::size_t v = r; v < forbidden.size(); v += rules) {
        p.symbols.push_back(forbidden[v]);
      }
      c.predicates.push_back(std::move(p));
      added.push_back(std::move(c));
      coreOf.push_back(static_cast<std::size_t>(i));
    }
    workbench::DeliverSetEntry set =
        generated.job
            .deliverSets[draws.below(generated.job.deliverSets.size())];
    set.name = "planted-" + std::to_string(i);
    set.note = "unresolvable";
    for (const std::string& other : fixedAttributes) {
      set.settings.erase(other);
      set.queried.erase(other);
    }
    set.settings[attribute] = symbol;
    set.settings.erase(target);
    set.queried.erase(target);
    if (draws.chance(1, 3)) {
      set.queried.insert(target);
    } else {
      set.settings[target] = forbidden[draws.below(forbidden.size())];
    }
    out.sets.push_back(std::move(set));
  }
  const std::vector<std::size_t> positions =
      Insert(out.rules, std::move(added), draws);
  out.cores.resize(static_cast<std::size_t>(count));
  for (std::size_t r = 0; r < positions.size(); ++r) {
    out.cores[coreOf[r]].push_back(positions[r]);
  }
  for (std::vector<std::size_t>& core : out.cores) {
    std::sort(core.begin(), core.end());
  }
  return out;
}

// `rules` with `count` more contradictions, each made from a seeded one
// already there: a duplicate (its predicates in another order, a range
// split in two adjacent ones), one it subsumes (each predicate allowing
// less, or one more predicate), one that subsumes it (each predicate
// allowing more, or one predicate fewer), or a copy that tests an
// attribute twice. Pre: `rules` has contradictions over declared
// attributes, each predicate allowing some value.
inline workbench::RuleSet PlantRelations(workbench::RuleSet rules, int count,
                                         std::uint64_t seed) {
  using namespace planted_detail;
  Draws draws(seed);
  auto narrow = [&](PredicateDecl& p) {
    if (p.kind == Kind::kSymbolic) {
      draws.shuffle(p.symbols);
      p.symbols.resize(1 + draws.below(p.symbols.size()));
      return;
    }
    Interval& r = p.ranges[draws.below(p.ranges.size())];
    const std::int32_t lower = draws.between(r.lower, r.upper);
    r = {lower, draws.between(lower, r.upper)};
  };
  auto widen = [&](PredicateDecl& p) {
    const workbench::AttributeDecl& decl = *rules.find(p.attribute);
    if (p.kind == Kind::kSymbolic) {
      const std::string& s = decl.symbols[draws.below(decl.symbols.size())];
      if (std::find(p.symbols.begin(), p.symbols.end(), s) == p.symbols.end()) {
        p.symbols.push_back(s);
      }
      return;
    }
    Interval& r = p.ranges[draws.below(p.ranges.size())];
    r = {draws.between(decl.range.lower, r.lower),
         draws.between(r.upper, decl.range.upper)};
  };
  std::vector<ContradictionDecl> added;
  for (int i = 0; i < count; ++i) {
    ContradictionDecl c =
        rules.contradictions[draws.below(rules.contradictions.size())];
    c.label = "related-" + std::to_string(i);
    switch (draws.below(4)) {
      case 0:  // a duplicate
        draws.shuffle(c.predicates);
        for (PredicateDecl& p : c.predicates) {
          if (p.kind == Kind::kNumeric &&
              p.ranges.front().lower < p.ranges.front().upper) {
            const Interval r = p.ranges.front();
            const std::int32_t middle = draws.between(r.lower, r.upper - 1);
            p.ranges.front() = {r.lower, middle};
            p.ranges.push_back({middle + 1, r.upper});
            break;
          }
        }
        break;
      case 1:  // subsumed by the original
        if (draws.chance(1, 2)) {
          narrow(c.predicates[draws.below(c.predicates.size())]);
        } else {
          const workbench::AttributeDecl& extra =
              rules.attributes[draws.below(rules.attributes.size())];
          c.predicates.push_back(extra.kind == Kind::kSymbolic
                                     ? IsOneOf(extra.name, {extra.symbols[0]})
                                     : InRanges(extra.name, {extra.range}));
        }
        break;
      case 2:  // subsumes the original
        if (c.predicates.size() > 1 && draws.chance(1, 2)) {
          c.predicates.erase(
              c.predicates.begin() +
              static_cast<std::ptrdiff_t>(draws.below(c.predicates.size())));
        } else {
          widen(c.predicates[draws.below(c.predicates.size())]);
        }
        break;
      default: {  // an attribute tested twice
        PredicateDecl again = c.predicates[draws.below(c.predicates.size())];
        widen(again);
        c.predicates.push_back(std::move(again));
        break;
      }
    }
    added.push_back(std::move(c));
  }
  Insert(rules, std::move(added), draws);
  return rules;
}

// `count` contradictions "t00001", ... over output_location (1 to 6 of its
// enabled trays) and media_weight (1 or 2 ranges of 1 to 25 % of its
// declared range), with the attributes of `declared`. Pre: `declared`
// declares both, as a generated rule set does.
inline workbench::RuleSet TwoAttributeRules(const workbench::RuleSet& declared,
                                            int count, std::uint64_t seed) {
  using namespace planted_detail;
  Draws draws(seed);
  workbench::RuleSet rules;
  rules.attributes = declared.attributes;
  const std::vector<std::string> trays = Enabled(rules, "output_location");
  const Interval weights = rules.find("media_weight")->range;
  for (int i = 0; i < count; ++i) {
    ContradictionDecl c;
    const std::string number = std::to_string(i + 1);
    // Appended piece by piece: g++ 12 at -O3 misreads "t" + std::string as
    // an overlapping copy (-Wrestrict).
    c.label = "t";
    c.label.append(5 - std::min<std::size_t>(5, number.size()), '0');
    c.label += number;
    std::vector<std::string> shuffled = trays;
    draws.shuffle(shuffled);
    shuffled.resize(1 + draws.below(6));
    PredicateDecl tray = IsOneOf("output_location", std::move(shuffled));
    PredicateDecl weight = InRanges("media_weight", {});
    for (std::size_t r = 1 + draws.below(2); r > 0; --r) {
      const std::int32_t width =
          1 + draws.between(0, (weights.upper - weights.lower) / 4);
      const std::int32_t lower =
          draws.between(weights.lower, weights.upper - width + 1);
      weight.ranges.push_back({lower, lower + width - 1});
    }
    c.predicates = {std::move(tray), std::move(weight)};
    rules.contradictions.push_back(std::move(c));
  }
  return rules;
}

}  // namespace kelv::testing

#endif  // TESTS_SUPPORT_PLANTED_RULES_H_
