/*
 * Reads and writes job-settings records by attribute name, through tables of plain function
 * pointers built once from the records' list of settings. Member-pointer templates generate the
 * operations of each setting, and the type its getter returns decides whether it is entered as
 * symbolic or numeric. Single reads and writes by name search maps ordered by text; list setters
 * and resolved attributes use arrays indexed by the name's position in the symbol table. The list
 * setters first gather values from a catalog object, then hand them to the generated operation,
 * which stores them in one call. A name without an entry ends in a fatal report and no write.
 */
#include "brel_deliverset.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "brel_log.h"
#include "brel_symbols.h"

namespace kelv::dorvani::brel {

namespace ch = ::kelv::iface::ch;
namespace catalog = ::kelv::iface::brel;

namespace {

using ch::DeliverSet;
using ch::DeliverSetAttributes;
using ch::DeliverSetValues;

// These names go to BREL_FATAL as the origin of a report. Overloads share one, so a report from a
// list setter tells attribute from predicate only by its message text.
constexpr const char* kGetNumericValue =
    "kelv::dorvani::brel::DeliverSetMap::GetNumericValue";
constexpr const char* kGetSymbolicValue =
    "kelv::dorvani::brel::DeliverSetMap::GetSymbolicValue";
constexpr const char* kIsQueriedValue =
    "kelv::dorvani::brel::DeliverSetMap::IsQueriedValue";
constexpr const char* kSetNumericValue =
    "kelv::dorvani::brel::DeliverSetMap::SetNumericValue";
constexpr const char* kSetSymbolicValue =
    "kelv::dorvani::brel::DeliverSetMap::SetSymbolicValue";
constexpr const char* kSetNumericList =
    "kelv::dorvani::brel::DeliverSetMap::SetNumericList";
constexpr const char* kSetSymbolicList =
    "kelv::dorvani::brel::DeliverSetMap::SetSymbolicList";

// The symbols collected from a catalog attribute or predicate, in order:
// the first kInline on the stack, so that a list of a usual length allocates
// nothing before it becomes the record's own list.
class CollectedSymbols {
 public:
  // Only sets capacity aside: spill_ stays empty, so the first 32 symbols still go to the array.
  // With a size of 40, the move at the 33rd symbol and the seven pushes after it then need no
  // further allocation.
  void reserve(std::size_t size) {
    if (size > kInline) {
      spill_.reserve(size);
    }
  }
  void push_back(const std::string* symbol) {
    // An empty spill_ means that the array is still the storage in use. Both conditions are
    // needed: once symbols have moved to spill_, size_ is above kInline and the array is no longer
    // read.
    if (spill_.empty() && size_ < kInline) {
      inline_[size_++] = symbol;
      return;
    }
    // Reached with size_ equal to kInline, so all 32 array slots are filled and copying the whole
    // array reads no unset pointer. This happens once, at the 33rd symbol; from then on spill_ is
    // not empty and holds the complete sequence.
    if (spill_.empty()) {
      spill_.assign(inline_.begin(), inline_.end());
    }
    spill_.push_back(symbol);
    ++size_;
  }
  std::size_t size() const { return size_; }
  // The storage may change with a push_back, so take begin() and end() only after the last one.
  // The pointers collected are not owned: the strings must live until the list setter has read
  // them.
  const std::string* const* begin() const {
    return spill_.empty() ? inline_.data() : spill_.data();
  }
  const std::string* const* end() const { return begin() + size_; }

 private:
  static constexpr std::size_t kInline = 32;
  // Left uninitialized on purpose of cost only in the slots from size_ on, which nothing reads.
  std::array<const std::string*, kInline> inline_;
  std::vector<const std::string*> spill_;  // all of them, once past kInline
  std::size_t size_ = 0;
};

}  // namespace

// The accesses of one symbolic attribute. `get` returns false, writing
// nothing, when the setting is absent or has no symbol; `set` and `setList`
// write nothing for a symbol without a value.
struct DeliverSetMap::SymbolicAccess {
  bool (*get)(const DeliverSet&, const std::string*&);
  void (*set)(DeliverSet&, const std::string&);
  void (*setList)(DeliverSetValues&, const CollectedSymbols&);
};

// The accesses of one numeric attribute.
struct DeliverSetMap::NumericAccess {
  bool (*get)(const DeliverSet&, std::int32_t&);
  void (*set)(DeliverSet&, std::int32_t);
  void (*setList)(DeliverSetValues&, ch::RangeList&&);
};

namespace {

using SymbolicAccess = DeliverSetMap::SymbolicAccess;
using NumericAccess = DeliverSetMap::NumericAccess;
using QueriedTest = DeliverSetMap::QueriedTest;

// The parameter type of a list setter of DeliverSetValues.
template <typename Setter>
struct ListOf;
// Takes the list type out of the setter's signature, so the templates below need no extra
// parameter for it. The primary template has no definition, so a setter of another shape, such as
// one that returns a value, fails to compile.
template <typename Record, typename List>
struct ListOf<void (Record::*)(List)> {
  using type = List;
};

// An enumeration or boolean setting, translated by SymbolMap of its value
// type. The stem's operations come in as member pointers.
template <auto Has, auto Get, auto Set, auto SetList>
struct Translated {
  using List = typename ListOf<decltype(SetList)>::type;
  using Value = typename List::value_type;
  using Map = SymbolMap<Value>;

  static bool get(const DeliverSet& deliverSet, const std::string*& symbol) {
    // The presence test comes first, so that an unset field is not mistaken for a setting that
    // holds its default value.
    if (!(deliverSet.*Has)()) {
      return false;
    }
    // The name goes to a local first, and the caller's pointer changes only after the translation
    // has succeeded. That keeps the promise that a false result leaves the out-parameter
    // untouched.
    const std::string* name = Map::GetNameOrReport((deliverSet.*Get)());
    if (name == nullptr) {
      return false;
    }
    symbol = name;
    return true;
  }
  static void set(DeliverSet& deliverSet, const std::string& symbol) {
    // The condition tests whether the optional holds a value, not the value itself. For a boolean
    // setting, a symbol that means false therefore still gives a filled optional, and false is
    // written.
    if (const std::optional<Value> value = Map::GetValueOrReport(symbol)) {
      (deliverSet.*Set)(*value);
    }
  }
  static void setList(DeliverSetValues& values,
                      const CollectedSymbols& symbols) {
    // Symbols that do not translate are dropped and the others keep their order: three symbols
    // with an unknown second one store the first and third. If none translates, the setter is
    // still called, with an empty list.
    std::vector<Value> list;
    list.reserve(symbols.size());
    for (const std::string* symbol : symbols) {
      if (const std::optional<Value> value = Map::GetValueOrReport(*symbol)) {
        list.push_back(*value);
      }
    }
    (values.*SetList)(List(std::move(list)));
  }
  // One constant per setting, made of pointers to the static functions above. Settings of
  // different value types thereby share one table type.
  static constexpr SymbolicAccess kAccess{&get, &set, &setList};
};

// A tray setting: a tray identifier carried as text. Reading it yields the
// symbol table's field, so that the result never refers to the record.
template <auto Has, auto Get, auto Set, auto SetList>
struct TrayText {
  using List = typename ListOf<decltype(SetList)>::type;

  static bool get(const DeliverSet& deliverSet, const std::string*& symbol) {
    if (!(deliverSet.*Has)()) {
      return false;
    }
    // The record's own text serves only as a search key. A text for which the symbol table returns
    // no field makes the read fail, although set() below accepts any text, so a tray that was
    // written is not necessarily readable here.
    const std::string* field =
        Symbols::Instance().findOrReport((deliverSet.*Get)());
    if (field == nullptr) {
      return false;
    }
    symbol = field;
    return true;
  }
  static void set(DeliverSet& deliverSet, const std::string& symbol) {
    (deliverSet.*Set)(symbol);  // any text, as the caller gives it
  }
  static void setList(DeliverSetValues& values,
                      const CollectedSymbols& symbols) {
    // The texts are copied, because the collected pointers refer to strings of the catalog object,
    // which the record must not depend on after the call.
    std::vector<std::string> list;
    list.reserve(symbols.size());
    for (const std::string* symbol : symbols) {
      list.push_back(*symbol);
    }
    (values.*SetList)(List(std::move(list)));
  }
  static constexpr SymbolicAccess kAccess{&get, &set, &setList};
};

// An integer setting needs no translation, so a present value is always readable. Its allowed
// values are ranges rather than single values, which is why the list setter takes a RangeList and
// ListOf is not used.
template <auto Has, auto Get, auto Set, auto SetList>
struct Number {
  static bool get(const DeliverSet& deliverSet, std::int32_t& value) {
    if (!(deliverSet.*Has)()) {
      return false;
    }
    value = (deliverSet.*Get)();
    return true;
  }
  static void set(DeliverSet& deliverSet, std::int32_t value) {
    (deliverSet.*Set)(value);
  }
  static void setList(DeliverSetValues& values, ch::RangeList&& ranges) {
    (values.*SetList)(std::move(ranges));
  }
  static constexpr NumericAccess kAccess{&get, &set, &setList};
};

// An attribute whose flag is absent counts as not queried, just like one whose flag is present and
// false; the getter runs only when the flag is present.
template <auto Has, auto Get>
bool Queried(const DeliverSetAttributes& attributes) {
  return (attributes.*Has)() && (attributes.*Get)();
}

// The entry of `name` in `table`, or null.
template <typename Table>
const typename Table::mapped_type* Find(const Table& table,
                                        std::string_view name) {
  // The search is by string_view although the keys are string pointers, so the table's comparator
  // must accept both and compare by text. No temporary string is built. The returned pointer leads
  // into the table and stays valid as long as the table does.
  const auto found = table.find(name);
  return found == table.end() ? nullptr : &found->second;
}

// A count from the catalog, as a size to reserve.
std::size_t SizeOf(std::int32_t count) {
  // A negative count must not reach the cast: -1 would become the largest size_t, and reserving
  // that many elements throws. The counting loops of the callers run zero times for such a count,
  // so 0 is the matching size.
  return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// The four list reports return void, so a setter can report and leave in one return statement
// before it has touched the record.
void ReportSymbolicAttributeList(const std::string& name) {
  BREL_FATAL(kSetSymbolicList,
             "The chi interface does not support this symbolic attribute "
             "[access=SetList, name=%s]",
             WholeText(name).c_str());
}

void ReportSymbolicPredicateList(const std::string& name) {
  BREL_FATAL(kSetSymbolicList,
             "The chi interface does not support this symbolic predicate "
             "[access=SetList, name=%s]",
             WholeText(name).c_str());
}

void ReportNumericAttributeList(const std::string& name) {
  BREL_FATAL(kSetNumericList,
             "The chi interface does not support this numeric attribute "
             "[access=SetList, name=%s]",
             WholeText(name).c_str());
}

void ReportNumericPredicateList(const std::string& name) {
  BREL_FATAL(kSetNumericList,
             "The chi interface does not support this numeric predicate "
             "[access=SetList, name=%s]",
             WholeText(name).c_str());
}

}  // namespace

// Must stay where it is built: symbolicAt and numericAt point into the maps of the same object, so
// a copy would still refer to the original's entries.
struct DeliverSetMap::Tables {
  Tables();

  // Enters the setting with these operations under `name`, by the type of
  // its value, with the queried test of its flag.
  template <auto Has, auto Get, auto Set, auto SetList, auto HasFlag,
            auto GetFlag>
  void add(const std::string* name) {
    using Type = std::remove_cvref_t<decltype((DeliverSet().*Get)())>;
    // Exactly one branch is compiled for each setting, so a name enters either the numeric or the
    // symbolic table. The last branch takes every remaining type, which must therefore have a
    // SymbolMap; a new integer type other than std::int32_t would also land there.
    if constexpr (std::is_same_v<Type, std::int32_t>) {
      numeric.emplace(name, Number<Has, Get, Set, SetList>::kAccess);
    } else if constexpr (std::is_same_v<Type, std::string>) {
      symbolic.emplace(name, TrayText<Has, Get, Set, SetList>::kAccess);
    } else {
      symbolic.emplace(name, Translated<Has, Get, Set, SetList>::kAccess);
    }
    // Entered for each setting whatever its type, which makes this the table that decides whether
    // a name is an attribute at all.
    queried.emplace(name, &Queried<HasFlag, GetFlag>);
  }

  // The keys are pointers, but the comparator orders them by the text they point at. Lookups by
  // text and the ordered walk over the queried attributes both rest on that; ordering by address
  // would break them.
  std::map<const std::string*, SymbolicAccess, SymbolTextLess> symbolic;
  std::map<const std::string*, NumericAccess, SymbolTextLess> numeric;
  std::map<const std::string*, QueriedTest, SymbolTextLess> queried;
  // The symbolic and numeric tables again, indexed by the position of the
  // name's text in the symbol table, for the list setters: every reported
  // contradiction and every allowed-values query passes through them with
  // the catalog's names, and a position is one hash away.
  template <typename Access>
  using ByPosition = std::array<const Access*, Symbols::kFieldCount>;
  // Value-initialized, so a position whose field is not an attribute of this kind holds null,
  // which the lookups take as no entry.
  ByPosition<SymbolicAccess> symbolicAt{};
  ByPosition<NumericAccess> numericAt{};
  // The queried table again, by position, for resolved attributes.
  std::array<QueriedTest, Symbols::kFieldCount> queriedAt{};
};

namespace {

// The entry of `name` in a table indexed by position, or null.
template <typename Access>
const Access* FindAt(
    const std::array<const Access*, Symbols::kFieldCount>& table,
    std::string_view name) {
  // The position must be checked before it is used as an index, since kNoPosition stands for a
  // text outside the symbol table. A text that is a field but no attribute of this kind passes the
  // check and yields the null entry instead.
  const std::size_t position = Symbols::Instance().positionOf(name);
  return position == Symbols::kNoPosition ? nullptr : table[position];
}

}  // namespace

// Fills the three tables from the records' list of settings.
// Pre: none (the symbol table is built on demand).
// Post: the symbolic table holds the enumeration, boolean and tray settings
// (31), the numeric table the integer ones (8), the queried table all (39);
// every key is the attribute name's Symbols field.
DeliverSetMap::Tables::Tables() {
  // The keys come from this instance and the positions below are asked of it too, so keys and
  // array indexes agree.
  const Symbols& s = Symbols::Instance();
  // Integers are numeric, texts trays; enumerations and booleans are
  // translated by the symbol map of the stem's value type ("trimming" by
  // Trimming, "equal_z_direction" by ZDirection). Every setting's name is a
  // field.
#define BREL_ATTRIBUTE(Stem, name, Type, List)                                \
  add<&DeliverSet::has##Stem, &DeliverSet::get##Stem, &DeliverSet::set##Stem, \
      &DeliverSetValues::set##Stem, &DeliverSetAttributes::has##Stem,         \
      &DeliverSetAttributes::get##Stem>(s.lookup(name));
  // Expands to one add() call per setting. The macro leaves its Type and List arguments unused,
  // because add() derives the type from the getter.
  KELV_CH_DELIVER_SET_STEMS(BREL_ATTRIBUTE)
#undef BREL_ATTRIBUTE

  for (const auto& [name, access] : symbolic) {
    // The address stays valid because a std::map does not move its elements, and nothing is
    // inserted or erased after construction. The position needs no check, as each key is itself a
    // field.
    symbolicAt[s.positionOf(*name)] = &access;
  }
  for (const auto& [name, access] : numeric) {
    numericAt[s.positionOf(*name)] = &access;
  }
  for (const auto& [name, test] : queried) {
    queriedAt[s.positionOf(*name)] = test;
  }
}

const DeliverSetMap::Tables& DeliverSetMap::tables() {
  // Built at the first call, and the language guarantees that concurrent first calls build it
  // once. A static initializer elsewhere that runs before loadedAtStart_ is set therefore still
  // gets complete tables.
  static const Tables tables;
  return tables;
}

// Builds the tables while the module loads, before any client call.
// NOLINTNEXTLINE(cert-err58-cpp): throws only when memory runs out at load
const DeliverSetMap::Tables& DeliverSetMap::loadedAtStart_ =
    DeliverSetMap::tables();

const std::string* DeliverSetMap::LookupAttribute(
    std::string_view name) noexcept {
  const auto& queried = tables().queried;
  const auto found = queried.find(name);
  // Returns the table's key and not the caller's text, so the result remains usable after the
  // argument is gone.
  return found == queried.end() ? nullptr : found->first;
}

bool DeliverSetMap::IsSymbolicAttribute(std::string_view name) noexcept {
  return Find(tables().symbolic, name) != nullptr;
}

bool DeliverSetMap::IsNumericAttribute(std::string_view name) noexcept {
  return Find(tables().numeric, name) != nullptr;
}

DeliverSetMap::Attribute DeliverSetMap::Resolve(
    std::string_view name) noexcept {
  const Symbols& symbols = Symbols::Instance();
  const std::size_t position = symbols.positionOf(name);
  // The order of the two tests matters, because the position is an index only once it is known not
  // to be kNoPosition. The second test rejects fields that are not attribute names; the queried
  // array serves for it as it covers both kinds.
  if (position == Symbols::kNoPosition ||
      tables().queriedAt[position] == nullptr) {
    return {};
  }
  // The values follow the member order of Attribute. Of the two access pointers one is null,
  // according to the kind of the attribute.
  return {symbols.fields()[position], position, tables().symbolicAt[position],
          tables().numericAt[position], tables().queriedAt[position]};
}

bool DeliverSetMap::GetNumericValue(const DeliverSet& deliverSet,
                                    const Attribute& attribute,
                                    std::int32_t& value) {
  // Null both for an attribute that Resolve() did not find and for one that is symbolic, so either
  // case takes the report below.
  const NumericAccess* access = attribute.numeric;
  if (access == nullptr) {
    BREL_FATAL(kGetNumericValue,
               "The chi interface does not support this numeric attribute "
               "[access=Get, name=%s]",
               attribute.name == nullptr ? "" : attribute.name->c_str());
    return false;
  }
  return access->get(deliverSet, value);
}

bool DeliverSetMap::GetSymbolicValue(const DeliverSet& deliverSet,
                                     const Attribute& attribute,
                                     const std::string*& symbol) {
  const SymbolicAccess* access = attribute.symbolic;
  if (access == nullptr) {
    BREL_FATAL(kGetSymbolicValue,
               "The chi interface does not support this symbolic attribute "
               "[access=Get, name=%s]",
               attribute.name == nullptr ? "" : attribute.name->c_str());
    return false;
  }
  return access->get(deliverSet, symbol);
}

std::optional<bool> DeliverSetMap::LookupQueried(
    const DeliverSetAttributes& attributes,
    const Attribute& attribute) noexcept {
  // The empty result keeps an unknown attribute apart from a known one that is not queried, which
  // gives false.
  if (attribute.queried == nullptr) {
    return std::nullopt;
  }
  return attribute.queried(attributes);
}

bool DeliverSetMap::GetNumericValue(const DeliverSet& deliverSet,
                                    const std::string& name,
                                    std::int32_t& value) {
  // Searches only the numeric table, so the name of a symbolic attribute is reported just like an
  // unknown name.
  const NumericAccess* access = Find(tables().numeric, name);
  if (access == nullptr) {
    BREL_FATAL(kGetNumericValue,
               "The chi interface does not support this numeric attribute "
               "[access=Get, name=%s]",
               WholeText(name).c_str());
    return false;
  }
  return access->get(deliverSet, value);
}

bool DeliverSetMap::GetSymbolicValue(const DeliverSet& deliverSet,
                                     const std::string& name,
                                     const std::string*& symbol) {
  const SymbolicAccess* access = Find(tables().symbolic, name);
  if (access == nullptr) {
    BREL_FATAL(kGetSymbolicValue,
               "The chi interface does not support this symbolic attribute "
               "[access=Get, name=%s]",
               WholeText(name).c_str());
    return false;
  }
  return access->get(deliverSet, symbol);
}

bool DeliverSetMap::IsQueriedValue(const DeliverSetAttributes& attributes,
                                   const std::string& name) {
  // The reporting form rests on the silent one. Callers get false both for an unknown name and for
  // an attribute that is not queried; only the report tells the two apart.
  const std::optional<bool> queried = LookupQueried(attributes, name);
  if (!queried) {
    BREL_FATAL(kIsQueriedValue,
               "The chi interface does not support this attribute "
               "[access=Query, name=%s]",
               WholeText(name).c_str());
    return false;
  }
  return *queried;
}

std::optional<bool> DeliverSetMap::LookupQueried(
    const DeliverSetAttributes& attributes, std::string_view name) noexcept {
  const QueriedTest* test = Find(tables().queried, name);
  if (test == nullptr) {
    return std::nullopt;
  }
  return (*test)(attributes);
}

void DeliverSetMap::SetNumericValue(DeliverSet& deliverSet,
                                    const std::string& name,
                                    std::int32_t value) {
  const NumericAccess* access = Find(tables().numeric, name);
  if (access == nullptr) {
    BREL_FATAL(kSetNumericValue,
               "The chi interface does not support this numeric attribute "
               "[access=Set, name=%s, value=%d]",
               WholeText(name).c_str(), static_cast<int>(value));
    return;
  }
  access->set(deliverSet, value);
}

void DeliverSetMap::SetSymbolicValue(DeliverSet& deliverSet,
                                     const std::string& name,
                                     const std::string& symbol) {
  const SymbolicAccess* access = Find(tables().symbolic, name);
  if (access == nullptr) {
    BREL_FATAL(kSetSymbolicValue,
               "The chi interface does not support this symbolic attribute "
               "[access=Set, name=%s, value=%s]",
               WholeText(name).c_str(), WholeText(symbol).c_str());
    return;
  }
  // A known name does not guarantee a write: the operation leaves the record as it is when an
  // enumeration or boolean symbol has no value.
  access->set(deliverSet, symbol);
}

void DeliverSetMap::SetNumericList(
    DeliverSetValues& values,
    // NOLINTNEXTLINE(performance-unnecessary-value-param): public signature
    std::shared_ptr<catalog::INumericAttribute> attribute) {
  if (attribute == nullptr) {
    return ReportNumericAttributeList("");
  }
  const std::string& name =
      static_cast<const catalog::IAttribute&>(*attribute).getName();
  const NumericAccess* access = FindAt(tables().numericAt, name);
  if (access == nullptr) {
    return ReportNumericAttributeList(name);
  }
  // The attribute's two bounds become a list with a single element: bounds of 1 and 99 give one
  // range from 1 to 99, not 99 entries.
  ch::Range range;
  range.setLowerBound(attribute->getLowerBound());
  range.setUpperBound(attribute->getUpperBound());
  access->setList(values, ch::RangeList{range});
}

void DeliverSetMap::SetNumericList(
    DeliverSetValues& values,
    // NOLINTNEXTLINE(performance-unnecessary-value-param): public signature
    std::shared_ptr<catalog::INumericPredicate> predicate) {
  if (predicate == nullptr) {
    return ReportNumericPredicateList("");
  }
  const std::string& name =
      static_cast<const catalog::IPredicate&>(*predicate).getAttributeName();
  const NumericAccess* access = FindAt(tables().numericAt, name);
  if (access == nullptr) {
    return ReportNumericPredicateList(name);
  }
  const std::int32_t count = predicate->getRangeCount();
  ch::RangeList ranges;
  ranges.reserve(SizeOf(count));
  for (std::int32_t index = 0; index < count; ++index) {
    // Set anew for each index, so that no bound of the previous range can carry over into the next
    // one.
    std::int32_t lower = 0;
    std::int32_t upper = 0;
    predicate->getRange(index, lower, upper);
    ch::Range range;
    range.setLowerBound(lower);
    range.setUpperBound(upper);
    // Ranges are taken over as they come, without sorting, merging or comparing the bounds. A
    // count of zero leaves the list empty, and it is stored all the same.
    ranges.push_back(range);
  }
  access->setList(values, std::move(ranges));
}

void DeliverSetMap::SetSymbolicList(
    DeliverSetValues& values,
    // NOLINTNEXTLINE(performance-unnecessary-value-param): public signature
    std::shared_ptr<catalog::ISymbolicAttribute> attribute) {
  if (attribute == nullptr) {
    return ReportSymbolicAttributeList("");
  }
  const std::string& name =
      static_cast<const catalog::IAttribute&>(*attribute).getName();
  const SymbolicAccess* access = FindAt(tables().symbolicAt, name);
  if (access == nullptr) {
    return ReportSymbolicAttributeList(name);
  }
  const std::int32_t count = attribute->getSymbolCount();
  CollectedSymbols symbols;
  // The count includes disabled symbols, so it is an upper limit: five symbols of which two are
  // disabled reserve room for five and collect three.
  symbols.reserve(SizeOf(count));
  for (std::int32_t index = 0; index < count; ++index) {
    bool valid = false;
    const std::string& symbol = attribute->getSymbol(index, valid);
    if (valid) {
      // Only the address is kept, so the string behind it must outlive this iteration, up to the
      // setList call below.
      symbols.push_back(&symbol);  // a disabled symbol is skipped
    }
  }
  access->setList(values, symbols);
}

void DeliverSetMap::SetSymbolicList(
    DeliverSetValues& values,
    // NOLINTNEXTLINE(performance-unnecessary-value-param): public signature
    std::shared_ptr<catalog::ISymbolicPredicate> predicate) {
  if (predicate == nullptr) {
    return ReportSymbolicPredicateList("");
  }
  const std::string& name =
      static_cast<const catalog::IPredicate&>(*predicate).getAttributeName();
  const SymbolicAccess* access = FindAt(tables().symbolicAt, name);
  if (access == nullptr) {
    return ReportSymbolicPredicateList(name);
  }
  CollectedSymbols symbols;
  // The count only sizes the storage. The walk below ends when getNext returns false, so a count
  // that differs from the number of symbols costs at most an allocation and does not change the
  // result.
  symbols.reserve(SizeOf(predicate->getSymbolCount()));
  const std::string* cursor = nullptr;
  if (predicate->getFirst(cursor)) {
    // The body comes before getNext because getFirst has already set the cursor to the first
    // symbol. The same cursor is passed back each time, so it must not be changed in between.
    do {
      symbols.push_back(cursor);
    } while (predicate->getNext(cursor));
  }
  access->setList(values, symbols);
}

void DeliverSetMap::SetList(
    DeliverSetValues& values,
    // NOLINTNEXTLINE(performance-unnecessary-value-param): public signature
    std::shared_ptr<catalog::IAttribute> attribute) {
  if (attribute != nullptr && attribute->isSymbolic()) {
    std::shared_ptr<catalog::ISymbolicAttribute> view = attribute->asSymbolic();
    // An attribute that calls itself symbolic but gives no symbolic view is reported as symbolic;
    // it does not fall through to the numeric branch.
    if (view == nullptr) {
      return ReportSymbolicAttributeList(attribute->getName());
    }
    return SetSymbolicList(values, std::move(view));
  }
  // A null attribute also arrives here, since its kind cannot be asked, and is reported as a
  // numeric attribute with an empty name.
  std::shared_ptr<catalog::INumericAttribute> view =
      attribute != nullptr ? attribute->asNumeric() : nullptr;
  if (view == nullptr) {
    return ReportNumericAttributeList(
        attribute != nullptr ? attribute->getName() : std::string());
  }
  SetNumericList(values, std::move(view));
}

void DeliverSetMap::SetList(
    DeliverSetValues& values,
    // NOLINTNEXTLINE(performance-unnecessary-value-param): public signature
    std::shared_ptr<catalog::IPredicate> predicate) {
  // The parameter holds a reference to the predicate for the whole call, so passing it on by const
  // reference is enough.
  SetListOf(values, predicate);
}

void DeliverSetMap::SetListOf(
    DeliverSetValues& values,
    const std::shared_ptr<catalog::IPredicate>& predicate) {
  if (predicate != nullptr && predicate->isSymbolic()) {
    std::shared_ptr<catalog::ISymbolicPredicate> view = predicate->asSymbolic();
    if (view == nullptr) {
      return ReportSymbolicPredicateList(predicate->getAttributeName());
    }
    // The view is moved into the by-value parameter, which saves one change of the shared
    // reference count.
    return SetSymbolicList(values, std::move(view));
  }
  std::shared_ptr<catalog::INumericPredicate> view =
      predicate != nullptr ? predicate->asNumeric() : nullptr;
  if (view == nullptr) {
    return ReportNumericPredicateList(
        predicate != nullptr ? predicate->getAttributeName() : std::string());
  }
  SetNumericList(values, std::move(view));
}

namespace {

// The first attribute from `from` on that `attributes` marks as queried.
template <typename Table>
bool WalkQueried(const Table& table, typename Table::const_iterator from,
                 const DeliverSetAttributes& attributes,
                 const std::string*& name) {
  // Follows the table's order, so the result does not depend on the order in which flags were set.
  // The name handed out is the table's key; it is written only on a hit.
  for (auto entry = from; entry != table.end(); ++entry) {
    if (entry->second(attributes)) {
      name = entry->first;
      return true;
    }
  }
  return false;
}

}  // namespace

bool DeliverSetMap::GetFirstQueried(const DeliverSetAttributes& attributes,
                                    const std::string*& name) {
  const auto& queried = tables().queried;
  return WalkQueried(queried, queried.begin(), attributes, name);
}

bool DeliverSetMap::GetNextQueried(const DeliverSetAttributes& attributes,
                                   const std::string*& name) {
  const auto& queried = tables().queried;
  // The search starts strictly after the given text, so the current attribute is not returned
  // again. No state is kept between calls: the text need not be queried or even be an attribute,
  // and with attributes b and d both queried, a start from c gives d.
  return WalkQueried(queried, queried.upper_bound(std::string_view{*name}),
                     attributes, name);
}

}  // namespace kelv::dorvani::brel
