// The plain callbacks the catalog's own benchmarks hand it: settings that
// answer from a table filled once per deliver set, and collectors that only
// count or keep what a check reports.

#ifndef BENCH_CATALOG_BENCH_RULES_H_
#define BENCH_CATALOG_BENCH_RULES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "catalog_doubles.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"
#include "model.h"
#include "vocabulary.h"

namespace kelv::bench {

namespace brel = ::kelv::iface::brel;

// Answers every attribute from a table found by name: the least any
// settings view must do. Built from a generated deliver set.
class TrivialSettings final : public ::kelv::testing::TableSettings {
 public:
  explicit TrivialSettings(const workbench::DeliverSetEntry& given) {
    for (const auto& [name, value] : given.settings) {
      if (const auto* symbol = std::get_if<std::string>(&value)) {
        setSymbol(name, *symbol);
      } else {
        setNumber(name, std::get<std::int32_t>(value));
      }
    }
    for (const std::string& name : given.queried) {
      query(name);
    }
  }
};

using ::kelv::testing::CountingConflicts;

// Keeps what a check reports, to replay it.
class KeepingConflicts final : public brel::IConflictBuilder {
 public:
  struct Report {
    std::vector<std::shared_ptr<brel::IPredicate>> predicates;
    std::int32_t type;
    std::string label;
    std::string description;
  };
  void pushPredicate(std::shared_ptr<brel::IPredicate> predicate) override {
    stack_.push_back(std::move(predicate));
  }
  void setContradiction(std::int32_t type, const std::string& label,
                        const std::string& description) override {
    reports.push_back({stack_, type, label, description});
  }
  void popPredicates(std::int32_t count) override {
    stack_.resize(stack_.size() - static_cast<std::size_t>(count));
  }
  std::vector<Report> reports;

 private:
  std::vector<std::shared_ptr<brel::IPredicate>> stack_;
};

}  // namespace kelv::bench

#endif  // BENCH_CATALOG_BENCH_RULES_H_
