// Small real fakes of the catalog's callbacks, shared by the catalog's
// tests, the oracle tests and the benchmarks: settings answered from a hash
// table, a conflict builder that counts what it is told, and a one-line
// description of a predicate.
//
// Thread safety: thread-compatible.

#ifndef TESTS_SUPPORT_CATALOG_DOUBLES_H_
#define TESTS_SUPPORT_CATALOG_DOUBLES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"

namespace kelv::testing {

// Settings that answer from a table: each attribute set to a symbol or a
// number (state 1), queried (2) or given another state; any other attribute
// has no value (0). A read costs one hash lookup.
class TableSettings : public iface::brel::ISettings {
 public:
  void setSymbol(const std::string& name, std::string symbol) {
    answers_[name] = {1, std::move(symbol), 0};
  }
  void setNumber(const std::string& name, std::int32_t number) {
    answers_[name] = {1, "", number};
  }
  void query(const std::string& name) { answers_[name] = {2, "", 0}; }
  void answer(const std::string& name, std::int32_t state, std::string symbol,
              std::int32_t number) {
    answers_[name] = {state, std::move(symbol), number};
  }

  std::int32_t getSymbolicValue(const std::string& name,
                                const std::string*& symbol) override {
    const auto it = answers_.find(name);
    if (it == answers_.end()) {
      return 0;
    }
    if (it->second.state == 1) {
      symbol = &it->second.symbol;
    }
    return it->second.state;
  }
  std::int32_t getNumericValue(const std::string& name,
                               std::int32_t& value) override {
    const auto it = answers_.find(name);
    if (it == answers_.end()) {
      return 0;
    }
    if (it->second.state == 1) {
      value = it->second.number;
    }
    return it->second.state;
  }

 private:
  struct Answer {
    std::int32_t state;
    std::string symbol;  // stable: map nodes do not move
    std::int32_t number;
  };
  std::unordered_map<std::string, Answer> answers_;
};

// Counts the contradictions reported to it; ignores the predicates.
class CountingConflicts final : public iface::brel::IConflictBuilder {
 public:
  void pushPredicate(
      std::shared_ptr<iface::brel::IPredicate> /*predicate*/) override {}
  void setContradiction(std::int32_t /*type*/, const std::string& /*label*/,
                        const std::string& /*description*/) override {
    ++reports;
  }
  void popPredicates(std::int32_t /*count*/) override {}

  std::size_t reports = 0;
};

// "name=A|B" or "name=[1,5]|[7,7]"; "?" for a predicate of neither kind.
inline std::string Describe(iface::brel::IPredicate& predicate) {
  std::string text = predicate.getAttributeName() + "=";
  if (auto symbolic = predicate.asSymbolic()) {
    const std::string* cursor = nullptr;
    for (bool more = symbolic->getFirst(cursor); more;
         more = symbolic->getNext(cursor)) {
      if (text.back() != '=') {
        text += "|";
      }
      text += *cursor;
    }
  } else if (auto numeric = predicate.asNumeric()) {
    for (std::int32_t i = 0; i < numeric->getRangeCount(); ++i) {
      std::int32_t lower = 0;
      std::int32_t upper = 0;
      numeric->getRange(i, lower, upper);
      if (text.back() != '=') {
        text += "|";
      }
      text.append("[").append(std::to_string(lower)).append(",");
      text.append(std::to_string(upper)).append("]");
    }
  } else {
    text += "?";
  }
  return text;
}

}  // namespace kelv::testing

#endif  // TESTS_SUPPORT_CATALOG_DOUBLES_H_
