// The content objects of the reference catalog: attributes and predicates.
//
// A builder hands out mutable objects; a detector holds frozen copies whose
// mutators change nothing, so nobody holding a builder's references can alter
// committed rules. Internal to the reference catalog.

#ifndef KELV_IFACE_BREL_REFERENCE_CONTENT_H_
#define KELV_IFACE_BREL_REFERENCE_CONTENT_H_

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "iface/base/export.h"
#include "iface/brel/catalog.h"

namespace kelv::iface::brel {

// One attribute name with up to two views, symbolic and numeric. Each view is
// an IAttribute of its own (the two interfaces cannot share one object) but
// both live inside this owner and keep it alive through aliasing pointers.
// Always owned by a std::shared_ptr (Create, Freeze). Thread-compatible while
// mutable; a frozen one is immutable and thread-safe.
class KELV_IFACE_API ReferenceAttribute final
    : public std::enable_shared_from_this<ReferenceAttribute> {
 public:
  struct Symbol {
    std::string text;
    bool enabled = true;
  };

  // Bounds of a numeric view whose bounds were never set: every int32.
  static constexpr std::int32_t kNoLowerBound =
      std::numeric_limits<std::int32_t>::min();
  static constexpr std::int32_t kNoUpperBound =
      std::numeric_limits<std::int32_t>::max();

  // A mutable attribute called `name`, with neither view declared.
  static std::shared_ptr<ReferenceAttribute> Create(std::string name);
  // A frozen copy of `other`'s name, views and content.
  static std::shared_ptr<ReferenceAttribute> Freeze(
      const ReferenceAttribute& other);

  ReferenceAttribute(const ReferenceAttribute&) = delete;
  ReferenceAttribute& operator=(const ReferenceAttribute&) = delete;

  // Declares the symbolic (numeric) view and returns it. Declaring a view
  // again starts it afresh (no symbols; unset bounds): the later declaration
  // holds. A frozen attribute only returns the view.
  std::shared_ptr<ISymbolicAttribute> declareSymbolic();
  std::shared_ptr<INumericAttribute> declareNumeric();

  const std::string& name() const { return name_; }
  bool frozen() const { return frozen_; }
  bool symbolic() const { return symbolic_; }
  bool numeric() const { return numeric_; }
  const std::vector<Symbol>& symbols() const { return symbols_; }
  std::int32_t lowerBound() const { return lower_; }
  std::int32_t upperBound() const { return upper_; }

  // The declared views, or empty; the attribute as a whole is its symbolic
  // view when it has one, else its numeric view.
  std::shared_ptr<ISymbolicAttribute> symbolicView();
  std::shared_ptr<INumericAttribute> numericView();
  std::shared_ptr<IAttribute> attribute();

 private:
  class SymbolicView;
  class NumericView;

  ReferenceAttribute(std::string name, bool frozen);

  const std::string name_;
  const bool frozen_;
  bool symbolic_ = false;
  bool numeric_ = false;
  std::vector<Symbol> symbols_;
  std::int32_t lower_ = kNoLowerBound;
  std::int32_t upper_ = kNoUpperBound;
  std::unique_ptr<SymbolicView> symbolicView_;
  std::unique_ptr<NumericView> numericView_;
};

// A predicate allowing some symbols of one attribute, in order, duplicates
// kept. asSymbolic() needs it owned by a std::shared_ptr (it hands out
// itself). Thread-compatible while it is filled; afterwards, and always when
// frozen, only read and thread-safe (the cursor is the caller's).
class KELV_IFACE_API ReferenceSymbolicPredicate final
    : public ISymbolicPredicate,
      public std::enable_shared_from_this<ReferenceSymbolicPredicate> {
 public:
  // A frozen predicate ignores addSymbol().
  ReferenceSymbolicPredicate(std::string attribute,
                             std::vector<std::string> symbols, bool frozen);

  const std::string& getAttributeName() const override { return attribute_; }
  bool isSymbolic() const override { return true; }
  bool isNumeric() const override { return false; }
  std::shared_ptr<ISymbolicPredicate> asSymbolic() override;
  std::shared_ptr<INumericPredicate> asNumeric() override { return nullptr; }

  void addSymbol(const std::string& symbol) override;
  std::int32_t getSymbolCount() const override;
  bool getFirst(const std::string*& cursor) const override;
  bool getNext(const std::string*& cursor) const override;

  const std::vector<std::string>& symbols() const { return symbols_; }

 private:
  const std::string attribute_;
  const bool frozen_;
  std::vector<std::string> symbols_;
};

// A predicate allowing closed ranges of one attribute, in order. asNumeric()
// needs it owned by a std::shared_ptr. Thread safety as
// ReferenceSymbolicPredicate.
class KELV_IFACE_API ReferenceNumericPredicate final
    : public INumericPredicate,
      public std::enable_shared_from_this<ReferenceNumericPredicate> {
 public:
  struct Range {
    std::int32_t lower;
    std::int32_t upper;
  };

  // A frozen predicate ignores addRange().
  ReferenceNumericPredicate(std::string attribute, std::vector<Range> ranges,
                            bool frozen);

  const std::string& getAttributeName() const override { return attribute_; }
  bool isSymbolic() const override { return false; }
  bool isNumeric() const override { return true; }
  std::shared_ptr<ISymbolicPredicate> asSymbolic() override { return nullptr; }
  std::shared_ptr<INumericPredicate> asNumeric() override;

  void addRange(std::int32_t lower, std::int32_t upper) override;
  std::int32_t getRangeCount() const override;
  void getRange(std::int32_t index, std::int32_t& lower,
                std::int32_t& upper) const override;
  bool contains(std::int32_t value) const override;

  const std::vector<Range>& ranges() const { return ranges_; }

 private:
  const std::string attribute_;
  const bool frozen_;
  std::vector<Range> ranges_;
};

// A frozen copy of `predicate`, read through its interface so that the
// catalog accepts predicates it did not make; empty when `predicate` is not
// of that kind.
std::shared_ptr<ReferenceSymbolicPredicate> FreezeSymbolic(
    IPredicate& predicate);
std::shared_ptr<ReferenceNumericPredicate> FreezeNumeric(IPredicate& predicate);

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_CONTENT_H_
