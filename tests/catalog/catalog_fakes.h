// Small fakes of the catalog's callbacks and a shorthand for declaring rule
// sets, for the reference catalog's own tests.

#ifndef TESTS_CATALOG_CATALOG_FAKES_H_
#define TESTS_CATALOG_CATALOG_FAKES_H_

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalog_doubles.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/catalog.h"
#include "iface/brel/reference/content.h"

namespace kelv::testing {

namespace brel = ::kelv::iface::brel;

// `prefix` followed by `i`. Appended rather than concatenated: g++ 12 at -O3
// warns falsely (-Wrestrict) on a literal plus a std::string.
inline std::string Numbered(const char* prefix, long long i) {
  std::string text(prefix);
  text.append(std::to_string(i));
  return text;
}

// "[1,5]"
inline std::string RangeText(std::int32_t lower, std::int32_t upper) {
  std::string text = Numbered("[", lower);
  text.append(",").append(std::to_string(upper)).append("]");
  return text;
}

// Settings from a table: each attribute set to a symbol or a number, or
// queried; everything else has no value. Counts the reads per attribute.
class FakeSettings final : public brel::ISettings {
 public:
  FakeSettings& set(const std::string& name, std::string symbol) {
    entries_[name] = {1, std::move(symbol), 0};
    return *this;
  }
  FakeSettings& set(const std::string& name, std::int32_t number) {
    entries_[name] = {1, "", number};
    return *this;
  }
  FakeSettings& query(const std::string& name) {
    entries_[name] = {2, "", 0};
    return *this;
  }
  // Answers `state` for `name`, as a broken settings view might.
  FakeSettings& answer(const std::string& name, std::int32_t state) {
    entries_[name] = {state, "", 0};
    return *this;
  }

  std::int32_t getSymbolicValue(const std::string& name,
                                const std::string*& symbol) override {
    ++reads_[name];
    const auto it = entries_.find(name);
    if (it == entries_.end()) return 0;
    if (it->second.state == 1) symbol = &it->second.symbol;
    return it->second.state;
  }
  std::int32_t getNumericValue(const std::string& name,
                               std::int32_t& value) override {
    ++reads_[name];
    const auto it = entries_.find(name);
    if (it == entries_.end()) return 0;
    if (it->second.state == 1) value = it->second.number;
    return it->second.state;
  }

  const std::map<std::string, int>& reads() const { return reads_; }

 private:
  struct Entry {
    std::int32_t state;
    std::string symbol;  // stable: map nodes do not move
    std::int32_t number;
  };
  std::map<std::string, Entry> entries_;
  std::map<std::string, int> reads_;
};

// Records each reported contradiction with the predicates on the stack at
// the moment of the report, and checks the stack's balance.
class RecordingConflicts final : public brel::IConflictBuilder {
 public:
  struct Report {
    std::int32_t type;
    std::string label;
    std::string description;
    std::vector<std::string> stack;  // Describe() of each, bottom first
  };

  void pushPredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    stack_.push_back(std::move(predicate));
  }
  void setContradiction(std::int32_t type, const std::string& label,
                        const std::string& description) override {
    Report report{type, label, description, {}};
    for (const auto& predicate : stack_) {
      report.stack.push_back(Describe(*predicate));
    }
    reports_.push_back(std::move(report));
  }
  void popPredicates(std::int32_t count) override {
    if (count < 0 || static_cast<std::size_t>(count) > stack_.size()) {
      ++badPops_;
      stack_.clear();
      return;
    }
    stack_.resize(stack_.size() - static_cast<std::size_t>(count));
  }

  const std::vector<Report>& reports() const { return reports_; }
  std::vector<std::string> labels() const {
    std::vector<std::string> labels;
    for (const Report& report : reports_) labels.push_back(report.label);
    return labels;
  }
  std::size_t depth() const { return stack_.size(); }
  int badPops() const { return badPops_; }

 private:
  std::vector<std::shared_ptr<brel::IPredicate>> stack_;
  std::vector<Report> reports_;
  int badPops_ = 0;
};

// Prices predicates as the module's resolve set does: each held predicate
// costs its attribute's weight times the penalty of its value (1 unless
// set); a value marked not allowed makes getWeight() answer false. Values
// are Describe() texts without the name: "A" or "[1,5]". In finished mode it
// records the added predicates instead. Counts the calls and notes any
// removal of a predicate it does not hold.
class FakeResolveSet final : public brel::IResolveSet {
 public:
  FakeResolveSet& weigh(const std::string& name, std::int32_t weight) {
    weights_[name] = weight;
    return *this;
  }
  FakeResolveSet& penalise(const std::string& name, const std::string& value,
                           std::int32_t penalty) {
    penalties_[{name, value}] = penalty;
    return *this;
  }
  FakeResolveSet& forbid(const std::string& name, const std::string& value) {
    penalties_[{name, value}] = kForbidden;
    return *this;
  }
  // Held together, a predicate of `first` and one of `second` cost only the
  // dearer of the two, as the module prices a media width and height change
  // as one change of the media size.
  FakeResolveSet& priceAsOne(const std::string& first,
                             const std::string& second) {
    pricedAsOne_.emplace_back(first, second);
    return *this;
  }
  // `first`=`firstValue` beside `second`=`secondValue` is not allowed, as
  // the module refuses a media width change beside a kept height.
  FakeResolveSet& forbidTogether(const std::string& first,
                                 const std::string& firstValue,
                                 const std::string& second,
                                 const std::string& secondValue) {
    forbiddenTogether_.push_back({{first, firstValue}, {second, secondValue}});
    return *this;
  }

  void addPredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    ++adds_;
    if (finished_) {
      chosen_.push_back(Describe(*predicate));
    } else {
      held_.push_back(std::move(predicate));
    }
  }
  void removePredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    for (auto it = held_.begin(); it != held_.end(); ++it) {
      if (*it == predicate) {
        held_.erase(it);
        return;
      }
    }
    ++strayRemovals_;
  }
  bool getWeight(std::int32_t& weight) override {
    ++weighings_;
    std::vector<std::string> texts;
    for (const auto& predicate : held_) texts.push_back(Describe(*predicate));
    return price(texts, weight);
  }
  void setFinished(bool finished) override {
    finished_ = finished;
    ++finishes_;
  }

  // The cost the search would have seen for the chosen predicates.
  std::int32_t priceOfChosen() const {
    std::int32_t total = 0;
    price(chosen_, total);
    return total;
  }

  bool finished() const { return finished_; }
  const std::vector<std::string>& chosen() const { return chosen_; }
  std::size_t held() const { return held_.size(); }
  int adds() const { return adds_; }
  int weighings() const { return weighings_; }
  int finishes() const { return finishes_; }
  int strayRemovals() const { return strayRemovals_; }

 private:
  using Value = std::pair<std::string, std::string>;  // name, value

  // The cost of predicates described by `texts`, or false when they are
  // not allowed.
  bool price(const std::vector<std::string>& texts,
             std::int32_t& weight) const {
    std::map<std::string, std::pair<std::string, std::int32_t>> held;
    std::int32_t total = 0;
    for (const std::string& text : texts) {
      const auto equals = text.find('=');
      const std::string name = text.substr(0, equals);
      const std::string value = text.substr(equals + 1);
      const auto penalty = penalties_.find({name, value});
      if (penalty != penalties_.end() && penalty->second == kForbidden) {
        return false;
      }
      const auto found = weights_.find(name);
      const std::int32_t cost =
          (found == weights_.end() ? 1 : found->second) *
          (penalty == penalties_.end() ? 1 : penalty->second);
      held[name] = {value, cost};
      total += cost;
    }
    for (const auto& [first, second] : forbiddenTogether_) {
      const auto x = held.find(first.first);
      const auto y = held.find(second.first);
      if (x != held.end() && y != held.end() &&
          x->second.first == first.second && y->second.first == second.second) {
        return false;
      }
    }
    for (const auto& [first, second] : pricedAsOne_) {
      const auto x = held.find(first);
      const auto y = held.find(second);
      if (x != held.end() && y != held.end()) {
        total -= std::min(x->second.second, y->second.second);
      }
    }
    weight = total;
    return true;
  }

  static constexpr std::int32_t kForbidden = -1;
  std::map<std::string, std::int32_t> weights_;
  std::map<std::pair<std::string, std::string>, std::int32_t> penalties_;
  std::vector<std::pair<std::string, std::string>> pricedAsOne_;
  std::vector<std::pair<Value, Value>> forbiddenTogether_;
  std::vector<std::shared_ptr<brel::IPredicate>> held_;
  std::vector<std::string> chosen_;
  bool finished_ = false;
  int adds_ = 0;
  int weighings_ = 0;
  int finishes_ = 0;
  int strayRemovals_ = 0;
};

// A predicate to declare: symbols or ranges of one attribute.
struct Pred {
  std::string name;
  bool symbolic = true;
  std::vector<std::string> symbols;
  std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
};
inline Pred Sym(std::string name, std::vector<std::string> symbols) {
  return {std::move(name), true, std::move(symbols), {}};
}
inline Pred Num(std::string name,
                std::vector<std::pair<std::int32_t, std::int32_t>> ranges) {
  return {std::move(name), false, {}, std::move(ranges)};
}

// One configuration pass, declared in a few lines:
//
//   Rules(catalog).symbolic("a", {"X", "Y"}).numeric("n", 0, 10)
//       .rule("a-and-n", {Sym("a", {"X"}), Num("n", {{0, 5}})})
//       .commit();
//
// Predicates are made by the declared attribute of their kind; on a name not
// declared in that kind they are made directly.
class Rules {
 public:
  explicit Rules(brel::ICatalog& catalog) : builder_(catalog.getBuilder()) {}

  Rules& symbolic(const std::string& name,
                  const std::vector<std::string>& symbols,
                  const std::vector<std::string>& disabled = {}) {
    auto attribute = builder_->addSymbolicAttribute(name);
    for (const auto& symbol : symbols) attribute->addSymbol(symbol);
    for (const auto& symbol : disabled) {
      attribute->setSymbolEnabled(symbol, false);
    }
    symbolic_[name] = attribute;
    return *this;
  }
  Rules& numeric(const std::string& name, std::int32_t lower,
                 std::int32_t upper) {
    auto attribute = builder_->addNumericAttribute(name);
    attribute->setLowerBound(lower);
    attribute->setUpperBound(upper);
    numeric_[name] = attribute;
    return *this;
  }
  Rules& rule(const std::string& label, const std::vector<Pred>& predicates,
              std::int32_t type = 1, const std::string& description = "") {
    builder_->beginContradiction();
    for (const Pred& pred : predicates) builder_->appendPredicate(make(pred));
    builder_->endContradiction(type, label, description);
    return *this;
  }
  void commit() { builder_->commit(); }

  std::shared_ptr<brel::IPredicate> make(const Pred& pred) {
    if (pred.symbolic) {
      const auto it = symbolic_.find(pred.name);
      std::shared_ptr<brel::ISymbolicPredicate> predicate =
          it != symbolic_.end() ? it->second->createPredicate(0) : nullptr;
      if (!predicate) {
        predicate = std::make_shared<brel::ReferenceSymbolicPredicate>(
            pred.name, std::vector<std::string>{}, false);
      }
      for (const auto& symbol : pred.symbols) predicate->addSymbol(symbol);
      return predicate;
    }
    const auto it = numeric_.find(pred.name);
    std::shared_ptr<brel::INumericPredicate> predicate =
        it != numeric_.end() ? it->second->createPredicate(0) : nullptr;
    if (!predicate) {
      predicate = std::make_shared<brel::ReferenceNumericPredicate>(
          pred.name, std::vector<brel::ReferenceNumericPredicate::Range>{},
          false);
    }
    for (const auto& [lower, upper] : pred.ranges) {
      predicate->addRange(lower, upper);
    }
    return predicate;
  }

  brel::ICatalogBuilder& builder() { return *builder_; }

 private:
  std::shared_ptr<brel::ICatalogBuilder> builder_;
  std::map<std::string, std::shared_ptr<brel::ISymbolicAttribute>> symbolic_;
  std::map<std::string, std::shared_ptr<brel::INumericAttribute>> numeric_;
};

}  // namespace kelv::testing

#endif  // TESTS_CATALOG_CATALOG_FAKES_H_
