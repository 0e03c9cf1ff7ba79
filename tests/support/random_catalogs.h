// Random resolution problems for the reference catalog, from a few attributes
// and rules to hundreds of attributes and thousands of rules: the attributes,
// the rules, the settings, every attribute's default and the price of each
// candidate, with a plain model of what holds, so that an independent solver
// and the catalog's resolver can be given the same problem and compared.
//
// Generate() is deterministic in its seed. A problem means the same as long as
// Generate() stays as it is: a seed that showed a fault names its problem only
// for this version of the generator.

#ifndef TESTS_SUPPORT_RANDOM_CATALOGS_H_
#define TESTS_SUPPORT_RANDOM_CATALOGS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalog_doubles.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"

namespace kelv::testing::random_catalogs {

namespace brel = ::kelv::iface::brel;

struct Range {
  std::int32_t lower;
  std::int32_t upper;
  bool operator==(const Range&) const = default;
};

// The shape of a problem: how many attributes and rules, and how many of the
// attributes get a default. The rest follows from the seed.
struct Shape {
  int attributes = 8;
  int rules = 12;
  int defaultPercent = 100;  // of the attributes
};

// One problem. Attributes are "a<i>"; symbols "S<j>".
struct Problem {
  struct Attribute {
    std::string name;
    bool symbolic = true;
    std::vector<std::string> symbols;  // declared, in order
    std::vector<bool> enabled;
    std::int32_t lower = 0;  // numeric bounds
    std::int32_t upper = 0;
    // The settings: 0 no value, 1 a value, 2 queried.
    std::int32_t state = 0;
    std::string symbol;
    std::int32_t number = 0;
    // The default, in order: symbols or ranges, no repeats. Empty: none.
    std::vector<std::string> candidateSymbols;
    std::vector<Range> candidateRanges;
    // Per candidate: what it costs; 0 means not allowed.
    std::vector<std::int32_t> prices;

    std::size_t candidateCount() const {
      return symbolic ? candidateSymbols.size() : candidateRanges.size();
    }
  };
  struct Predicate {
    std::size_t attribute;
    std::vector<std::string> symbols;
    std::vector<Range> ranges;
  };

  std::vector<Attribute> attributes;
  std::vector<std::vector<Predicate>> rules;
  std::vector<std::size_t> variables;  // attributes with a default, in order

  // Whether `p` holds with its attribute at candidate `choice` (-1: as the
  // settings have it). A range candidate is an open value within the range.
  bool holds(const Predicate& p, int choice) const {
    const Attribute& a = attributes[p.attribute];
    auto meets = [&](std::int32_t lower, std::int32_t upper) {
      return std::any_of(p.ranges.begin(), p.ranges.end(), [&](Range r) {
        return r.lower <= r.upper && lower <= upper &&
               std::max(r.lower, lower) <= std::min(r.upper, upper);
      });
    };
    auto allows = [&](const std::string& s) {
      return std::find(p.symbols.begin(), p.symbols.end(), s) !=
             p.symbols.end();
    };
    if (choice >= 0) {
      const auto k = static_cast<std::size_t>(choice);
      if (a.symbolic) {
        return allows(a.candidateSymbols[k]);
      }
      return meets(a.candidateRanges[k].lower, a.candidateRanges[k].upper);
    }
    switch (a.state) {
      case 1:
        return a.symbolic ? allows(a.symbol) : meets(a.number, a.number);
      case 2:
        if (!a.symbolic) {
          return meets(a.lower, a.upper);
        }
        for (std::size_t i = 0; i < a.symbols.size(); ++i) {
          if (a.enabled[i] && allows(a.symbols[i])) {
            return true;
          }
        }
        return false;
      default:
        return false;
    }
  }

  // The rules that hold with each attribute at `choices` (one per attribute,
  // -1 as set), in order.
  std::vector<std::size_t> holding(const std::vector<int>& choices) const {
    std::vector<std::size_t> found;
    for (std::size_t r = 0; r < rules.size(); ++r) {
      const bool all = std::all_of(
          rules[r].begin(), rules[r].end(),
          [&](const Predicate& p) { return holds(p, choices[p.attribute]); });
      if (all && !rules[r].empty()) {
        found.push_back(r);
      }
    }
    return found;
  }

  // The price of `choices` (one per attribute), or -1 when one of them is
  // not allowed.
  std::int64_t price(const std::vector<int>& choices) const {
    std::int64_t total = 0;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      if (choices[i] < 0) {
        continue;
      }
      const std::int32_t p =
          attributes[i].prices[static_cast<std::size_t>(choices[i])];
      if (p == 0) {
        return -1;
      }
      total += p;
    }
    return total;
  }
};

inline std::string Name(const char* prefix, std::size_t i) {
  std::string text(prefix);
  text.append(std::to_string(i));
  return text;
}

// A problem of `shape` from `seed`. Most attributes are symbolic with three to
// six symbols (a few disabled), the others numeric from 0 to 99; most are
// set, some queried, a few without value. A rule tests two to five
// attributes, each predicate allowing about a quarter of the values, so that
// a deliver set meets a few percent of the rules; a default offers one to
// three values, a numeric one sometimes a range; prices run from 1 to 300,
// and a few candidates are not allowed.
inline Problem Generate(const Shape& shape, std::uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto chance = [&](int percent) { return pick(1, 100) <= percent; };

  Problem problem;
  for (int i = 0; i < shape.attributes; ++i) {
    Problem::Attribute a;
    a.name = Name("a", static_cast<std::size_t>(i));
    a.symbolic = chance(80);
    if (a.symbolic) {
      const int count = pick(3, 6);
      for (int s = 0; s < count; ++s) {
        a.symbols.push_back(Name("S", static_cast<std::size_t>(s)));
        a.enabled.push_back(!chance(8));
      }
    } else {
      a.lower = 0;
      a.upper = 99;
    }
    const int state = pick(1, 100);
    a.state = state <= 85 ? 1 : state <= 95 ? 2 : 0;
    if (a.symbolic) {
      a.symbol = a.symbols[static_cast<std::size_t>(
          pick(0, static_cast<int>(a.symbols.size()) - 1))];
    } else {
      a.number = pick(0, 99);
    }
    if (chance(shape.defaultPercent)) {
      const int count = pick(1, 3);
      for (int k = 0; k < count; ++k) {
        if (a.symbolic) {
          const std::string s = a.symbols[static_cast<std::size_t>(
              pick(0, static_cast<int>(a.symbols.size()) - 1))];
          if (std::find(a.candidateSymbols.begin(), a.candidateSymbols.end(),
                        s) == a.candidateSymbols.end()) {
            a.candidateSymbols.push_back(s);
          }
        } else {
          const int low = pick(0, 99);
          const Range r{low,
                        chance(20) ? std::min(99, low + pick(1, 20)) : low};
          if (std::find(a.candidateRanges.begin(), a.candidateRanges.end(),
                        r) == a.candidateRanges.end()) {
            a.candidateRanges.push_back(r);
          }
        }
      }
      for (std::size_t k = 0; k < a.candidateCount(); ++k) {
        a.prices.push_back(chance(4) ? 0 : pick(1, 300));
      }
    }
    problem.attributes.push_back(std::move(a));
  }

  // More rules per attribute, more predicates per rule, so that about the
  // same share of the rules holds: 2 or 3 predicates at one or two rules per
  // attribute, 3 or 4 at 300 rules over 40 attributes, 4 or 5 at 4096 over
  // 176.
  int fewest = 2;
  for (int density = 4 * shape.rules / std::max(1, shape.attributes);
       density >= 16 && fewest < 6; density /= 4) {
    ++fewest;
  }
  std::vector<std::size_t> order(problem.attributes.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
  }
  for (int r = 0; r < shape.rules; ++r) {
    std::vector<Problem::Predicate> rule;
    const int count =
        std::min(static_cast<int>(order.size()), pick(fewest, fewest + 1));
    // `count` distinct attributes: a partial shuffle.
    for (int p = 0; p < count; ++p) {
      const auto j =
          static_cast<std::size_t>(pick(p, static_cast<int>(order.size()) - 1));
      std::swap(order[static_cast<std::size_t>(p)], order[j]);
      Problem::Predicate predicate;
      predicate.attribute = order[static_cast<std::size_t>(p)];
      const Problem::Attribute& a = problem.attributes[predicate.attribute];
      if (a.symbolic) {
        for (const std::string& s : a.symbols) {
          if (chance(25)) {
            predicate.symbols.push_back(s);
          }
        }
        if (predicate.symbols.empty()) {
          predicate.symbols.push_back(a.symbols[static_cast<std::size_t>(
              pick(0, static_cast<int>(a.symbols.size()) - 1))]);
        }
      } else {
        const int low = pick(0, 70);
        predicate.ranges.push_back({low, low + pick(5, 35)});
      }
      rule.push_back(std::move(predicate));
    }
    problem.rules.push_back(std::move(rule));
  }
  for (std::size_t i = 0; i < problem.attributes.size(); ++i) {
    if (problem.attributes[i].candidateCount() > 0) {
      problem.variables.push_back(i);
    }
  }
  return problem;
}

// Declares the problem's attributes and rules on `builder` and commits.
inline void Declare(const Problem& problem, brel::ICatalogBuilder& builder) {
  std::vector<std::shared_ptr<brel::ISymbolicAttribute>> symbolic(
      problem.attributes.size());
  std::vector<std::shared_ptr<brel::INumericAttribute>> numeric(
      problem.attributes.size());
  for (std::size_t i = 0; i < problem.attributes.size(); ++i) {
    const Problem::Attribute& a = problem.attributes[i];
    if (a.symbolic) {
      symbolic[i] = builder.addSymbolicAttribute(a.name);
      for (const std::string& s : a.symbols) {
        symbolic[i]->addSymbol(s);
      }
      for (std::size_t s = 0; s < a.symbols.size(); ++s) {
        if (!a.enabled[s]) {
          symbolic[i]->setSymbolEnabled(a.symbols[s], false);
        }
      }
    } else {
      numeric[i] = builder.addNumericAttribute(a.name);
      numeric[i]->setLowerBound(a.lower);
      numeric[i]->setUpperBound(a.upper);
    }
  }
  for (std::size_t r = 0; r < problem.rules.size(); ++r) {
    builder.beginContradiction();
    for (const Problem::Predicate& p : problem.rules[r]) {
      if (problem.attributes[p.attribute].symbolic) {
        auto predicate = symbolic[p.attribute]->createPredicate(0);
        for (const std::string& s : p.symbols) {
          predicate->addSymbol(s);
        }
        builder.appendPredicate(predicate);
      } else {
        auto predicate = numeric[p.attribute]->createPredicate(0);
        for (const Range& range : p.ranges) {
          predicate->addRange(range.lower, range.upper);
        }
        builder.appendPredicate(predicate);
      }
    }
    builder.endContradiction(1, Name("r", r), "");
  }
  builder.commit();
}

// The defaults of the problem's variables, in order, made by `detector`'s
// attributes.
inline std::vector<std::shared_ptr<brel::IPredicate>> Defaults(
    const Problem& problem, brel::IDetector& detector) {
  std::vector<std::shared_ptr<brel::IPredicate>> defaults;
  for (const std::size_t i : problem.variables) {
    const Problem::Attribute& a = problem.attributes[i];
    auto attribute = detector.getAttribute(a.name);
    if (a.symbolic) {
      auto predicate = attribute->asSymbolic()->createPredicate(0);
      for (const std::string& s : a.candidateSymbols) {
        predicate->addSymbol(s);
      }
      defaults.push_back(predicate);
    } else {
      auto predicate = attribute->asNumeric()->createPredicate(0);
      for (const Range& r : a.candidateRanges) {
        predicate->addRange(r.lower, r.upper);
      }
      defaults.push_back(predicate);
    }
  }
  return defaults;
}

// The problem's settings, or with each attribute at `choices` where that is
// a single value (one per attribute; -1 as set).
class ProblemSettings final : public TableSettings {
 public:
  explicit ProblemSettings(const Problem& problem,
                           const std::vector<int>& choices = {}) {
    for (std::size_t i = 0; i < problem.attributes.size(); ++i) {
      const Problem::Attribute& a = problem.attributes[i];
      const int choice = choices.empty() ? -1 : choices[i];
      if (choice < 0) {
        answer(a.name, a.state, a.symbol, a.number);
        continue;
      }
      const auto k = static_cast<std::size_t>(choice);
      answer(a.name, 1, a.symbolic ? a.candidateSymbols[k] : a.symbol,
             a.symbolic ? a.number : a.candidateRanges[k].lower);
    }
  }
};

// Prices the resolver's candidates with the problem's prices, kept as a
// running total, and records the chosen ones in finished mode. A candidate is
// found by its attribute and value the first time it is seen, by its address
// after that. Thread-compatible.
class PricedResolveSet final : public brel::IResolveSet {
 public:
  explicit PricedResolveSet(const Problem& problem) : problem_(problem) {
    for (std::size_t i = 0; i < problem.attributes.size(); ++i) {
      byName_.emplace(problem.attributes[i].name, i);
    }
  }

  void addPredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    const Entry entry = find(*predicate);
    if (finished_) {
      chosen_.push_back(entry);
      return;
    }
    ++held_;
    if (entry.price == 0) {
      ++forbidden_;
    } else {
      total_ += entry.price;
    }
  }
  void removePredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    const Entry entry = find(*predicate);
    --held_;
    if (entry.price == 0) {
      --forbidden_;
    } else {
      total_ -= entry.price;
    }
  }
  bool getWeight(std::int32_t& weight) override {
    ++weighings_;
    if (forbidden_ > 0) {
      return false;
    }
    weight = static_cast<std::int32_t>(total_);
    return true;
  }
  void setFinished(bool finished) override {
    finished_ = finished;
    total_ = 0;
    forbidden_ = 0;
  }
  // Ready for another resolution; what it learnt of the candidates stays.
  void reset() {
    setFinished(false);
    chosen_.clear();
    held_ = 0;
    weighings_ = 0;
  }

  // The chosen candidates as choices, one per attribute (-1: kept); an
  // unknown or repeated one makes `valid` false.
  std::vector<int> choices(bool& valid) const {
    std::vector<int> result(problem_.attributes.size(), -1);
    valid = true;
    for (const Entry& entry : chosen_) {
      if (entry.attribute == kUnknown || result[entry.attribute] >= 0) {
        valid = false;
        continue;
      }
      result[entry.attribute] = static_cast<int>(entry.candidate);
    }
    return result;
  }
  std::size_t chosenCount() const { return chosen_.size(); }
  int held() const { return held_; }
  long long weighings() const { return weighings_; }

 private:
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  struct Entry {
    std::size_t attribute = kUnknown;
    std::size_t candidate = 0;
    std::int32_t price = 0;
  };

  Entry find(brel::IPredicate& predicate) {
    const auto known = seen_.find(&predicate);
    if (known != seen_.end()) {
      return known->second;
    }
    Entry entry;
    const auto named = byName_.find(predicate.getAttributeName());
    if (named != byName_.end()) {
      const Problem::Attribute& a = problem_.attributes[named->second];
      if (auto symbolic = predicate.asSymbolic()) {
        const std::string* symbol = nullptr;
        if (symbolic->getFirst(symbol)) {
          for (std::size_t k = 0; k < a.candidateSymbols.size(); ++k) {
            if (a.candidateSymbols[k] == *symbol) {
              entry = {named->second, k, 0};
            }
          }
        }
      } else if (auto numeric = predicate.asNumeric()) {
        Range range{1, 0};
        if (numeric->getRangeCount() > 0) {
          numeric->getRange(0, range.lower, range.upper);
        }
        for (std::size_t k = 0; k < a.candidateRanges.size(); ++k) {
          if (a.candidateRanges[k] == range) {
            entry = {named->second, k, 0};
          }
        }
      }
      if (entry.attribute != kUnknown) {
        entry.price = a.prices[entry.candidate];
      }
    }
    seen_.emplace(&predicate, entry);
    return entry;
  }

  const Problem& problem_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::unordered_map<const brel::IPredicate*, Entry> seen_;
  std::vector<Entry> chosen_;
  std::int64_t total_ = 0;
  int forbidden_ = 0;
  int held_ = 0;
  long long weighings_ = 0;
  bool finished_ = false;
};

}  // namespace kelv::testing::random_catalogs

#endif  // TESTS_SUPPORT_RANDOM_CATALOGS_H_
