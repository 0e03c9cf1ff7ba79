// The configuration records a configuration provider describes rules with:
// ranges, symbol lists and predicates over attributes.
//
// All records are immutable values once built, and thread-safe to read.

#ifndef KELV_IFACE_CHCONFIGI_RECORDS_H_
#define KELV_IFACE_CHCONFIGI_RECORDS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "iface/base/export.h"

namespace kelv::iface::chconfigi {

// A closed range of integers, [lower, upper]; nothing orders the bounds.
class Range {
 public:
  Range(std::int32_t lower, std::int32_t upper)
      : lower_(lower), upper_(upper) {}
  std::int32_t getLowerBound() const { return lower_; }
  std::int32_t getUpperBound() const { return upper_; }
  friend bool operator==(const Range&, const Range&) = default;

 private:
  std::int32_t lower_;
  std::int32_t upper_;
};

// Symbol names, in order.
using SymbolList = std::vector<std::string>;

// The type a contradiction is configured with.
enum class ContradictionType : std::int32_t {
  kType0 = 0,
  kType1 = 1,
  kType2 = 2,
};

// The attribute `name` takes a value in one of the ranges.
class NumericPredicate {
 public:
  NumericPredicate(std::string name, std::vector<Range> included)
      : name_(std::move(name)), included_(std::move(included)) {}
  const std::string& getName() const { return name_; }
  const std::vector<Range>& getIncludedValues() const { return included_; }

 private:
  std::string name_;
  std::vector<Range> included_;
};

// The attribute `name` takes one of the symbols.
class SymbolicPredicate {
 public:
  SymbolicPredicate(std::string name, SymbolList included)
      : name_(std::move(name)), included_(std::move(included)) {}
  const std::string& getName() const { return name_; }
  const SymbolList& getIncludedValues() const { return included_; }

 private:
  std::string name_;
  SymbolList included_;
};

// A predicate of a contradiction: a numeric or a symbolic predicate, or,
// default-constructed, neither (a kind the builder does not know).
class Predicate {
 public:
  Predicate() = default;
  // NOLINTNEXTLINE(google-explicit-constructor): implicit by design
  Predicate(NumericPredicate predicate)
      : value_(std::make_shared<const NumericPredicate>(std::move(predicate))) {
  }
  // NOLINTNEXTLINE(google-explicit-constructor): implicit by design
  Predicate(SymbolicPredicate predicate)
      : value_(
            std::make_shared<const SymbolicPredicate>(std::move(predicate))) {}

  // The name of the attribute the predicate restricts; empty for neither.
  std::string getName() const {
    if (const auto* p = std::get_if<Numeric>(&value_)) {
      return (*p)->getName();
    }
    if (const auto* p = std::get_if<Symbolic>(&value_)) {
      return (*p)->getName();
    }
    return {};
  }

  // True when the predicate is a T (NumericPredicate or SymbolicPredicate).
  template <typename T>
  bool instanceOf() const {
    return std::holds_alternative<std::shared_ptr<const T>>(value_);
  }

  // The predicate as a T, sharing this predicate's data; empty when it is
  // not a T.
  template <typename T>
  std::shared_ptr<const T> share() const {
    if (const auto* p = std::get_if<std::shared_ptr<const T>>(&value_)) {
      return *p;
    }
    return nullptr;
  }

 private:
  using Numeric = std::shared_ptr<const NumericPredicate>;
  using Symbolic = std::shared_ptr<const SymbolicPredicate>;
  std::variant<std::monostate, Numeric, Symbolic> value_;
};

}  // namespace kelv::iface::chconfigi

#endif  // KELV_IFACE_CHCONFIGI_RECORDS_H_
