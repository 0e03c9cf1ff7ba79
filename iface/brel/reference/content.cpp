/*
 * Holds what rules are built from: attributes with their symbols or bounds, and predicates with
 * their allowed symbols or ranges. An attribute is one shared object behind two inner views that
 * work on its fields directly, so a change through one pointer shows through the others. Objects
 * start open and are filled through the interface; the Freeze functions then build separate copies
 * whose frozen flag turns later changes into no-ops. There is no locking here: a frozen copy can
 * be read by several threads because nothing writes to it after it is built.
 */
#include "iface/brel/reference/content.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace kelv::iface::brel {
namespace {

const std::string& EmptyText() {
  // Left allocated on purpose, so a reference handed out earlier still works while other static
  // objects are being destroyed.
  static const std::string* const empty = new std::string;  // never destroyed
  return *empty;
}

}  // namespace

// The symbolic view: answers from the owner, which outlives it.
class ReferenceAttribute::SymbolicView final : public ISymbolicAttribute {
 public:
  explicit SymbolicView(ReferenceAttribute& owner) : owner_(owner) {}

  const std::string& getName() const override { return owner_.name_; }
  bool isSymbolic() const override { return owner_.symbolic_; }
  bool isNumeric() const override { return owner_.numeric_; }
  std::shared_ptr<ISymbolicAttribute> asSymbolic() override {
    // Goes through the owner, so a view can lead to its sibling and yields null for a kind that
    // was not declared.
    return owner_.symbolicView();
  }
  std::shared_ptr<INumericAttribute> asNumeric() override {
    return owner_.numericView();
  }

  void addSymbol(const std::string& symbol) override {
    if (!owner_.frozen_) {
      // Repeats are kept as separate entries, which is why setSymbolEnabled() has to visit the
      // whole list.
      owner_.symbols_.push_back({symbol, true});
    }
  }
  std::int32_t getSymbolCount() const override {
    return static_cast<std::int32_t>(owner_.symbols_.size());
  }
  const std::string& getSymbol(std::int32_t index, bool& valid) const override {
    if (index < 0 || index >= getSymbolCount()) {
      valid = false;
      return EmptyText();
    }
    const Symbol& symbol = owner_.symbols_[static_cast<std::size_t>(index)];
    valid = symbol.enabled;
    return symbol.text;
  }
  void setSymbolEnabled(const std::string& symbol, bool enabled) override {
    if (owner_.frozen_) {
      return;
    }
    // No early exit: with "a", "b", "a" declared, disabling "a" must clear both entries, or
    // getSymbol() would still report one as valid.
    for (Symbol& declared : owner_.symbols_) {
      if (declared.text == symbol) {
        declared.enabled = enabled;
      }
    }
  }
  std::shared_ptr<ISymbolicPredicate> createPredicate(
      std::int32_t kind) override {
    if (kind != 0) {
      return nullptr;
    }
    // The predicate takes its own copy of the name and starts unfrozen, so it can be filled and
    // can outlive the attribute.
    return std::make_shared<ReferenceSymbolicPredicate>(
        owner_.name_, std::vector<std::string>{}, false);
  }

 private:
  ReferenceAttribute& owner_;
};

// The numeric view, as the symbolic one.
class ReferenceAttribute::NumericView final : public INumericAttribute {
 public:
  explicit NumericView(ReferenceAttribute& owner) : owner_(owner) {}

  const std::string& getName() const override { return owner_.name_; }
  bool isSymbolic() const override { return owner_.symbolic_; }
  bool isNumeric() const override { return owner_.numeric_; }
  std::shared_ptr<ISymbolicAttribute> asSymbolic() override {
    return owner_.symbolicView();
  }
  std::shared_ptr<INumericAttribute> asNumeric() override {
    return owner_.numericView();
  }

  void setLowerBound(std::int32_t value) override {
    if (!owner_.frozen_) {
      // Stored without comparing it to the upper bound, so the two can be set in either order.
      owner_.lower_ = value;
    }
  }
  void setUpperBound(std::int32_t value) override {
    if (!owner_.frozen_) {
      owner_.upper_ = value;
    }
  }
  std::int32_t getLowerBound() const override { return owner_.lower_; }
  std::int32_t getUpperBound() const override { return owner_.upper_; }
  std::shared_ptr<INumericPredicate> createPredicate(
      std::int32_t kind) override {
    if (kind != 0) {
      return nullptr;
    }
    return std::make_shared<ReferenceNumericPredicate>(
        owner_.name_, std::vector<ReferenceNumericPredicate::Range>{}, false);
  }

 private:
  ReferenceAttribute& owner_;
};

// The views bind to this object's address, so an attribute must stay where it was built; Freeze()
// therefore constructs a new one and copies the fields, not the views.
ReferenceAttribute::ReferenceAttribute(std::string name, bool frozen)
    : name_(std::move(name)),
      frozen_(frozen),
      symbolicView_(std::make_unique<SymbolicView>(*this)),
      numericView_(std::make_unique<NumericView>(*this)) {}

std::shared_ptr<ReferenceAttribute> ReferenceAttribute::Create(
    std::string name) {
  return std::shared_ptr<ReferenceAttribute>(
      new ReferenceAttribute(std::move(name), false));
}

std::shared_ptr<ReferenceAttribute> ReferenceAttribute::Freeze(
    const ReferenceAttribute& other) {
  std::shared_ptr<ReferenceAttribute> copy(
      new ReferenceAttribute(other.name_, true));
  // The fields are written directly because the copy is already frozen and its setters would
  // ignore the values. Disabled symbols come along with their flags, keeping every index the same.
  copy->symbolic_ = other.symbolic_;
  copy->numeric_ = other.numeric_;
  copy->symbols_ = other.symbols_;
  copy->lower_ = other.lower_;
  copy->upper_ = other.upper_;
  return copy;
}

std::shared_ptr<ISymbolicAttribute> ReferenceAttribute::declareSymbolic() {
  if (!frozen_) {
    symbolic_ = true;
    // Only the symbolic half starts over; bounds declared under the same name stay. Pointers from
    // an earlier declaration refer to the same view and see the emptied list too.
    symbols_.clear();
  }
  return symbolicView();
}

std::shared_ptr<INumericAttribute> ReferenceAttribute::declareNumeric() {
  if (!frozen_) {
    numeric_ = true;
    lower_ = kNoLowerBound;
    upper_ = kNoUpperBound;
  }
  return numericView();
}

std::shared_ptr<ISymbolicAttribute> ReferenceAttribute::symbolicView() {
  if (!symbolic_) {
    return nullptr;
  }
  // Shares ownership of the whole attribute while pointing at the inner view. A caller holding
  // only the view thus keeps the attribute, and the fields the view reads, alive.
  return {shared_from_this(), symbolicView_.get()};
}

std::shared_ptr<INumericAttribute> ReferenceAttribute::numericView() {
  if (!numeric_) {
    return nullptr;
  }
  return {shared_from_this(), numericView_.get()};
}

// An attribute of both kinds comes back as its symbolic view, from which asNumeric() reaches the
// other. One declared in neither kind gives an empty pointer.
std::shared_ptr<IAttribute> ReferenceAttribute::attribute() {
  if (symbolic_) {
    return symbolicView();
  }
  return numericView();
}

ReferenceSymbolicPredicate::ReferenceSymbolicPredicate(
    std::string attribute, std::vector<std::string> symbols, bool frozen)
    : attribute_(std::move(attribute)),
      frozen_(frozen),
      symbols_(std::move(symbols)) {}

std::shared_ptr<ISymbolicPredicate> ReferenceSymbolicPredicate::asSymbolic() {
  return shared_from_this();
}

void ReferenceSymbolicPredicate::addSymbol(const std::string& symbol) {
  if (!frozen_) {
    symbols_.push_back(symbol);
  }
}

std::int32_t ReferenceSymbolicPredicate::getSymbolCount() const {
  return static_cast<std::int32_t>(symbols_.size());
}

bool ReferenceSymbolicPredicate::getFirst(const std::string*& cursor) const {
  if (symbols_.empty()) {
    return false;
  }
  // The cursor is a raw pointer into the vector, so a later addSymbol() may reallocate and leave
  // it dangling; filling has to be over before a walk starts.
  cursor = symbols_.data();
  return true;
}

bool ReferenceSymbolicPredicate::getNext(const std::string*& cursor) const {
  const std::string* const begin = symbols_.data();
  const std::string* const end = begin + symbols_.size();
  // std::less orders unrelated pointers too, so a foreign cursor is refused.
  const std::less<> before;
  if (before(cursor, begin) || !before(cursor, end)) {
    return false;
  }
  // Tested before moving, so the cursor stays on the last symbol: with three symbols, two calls
  // succeed and the third returns false. An empty predicate never gets here, since begin equals
  // end and the check above refuses any cursor.
  if (cursor + 1 == end) {
    return false;
  }
  ++cursor;
  return true;
}

ReferenceNumericPredicate::ReferenceNumericPredicate(std::string attribute,
                                                     std::vector<Range> ranges,
                                                     bool frozen)
    : attribute_(std::move(attribute)),
      frozen_(frozen),
      ranges_(std::move(ranges)) {}

std::shared_ptr<INumericPredicate> ReferenceNumericPredicate::asNumeric() {
  return shared_from_this();
}

void ReferenceNumericPredicate::addRange(std::int32_t lower,
                                         std::int32_t upper) {
  if (!frozen_) {
    ranges_.push_back({lower, upper});
  }
}

std::int32_t ReferenceNumericPredicate::getRangeCount() const {
  return static_cast<std::int32_t>(ranges_.size());
}

void ReferenceNumericPredicate::getRange(std::int32_t index,
                                         std::int32_t& lower,
                                         std::int32_t& upper) const {
  if (index < 0 || index >= getRangeCount()) {
    return;
  }
  const Range& range = ranges_[static_cast<std::size_t>(index)];
  lower = range.lower;
  upper = range.upper;
}

// An inverted range matches nothing: for [5, 3] no value is both at least 5 and at most 3. Without
// ranges the result is false.
bool ReferenceNumericPredicate::contains(std::int32_t value) const {
  return std::ranges::any_of(ranges_, [value](const Range& range) {
    return range.lower <= value && value <= range.upper;
  });
}

// Reads through the interface alone, so it accepts predicates of other implementations. Null means
// the predicate is not symbolic or offers no symbolic view.
std::shared_ptr<ReferenceSymbolicPredicate> FreezeSymbolic(
    IPredicate& predicate) {
  if (!predicate.isSymbolic()) {
    return nullptr;
  }
  std::shared_ptr<ISymbolicPredicate> view = predicate.asSymbolic();
  if (!view) {
    return nullptr;
  }
  // The count bounds the walk, so a cursor that never ends cannot hang us.
  const auto count = static_cast<std::size_t>(
      std::max<std::int32_t>(view->getSymbolCount(), 0));
  std::vector<std::string> symbols;
  symbols.reserve(count);
  const std::string* cursor = nullptr;
  for (bool more = view->getFirst(cursor);
       more && cursor != nullptr && symbols.size() < count;
       more = view->getNext(cursor)) {
    // Copies the text, since the cursor points at storage the source predicate owns.
    symbols.push_back(*cursor);
  }
  return std::make_shared<ReferenceSymbolicPredicate>(
      predicate.getAttributeName(), std::move(symbols), true);
}

std::shared_ptr<ReferenceNumericPredicate> FreezeNumeric(
    IPredicate& predicate) {
  if (!predicate.isNumeric()) {
    return nullptr;
  }
  std::shared_ptr<INumericPredicate> view = predicate.asNumeric();
  if (!view) {
    return nullptr;
  }
  std::vector<ReferenceNumericPredicate::Range> ranges;
  const std::int32_t count = view->getRangeCount();
  // A count of zero or less skips the loop and gives a predicate that allows nothing.
  for (std::int32_t i = 0; i < count; ++i) {
    ReferenceNumericPredicate::Range range{1, 0};  // empty unless read
    view->getRange(i, range.lower, range.upper);
    // If getRange() leaves the bounds untouched, [1, 0] is stored, so the count is kept but the
    // entry matches no value.
    ranges.push_back(range);
  }
  return std::make_shared<ReferenceNumericPredicate>(
      predicate.getAttributeName(), std::move(ranges), true);
}

}  // namespace kelv::iface::brel
