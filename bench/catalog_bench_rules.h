// A generated rule set for the reference catalog's benchmarks: 40 attributes
// (30 symbolic with 6 symbols, 10 numeric from 0 to 999) and any number of
// contradictions of 3 or 4 predicates, each allowing one symbol or a tenth
// of the numbers, so that a deliver set meets about one contradiction in 400;
// plus the trivial callbacks a benchmark needs.

#ifndef BENCH_CATALOG_BENCH_RULES_H_
#define BENCH_CATALOG_BENCH_RULES_H_

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference_catalog.h"

namespace kelv::bench {

namespace brel = ::kelv::iface::brel;

inline constexpr int kAttributes = 40;
inline constexpr int kSymbolic = 30;
inline constexpr int kSymbols = 6;

// Appended rather than concatenated: g++ 12 at -O3 warns falsely (-Wrestrict)
// on a literal plus a std::string.
inline std::string Numbered(const char* prefix, int i) {
  std::string name(prefix);
  name.append(std::to_string(i));
  return name;
}
inline std::string AttributeName(int i) { return Numbered("attr", i); }
inline std::string SymbolName(int s) { return Numbered("V", s); }

// Answers every attribute from a table found by name: the least any
// settings view must do.
class TrivialSettings final : public brel::ISettings {
 public:
  void set(const std::string& name, std::string symbol) {
    answers_[name] = {1, std::move(symbol), 0};
  }
  void set(const std::string& name, std::int32_t number) {
    answers_[name] = {1, "", number};
  }
  void query(const std::string& name) { answers_[name] = {2, "", 0}; }

  std::int32_t getSymbolicValue(const std::string& name,
                                const std::string*& symbol) override {
    const auto it = answers_.find(name);
    if (it == answers_.end()) return 0;
    if (it->second.state == 1) symbol = &it->second.symbol;
    return it->second.state;
  }
  std::int32_t getNumericValue(const std::string& name,
                               std::int32_t& value) override {
    const auto it = answers_.find(name);
    if (it == answers_.end()) return 0;
    if (it->second.state == 1) value = it->second.number;
    return it->second.state;
  }

 private:
  struct Answer {
    std::int32_t state;
    std::string symbol;
    std::int32_t number;
  };
  std::unordered_map<std::string, Answer> answers_;
};

// Counts the reports.
class CountingConflicts final : public brel::IConflictBuilder {
 public:
  void pushPredicate(std::shared_ptr<brel::IPredicate>) override {}
  void setContradiction(std::int32_t, const std::string&,
                        const std::string&) override {
    ++reports;
  }
  void popPredicates(std::int32_t) override {}
  int reports = 0;
};

// Prices each held predicate at its attribute's weight, kept as a running
// total as the module's resolve set keeps it.
class WeighingResolveSet final : public brel::IResolveSet {
 public:
  explicit WeighingResolveSet(
      const std::unordered_map<std::string, std::int32_t>& weights)
      : weights_(weights) {}
  void addPredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    if (finished_) {
      ++chosen;
      return;
    }
    total_ += weights_.at(predicate->getAttributeName());
  }
  void removePredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    total_ -= weights_.at(predicate->getAttributeName());
  }
  bool getWeight(std::int32_t& weight) override {
    weight = total_;
    return true;
  }
  void setFinished(bool finished) override {
    finished_ = finished;
    total_ = 0;
  }
  int chosen = 0;

 private:
  const std::unordered_map<std::string, std::int32_t>& weights_;
  std::int32_t total_ = 0;
  bool finished_ = false;
};

// The catalog of `contradictions` generated rules, and what a check or a
// resolution over it needs.
class BenchRules {
 public:
  BenchRules(int contradictions, std::uint32_t seed)
      : catalog_(brel::ReferenceCatalog::Create()), random_(seed) {
    auto builder = catalog_->getBuilder();
    std::vector<std::shared_ptr<brel::ISymbolicAttribute>> symbolic;
    std::vector<std::shared_ptr<brel::INumericAttribute>> numeric;
    for (int i = 0; i < kAttributes; ++i) {
      if (i < kSymbolic) {
        symbolic.push_back(builder->addSymbolicAttribute(AttributeName(i)));
        for (int s = 0; s < kSymbols; ++s) {
          symbolic.back()->addSymbol(SymbolName(s));
        }
      } else {
        numeric.push_back(builder->addNumericAttribute(AttributeName(i)));
        numeric.back()->setLowerBound(0);
        numeric.back()->setUpperBound(999);
      }
    }
    std::vector<int> order(kAttributes);
    for (int i = 0; i < kAttributes; ++i)
      order[static_cast<std::size_t>(i)] = i;
    for (int c = 0; c < contradictions; ++c) {
      std::shuffle(order.begin(), order.end(), random_);
      builder->beginContradiction();
      const int predicates = pick(3, 4);
      for (int p = 0; p < predicates; ++p) {
        const int a = order[static_cast<std::size_t>(p)];
        if (a < kSymbolic) {
          auto predicate =
              symbolic[static_cast<std::size_t>(a)]->createPredicate(0);
          predicate->addSymbol(SymbolName(pick(0, kSymbols - 1)));
          builder->appendPredicate(predicate);
        } else {
          auto predicate =
              numeric[static_cast<std::size_t>(a - kSymbolic)]->createPredicate(
                  0);
          const int low = pick(0, 9) * 100;
          predicate->addRange(low, low + 99);
          builder->appendPredicate(predicate);
        }
      }
      builder->endContradiction(1, Numbered("c", c), "generated");
    }
    builder->commit();
  }

  brel::ReferenceCatalog& catalog() { return *catalog_; }

  // Settings with a value for every attribute, `queried` of them queried.
  std::shared_ptr<TrivialSettings> settings(int queried) {
    auto settings = std::make_shared<TrivialSettings>();
    for (int i = 0; i < kAttributes; ++i) {
      if (i < kSymbolic) {
        settings->set(AttributeName(i), SymbolName(pick(0, kSymbols - 1)));
      } else {
        settings->set(AttributeName(i), pick(0, 999));
      }
    }
    for (int q = 0; q < queried; ++q)
      settings->query(AttributeName(pick(0, kAttributes - 1)));
    return settings;
  }

  // Reads every attribute once, in the kind the rules test it.
  static void ReadAll(brel::ISettings& settings) {
    for (int i = 0; i < kAttributes; ++i) {
      const std::string& name = Names()[static_cast<std::size_t>(i)];
      if (i < kSymbolic) {
        const std::string* symbol = nullptr;
        ::benchmark::DoNotOptimize(settings.getSymbolicValue(name, symbol));
      } else {
        std::int32_t value = 0;
        ::benchmark::DoNotOptimize(settings.getNumericValue(name, value));
      }
    }
  }

  static const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
      std::vector<std::string> n;
      for (int i = 0; i < kAttributes; ++i) n.push_back(AttributeName(i));
      return n;
    }();
    return names;
  }

  int pick(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random_);
  }

 private:
  std::shared_ptr<brel::ReferenceCatalog> catalog_;
  std::mt19937 random_;
};

}  // namespace kelv::bench

#endif  // BENCH_CATALOG_BENCH_RULES_H_
