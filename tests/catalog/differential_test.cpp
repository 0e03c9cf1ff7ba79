// The reference catalog against brute force: seeded random small catalogs,
// every assignment of the defaults enumerated, and the detector and the
// resolver compared with a plain model of the rules.
//
// A failure names its seed; add the seed to kRegressionSeeds so it stays
// covered. BREL_CATALOG_SEEDS=<n> runs n seeds instead of the usual number.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "catalog_fakes.h"
#include "iface/brel/reference/catalog.h"

namespace kelv::testing {
namespace {

using RangeList = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Seeds that showed a difference: 10, 205 and 44 tell apart faults seeded
// into the open-value rule, the forbidden-candidate bookkeeping and the
// tie-break. A seed means its model only as long as Generate() stays as it
// is: keep it stable, or re-derive the rows after changing it.
constexpr std::uint32_t kRegressionSeeds[] = {10, 44, 205};
constexpr int kSeeds = 400;
constexpr std::int64_t kMostAssignments = 30000;

struct Model {
  struct Attribute {
    std::string name;
    bool symbolic = true;
    bool declared = true;  // false: only predicates and settings name it
    std::vector<std::string> symbols;
    std::vector<bool> enabled;
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    // The settings.
    std::int32_t state = 0;
    std::string symbol;
    std::int32_t number = 0;
    // The default's candidates (symbols or ranges), and their pricing.
    bool hasDefault = false;
    std::vector<std::string> candidateSymbols;
    RangeList candidateRanges;
    std::int32_t weight = 1;
    std::vector<std::int32_t> penalties;  // per candidate; 0 not allowed

    std::size_t candidateCount() const {
      return symbolic ? candidateSymbols.size() : candidateRanges.size();
    }
    std::string candidateText(std::size_t k) const {
      if (symbolic) return candidateSymbols[k];
      return RangeText(candidateRanges[k].first, candidateRanges[k].second);
    }
  };
  struct Predicate {
    std::size_t attribute;
    std::vector<std::string> symbols;
    RangeList ranges;
  };

  std::vector<Attribute> attributes;
  std::vector<std::vector<Predicate>> rules;
  std::vector<std::size_t> variables;  // attributes with a default, in order
};

bool Meets(std::pair<std::int32_t, std::int32_t> range, std::int32_t lower,
           std::int32_t upper) {
  return lower <= upper && range.first <= range.second &&
         std::max(range.first, lower) <= std::min(range.second, upper);
}

bool Allows(const std::vector<std::string>& symbols, const std::string& s) {
  return std::find(symbols.begin(), symbols.end(), s) != symbols.end();
}

// Whether `p` holds with the attribute at candidate `choice` (-1: as set).
bool Holds(const Model& model, const Model::Predicate& p, int choice) {
  const Model::Attribute& a = model.attributes[p.attribute];
  if (choice >= 0) {
    const auto k = static_cast<std::size_t>(choice);
    if (a.symbolic) return Allows(p.symbols, a.candidateSymbols[k]);
    return std::any_of(p.ranges.begin(), p.ranges.end(), [&](auto range) {
      return Meets(range, a.candidateRanges[k].first,
                   a.candidateRanges[k].second);
    });
  }
  switch (a.state) {
    case 1:
      if (a.symbolic) return Allows(p.symbols, a.symbol);
      return std::any_of(p.ranges.begin(), p.ranges.end(), [&](auto range) {
        return Meets(range, a.number, a.number);
      });
    case 2:
      if (a.symbolic) {
        if (!a.declared) return !p.symbols.empty();
        for (std::size_t i = 0; i < a.symbols.size(); ++i) {
          if (a.enabled[i] && Allows(p.symbols, a.symbols[i])) return true;
        }
        return false;
      }
      return std::any_of(p.ranges.begin(), p.ranges.end(), [&](auto range) {
        return a.declared ? Meets(range, a.lower, a.upper)
                          : range.first <= range.second;
      });
    default:
      return false;
  }
}

// The rules that hold with each attribute at `choices` (per attribute).
std::vector<std::string> Holding(const Model& model,
                                 const std::vector<int>& choices) {
  std::vector<std::string> labels;
  for (std::size_t r = 0; r < model.rules.size(); ++r) {
    const auto& rule = model.rules[r];
    const bool holds =
        !rule.empty() &&
        std::all_of(rule.begin(), rule.end(), [&](const auto& p) {
          return Holds(model, p, choices[p.attribute]);
        });
    if (holds) labels.push_back(Numbered("r", r));
  }
  return labels;
}

Model Generate(std::uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto chance = [&](int percent) { return pick(1, 100) <= percent; };

  Model model;
  const int attributeCount = pick(2, 8);
  for (int i = 0; i < attributeCount; ++i) {
    Model::Attribute a;
    a.name = Numbered("a", i);
    a.symbolic = chance(65);
    a.declared = chance(92);
    if (a.symbolic) {
      const int count = pick(1, 4);
      for (int s = 0; s < count; ++s) {
        a.symbols.push_back(Numbered("S", s));
        a.enabled.push_back(!chance(20));
      }
    } else {
      a.lower = pick(0, 3);
      a.upper = a.lower + pick(-1, 6);
    }
    const int state = pick(1, 100);
    a.state = state <= 60 ? 1 : state <= 80 ? 2 : 0;
    if (a.symbolic) {
      a.symbol = chance(10) ? "UU" : Numbered("S", pick(0, 3));
    } else {
      a.number = pick(-1, 9);
    }
    a.hasDefault = chance(85);
    if (a.hasDefault) {
      const int count = pick(1, 4);
      for (int k = 0; k < count; ++k) {
        if (a.symbolic) {
          std::string s = chance(15) ? "NN" : Numbered("S", pick(0, 3));
          if (!Allows(a.candidateSymbols, s)) a.candidateSymbols.push_back(s);
        } else {
          const int low = pick(-1, 9);
          const int high = chance(25) ? low + pick(1, 3) : low;
          const std::pair<std::int32_t, std::int32_t> range{low, high};
          if (std::find(a.candidateRanges.begin(), a.candidateRanges.end(),
                        range) == a.candidateRanges.end()) {
            a.candidateRanges.push_back(range);
          }
        }
      }
      a.weight = pick(1, 4);
      for (std::size_t k = 0; k < a.candidateCount(); ++k) {
        a.penalties.push_back(chance(8) ? 0 : chance(50) ? 1 : pick(2, 3));
      }
    }
    model.attributes.push_back(std::move(a));
  }

  const int ruleCount = pick(2, 12);
  for (int r = 0; r < ruleCount; ++r) {
    std::vector<Model::Predicate> rule;
    const int count = pick(1, 3);
    for (int p = 0; p < count; ++p) {
      Model::Predicate predicate;
      predicate.attribute =
          static_cast<std::size_t>(pick(0, attributeCount - 1));
      const Model::Attribute& a = model.attributes[predicate.attribute];
      if (a.symbolic) {
        for (int s = 0; s < 4; ++s) {
          if (chance(40)) predicate.symbols.push_back(Numbered("S", s));
        }
        if (chance(10)) predicate.symbols.push_back("ZZ");
      } else {
        const int ranges = pick(1, 2);
        for (int i = 0; i < ranges; ++i) {
          const int low = pick(-1, 8);
          predicate.ranges.push_back({low, low + pick(-1, 4)});
        }
      }
      rule.push_back(std::move(predicate));
    }
    model.rules.push_back(std::move(rule));
  }

  // Keep brute force quick: trim the widest defaults.
  auto assignments = [&] {
    std::int64_t product = 1;
    for (const auto& a : model.attributes) {
      if (a.hasDefault)
        product *= static_cast<std::int64_t>(a.candidateCount()) + 1;
    }
    return product;
  };
  while (assignments() > kMostAssignments) {
    auto widest =
        std::max_element(model.attributes.begin(), model.attributes.end(),
                         [](const auto& x, const auto& y) {
                           return x.candidateCount() < y.candidateCount();
                         });
    if (widest->symbolic) {
      widest->candidateSymbols.pop_back();
    } else {
      widest->candidateRanges.pop_back();
    }
    widest->penalties.pop_back();
  }
  for (std::size_t i = 0; i < model.attributes.size(); ++i) {
    if (model.attributes[i].hasDefault) model.variables.push_back(i);
  }
  return model;
}

std::string Dump(const Model& model) {
  std::ostringstream out;
  for (const auto& a : model.attributes) {
    out << a.name << (a.symbolic ? " symbolic" : " numeric")
        << (a.declared ? "" : " undeclared");
    if (a.symbolic) {
      out << " {";
      for (std::size_t i = 0; i < a.symbols.size(); ++i) {
        out << " " << a.symbols[i] << (a.enabled[i] ? "" : "-");
      }
      out << " }";
    } else {
      out << " [" << a.lower << "," << a.upper << "]";
    }
    out << " state " << a.state << " "
        << (a.symbolic ? a.symbol : std::to_string(a.number));
    if (a.hasDefault) {
      out << " weight " << a.weight << " candidates";
      for (std::size_t k = 0; k < a.candidateCount(); ++k) {
        out << " " << a.candidateText(k) << "*" << a.penalties[k];
      }
    }
    out << "\n";
  }
  for (std::size_t r = 0; r < model.rules.size(); ++r) {
    out << "r" << r << ":";
    for (const auto& p : model.rules[r]) {
      out << " " << model.attributes[p.attribute].name << "=";
      for (const auto& s : p.symbols) out << s << "|";
      for (const auto& [low, high] : p.ranges)
        out << "[" << low << "," << high << "]";
    }
    out << "\n";
  }
  return out.str();
}

struct BruteForce {
  bool found = false;
  std::int32_t cost = 0;
  std::vector<int> choice;  // per variable
  std::vector<std::string> chosen;
};

// Every assignment of the variables; the least cost, ties to the choices
// that come first variable by variable (keeping before any candidate).
BruteForce Solve(const Model& model) {
  BruteForce best;
  const std::size_t n = model.variables.size();
  std::vector<int> choice(n, -1);
  std::vector<int> perAttribute(model.attributes.size(), -1);
  while (true) {
    bool allowed = true;
    std::int32_t cost = 0;
    for (std::size_t v = 0; v < n; ++v) {
      const auto& a = model.attributes[model.variables[v]];
      perAttribute[model.variables[v]] = choice[v];
      if (choice[v] < 0) continue;
      const std::int32_t penalty =
          a.penalties[static_cast<std::size_t>(choice[v])];
      allowed = allowed && penalty != 0;
      cost += a.weight * penalty;
    }
    if (allowed && Holding(model, perAttribute).empty() &&
        (!best.found || cost < best.cost ||
         (cost == best.cost && choice < best.choice))) {
      best.found = true;
      best.cost = cost;
      best.choice = choice;
    }
    std::size_t v = 0;  // next assignment, mixed radix
    for (; v < n; ++v) {
      const auto& a = model.attributes[model.variables[v]];
      if (++choice[v] < static_cast<int>(a.candidateCount())) break;
      choice[v] = -1;
    }
    if (v == n) break;
  }
  if (best.found) {
    for (std::size_t v = 0; v < n; ++v) {
      if (best.choice[v] < 0) continue;
      const auto& a = model.attributes[model.variables[v]];
      best.chosen.push_back(
          a.name + "=" +
          a.candidateText(static_cast<std::size_t>(best.choice[v])));
    }
  }
  return best;
}

FakeSettings SettingsOf(const Model& model,
                        const std::vector<int>& choices = {}) {
  FakeSettings settings;
  for (std::size_t i = 0; i < model.attributes.size(); ++i) {
    const auto& a = model.attributes[i];
    const int choice = choices.empty() ? -1 : choices[i];
    if (choice >= 0) {
      const auto k = static_cast<std::size_t>(choice);
      if (a.symbolic) {
        settings.set(a.name, a.candidateSymbols[k]);
      } else {
        settings.set(a.name, a.candidateRanges[k].first);
      }
    } else if (a.state == 1) {
      if (a.symbolic) {
        settings.set(a.name, a.symbol);
      } else {
        settings.set(a.name, a.number);
      }
    } else if (a.state == 2) {
      settings.query(a.name);
    }
  }
  return settings;
}

// The labels a check reports; it must read no attribute twice (each has one
// kind here, so one name is one slot).
std::vector<std::string> Check(brel::IDetector& detector,
                               FakeSettings settings) {
  auto read = std::make_shared<FakeSettings>(std::move(settings));
  auto conflicts = std::make_shared<RecordingConflicts>();
  detector.check(read, conflicts);
  EXPECT_EQ(conflicts->depth(), 0u);
  for (const auto& [name, reads] : read->reads()) {
    EXPECT_EQ(reads, 1) << name;
  }
  return conflicts->labels();
}

// Declares the model's attributes and rules on `rules`, and commits.
void Declare(const Model& model, Rules& rules) {
  for (const auto& a : model.attributes) {
    if (!a.declared) continue;
    if (a.symbolic) {
      std::vector<std::string> disabled;
      for (std::size_t i = 0; i < a.symbols.size(); ++i) {
        if (!a.enabled[i]) disabled.push_back(a.symbols[i]);
      }
      rules.symbolic(a.name, a.symbols, disabled);
    } else {
      rules.numeric(a.name, a.lower, a.upper);
    }
  }
  for (std::size_t r = 0; r < model.rules.size(); ++r) {
    std::vector<Pred> predicates;
    for (const auto& p : model.rules[r]) {
      const auto& a = model.attributes[p.attribute];
      predicates.push_back(a.symbolic ? Sym(a.name, p.symbols)
                                      : Num(a.name, p.ranges));
    }
    rules.rule(Numbered("r", r), predicates);
  }
  rules.commit();
}

// The detector and the resolver of `model`'s rules against the model, on a
// catalog whose resolvers give their plain search `plainSearchNodes` nodes
// (0: the strong search from the start).
void RunModel(const Model& model, std::int64_t plainSearchNodes) {
  auto catalog =
      brel::ReferenceCatalog::Create({.plainSearchNodes = plainSearchNodes});
  Rules rules(*catalog);
  Declare(model, rules);
  auto detector = catalog->getDetector();

  const std::vector<int> asSet(model.attributes.size(), -1);
  ASSERT_EQ(Check(*detector, SettingsOf(model)), Holding(model, asSet));

  auto resolver = std::dynamic_pointer_cast<brel::ReferenceResolver>(
      detector->createResolver());
  auto set = std::make_shared<FakeResolveSet>();
  for (const std::size_t i : model.variables) {
    const auto& a = model.attributes[i];
    resolver->addDefault(rules.make(a.symbolic
                                        ? Sym(a.name, a.candidateSymbols)
                                        : Num(a.name, a.candidateRanges)));
    set->weigh(a.name, a.weight);
    for (std::size_t k = 0; k < a.candidateCount(); ++k) {
      if (a.penalties[k] == 0) {
        set->forbid(a.name, a.candidateText(k));
      } else {
        set->penalise(a.name, a.candidateText(k), a.penalties[k]);
      }
    }
  }
  const bool solved =
      resolver->resolve(std::make_shared<FakeSettings>(SettingsOf(model)), set);
  const BruteForce expected = Solve(model);

  EXPECT_FALSE(resolver->budgetExhausted());
  EXPECT_EQ(set->held(), 0u);
  ASSERT_EQ(solved, expected.found);
  if (!solved) return;
  EXPECT_EQ(set->priceOfChosen(), expected.cost);
  EXPECT_EQ(set->chosen(), expected.chosen);

  // The chosen values, set as plain values where they are, leave no
  // contradiction for the detector either.
  std::vector<int> choices(model.attributes.size(), -1);
  bool exact = true;
  for (std::size_t v = 0; v < model.variables.size(); ++v) {
    const auto& a = model.attributes[model.variables[v]];
    choices[model.variables[v]] = expected.choice[v];
    if (expected.choice[v] >= 0 && !a.symbolic) {
      const auto& range =
          a.candidateRanges[static_cast<std::size_t>(expected.choice[v])];
      exact = exact && range.first == range.second;
    }
  }
  if (exact) {
    EXPECT_EQ(Check(*detector, SettingsOf(model, choices)),
              Holding(model, choices));
  }
  EXPECT_TRUE(Holding(model, choices).empty());
}

void RunSeed(std::uint32_t seed, std::int64_t plainSearchNodes) {
  SCOPED_TRACE(Numbered("seed ", seed));
  SCOPED_TRACE(Numbered("plain search nodes ", plainSearchNodes));
  const Model model = Generate(seed);
  SCOPED_TRACE(Dump(model));
  RunModel(model, plainSearchNodes);
}

// Generate()'s attributes with hundreds of rules instead of its few, each
// testing attributes picked from those its block of 64 rules favours, so
// that an attribute's rules fill some words of contradiction bits and skip
// others, near and far apart.
Model GenerateWide(std::uint32_t seed) {
  Model model = Generate(seed);
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const int attributeCount = static_cast<int>(model.attributes.size());
  const int ruleCount = pick(100, 900);
  std::vector<int> favoured;  // of the current block
  model.rules.clear();
  for (int r = 0; r < ruleCount; ++r) {
    if (r % 64 == 0) {
      favoured.clear();
      for (int a = 0; a < attributeCount; ++a) {
        if (pick(1, 100) <= 40) favoured.push_back(a);
      }
      if (favoured.empty()) favoured.push_back(pick(0, attributeCount - 1));
    }
    std::vector<Model::Predicate> rule;
    const int count = pick(1, 3);
    for (int p = 0; p < count; ++p) {
      Model::Predicate predicate;
      predicate.attribute =
          static_cast<std::size_t>(favoured[static_cast<std::size_t>(
              pick(0, static_cast<int>(favoured.size()) - 1))]);
      if (model.attributes[predicate.attribute].symbolic) {
        for (int k = 0; k < 4; ++k) {
          if (pick(1, 100) <= 60) predicate.symbols.push_back(Numbered("S", k));
        }
      } else {
        const int low = pick(-1, 8);
        predicate.ranges.push_back({low, low + pick(0, 5)});
      }
      rule.push_back(std::move(predicate));
    }
    model.rules.push_back(std::move(rule));
  }
  return model;
}

// A value near one of the numeric predicates' bounds of attribute `a`, where
// the classes of its values change: a bound, or one past it.
std::int32_t NearABound(const Model& model, std::size_t a,
                        const std::function<int(int, int)>& pick) {
  std::vector<std::int32_t> bounds;
  for (const auto& rule : model.rules) {
    for (const auto& p : rule) {
      if (p.attribute != a) {
        continue;
      }
      for (const auto& [low, high] : p.ranges) {
        bounds.push_back(low);
        bounds.push_back(high);
      }
    }
  }
  if (bounds.empty()) {
    return pick(-1, 9);
  }
  return bounds[static_cast<std::size_t>(
             pick(0, static_cast<int>(bounds.size()) - 1))] +
         pick(-1, 1);
}

// Generate()'s attributes with thousands of rules that are mostly numeric,
// over ranges with so many distinct bounds that a numeric attribute's value
// falls into thousands of classes, some beyond what a slot keeps as whole
// rows; a few defaults with few candidates keep brute force quick.
Model GenerateManyBounds(std::uint32_t seed) {
  Model model = Generate(seed);
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  model.attributes[0].symbolic = false;  // at least one numeric attribute
  model.attributes[0].candidateSymbols.clear();
  model.attributes[0].hasDefault = false;
  std::vector<std::size_t> numeric;
  for (std::size_t a = 0; a < model.attributes.size(); ++a) {
    auto& attribute = model.attributes[a];
    if (!attribute.symbolic) {
      numeric.push_back(a);
      attribute.lower = pick(-10, 100);
      attribute.upper = attribute.lower + pick(-1, 3000);
    }
    attribute.hasDefault = false;
    attribute.candidateSymbols.clear();
    attribute.candidateRanges.clear();
    attribute.penalties.clear();
  }
  const int ruleCount = pick(1500, 2600);
  model.rules.clear();
  for (int r = 0; r < ruleCount; ++r) {
    std::vector<Model::Predicate> rule;
    const int count = pick(1, 3);
    for (int p = 0; p < count; ++p) {
      Model::Predicate predicate;
      const bool onNumeric = pick(1, 100) <= 75;
      predicate.attribute =
          onNumeric ? numeric[static_cast<std::size_t>(
                          pick(0, static_cast<int>(numeric.size()) - 1))]
                    : static_cast<std::size_t>(pick(
                          0, static_cast<int>(model.attributes.size()) - 1));
      if (model.attributes[predicate.attribute].symbolic) {
        for (int k = 0; k < 4; ++k) {
          if (pick(1, 100) <= 50) {
            predicate.symbols.push_back(Numbered("S", k));
          }
        }
      } else {
        const int ranges = pick(1, 100) <= 20 ? 2 : 1;
        for (int i = 0; i < ranges; ++i) {
          const int low = pick(-20, 3000);
          predicate.ranges.push_back({low, low + pick(-1, 60)});
        }
      }
      rule.push_back(std::move(predicate));
    }
    model.rules.push_back(std::move(rule));
  }
  // Settings near bounds, and defaults on two attributes: numeric ones get
  // one-value and wider candidates around bounds.
  for (std::size_t a = 0; a < model.attributes.size(); ++a) {
    auto& attribute = model.attributes[a];
    if (!attribute.symbolic) {
      attribute.number = NearABound(model, a, pick);
    }
  }
  for (std::size_t v = 0; v < 2 && v < model.attributes.size(); ++v) {
    auto& attribute = model.attributes[v];
    attribute.hasDefault = true;
    attribute.weight = pick(1, 4);
    for (int k = 0; k < 3; ++k) {
      if (attribute.symbolic) {
        const std::string symbol = Numbered("S", k);
        attribute.candidateSymbols.push_back(symbol);
      } else {
        const std::int32_t low = NearABound(model, v, pick);
        attribute.candidateRanges.push_back(
            {low, k == 2 ? low + pick(1, 40) : low});
      }
      attribute.penalties.push_back(pick(1, 3));
    }
    model.variables.push_back(v);
  }
  return model;
}

using Pick = std::function<int(int, int)>;

// Detection of `model`'s rules on a new catalog against the model, over
// `rounds` settings: the model's own, then each made by `next` from the
// one before with numbers drawn from `seed`.
void DetectOverRounds(Model& model, std::uint32_t seed, int rounds,
                      const std::function<void(Model&, const Pick&)>& next) {
  auto catalog = brel::ReferenceCatalog::Create();
  Rules rules(*catalog);
  Declare(model, rules);
  auto detector = catalog->getDetector();
  std::mt19937 random(seed);
  const Pick pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const std::vector<int> asSet(model.attributes.size(), -1);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(Numbered("settings ", round));
    EXPECT_EQ(Check(*detector, SettingsOf(model)), Holding(model, asSet));
    next(model, pick);
  }
}

// Detection and resolution over numeric attributes with thousands of
// classes, against the model, for several settings per rule set.
TEST(DifferentialTest, ModelMatchesOverManyDistinctBounds) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(Numbered("seed ", seed));
    Model model = GenerateManyBounds(seed);
    RunModel(model, brel::kDefaultPlainSearchNodes);
    RunModel(model, 0);
    DetectOverRounds(model, seed, 12, [](Model& m, const Pick& pick) {
      for (std::size_t a = 0; a < m.attributes.size(); ++a) {
        auto& attribute = m.attributes[a];
        const int state = pick(1, 100);
        attribute.state = state <= 80 ? 1 : state <= 90 ? 2 : 0;
        attribute.symbol = Numbered("S", pick(0, 3));
        attribute.number = NearABound(m, a, pick);
      }
    });
    if (::testing::Test::HasFailure()) {
      break;  // one seed's story at a time
    }
  }
}

// Detection over many words of contradiction bits, each attribute's rules
// scattered over them, against the model, for several settings per rule set.
TEST(DifferentialTest, DetectionMatchesTheModelOnWideRuleSets) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(Numbered("seed ", seed));
    Model model = GenerateWide(seed);
    DetectOverRounds(model, seed, 8, [](Model& m, const Pick& pick) {
      for (auto& a : m.attributes) {
        const int state = pick(1, 100);
        a.state = state <= 70 ? 1 : state <= 85 ? 2 : 0;
        a.symbol = Numbered("S", pick(0, 3));
        a.number = pick(-1, 9);
      }
    });
    if (::testing::Test::HasFailure()) {
      break;  // one seed's story at a time
    }
  }
}

// Both searches of the resolver: the plain one, which nearly every small
// problem ends in, and the strong one, from the start.
constexpr std::int64_t kPlainSearchNodes[] = {brel::kDefaultPlainSearchNodes,
                                              0};

TEST(DifferentialTest, RegressionSeeds) {
  for (const std::int64_t plain : kPlainSearchNodes) {
    for (const std::uint32_t seed : kRegressionSeeds) {
      RunSeed(seed, plain);
    }
  }
}

TEST(DifferentialTest, ResolverMatchesBruteForce) {
  int seeds = kSeeds;
  if (const char* env = std::getenv("BREL_CATALOG_SEEDS"))
    seeds = std::atoi(env);
  for (const std::int64_t plain : kPlainSearchNodes) {
    for (int seed = 1; seed <= seeds; ++seed) {
      RunSeed(static_cast<std::uint32_t>(seed), plain);
      if (::testing::Test::HasFailure()) {
        return;  // one seed's story at a time
      }
    }
  }
}

}  // namespace
}  // namespace kelv::testing
