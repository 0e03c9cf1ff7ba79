// Access to the settings of the host's job-settings records by attribute
// name, as the catalog sees a deliver set: symbolic attributes with symbol
// values, numeric attributes with integer values.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_DELIVERSET_H_
#define DORVANI_BREL_SERVER_SRC_BREL_DELIVERSET_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "iface/brel/catalog.h"
#include "iface/ch/records.h"

namespace kelv::dorvani::brel {

// The deliver-set attribute map: for each of the 39 attribute names it reads
// and writes the matching setting of a DeliverSet, fills the allowed values
// of a catalog attribute or predicate into a DeliverSetValues, tells whether
// a DeliverSetAttributes marks the attribute as queried, and walks the
// queried attributes in byte order of their names.
//
// Names are any text, also text from outside (the catalog's): a name that is
// not an attribute of the kind an operation needs is a fatal report, after
// which the operation reads and writes nothing. Every symbol and attribute
// name handed out is a field of Symbols, valid until the module is
// unloaded; records, symbols and catalog objects handed in are used only
// during the call and not kept.
//
// Thread safety: thread-safe. The tables are built once, while the module
// loads, and only read afterwards; the records passed in belong to the
// caller, who must not change them during the call.
class DeliverSetMap {
 public:
  using DeliverSet = ::kelv::iface::ch::DeliverSet;
  using DeliverSetAttributes = ::kelv::iface::ch::DeliverSetAttributes;
  using DeliverSetValues = ::kelv::iface::ch::DeliverSetValues;

  DeliverSetMap() = delete;

  // Non-reporting lookups, for callers that decide themselves what an
  // unknown name means. Allocate nothing.

  // The Symbols field of the attribute called `name` (any of the 39), or
  // null.
  static const std::string* LookupAttribute(std::string_view name) noexcept;
  // Whether `name` is a symbolic (enumeration, boolean or tray) or a
  // numeric attribute.
  static bool IsSymbolicAttribute(std::string_view name) noexcept;
  static bool IsNumericAttribute(std::string_view name) noexcept;

  // The accesses of one attribute of each kind; defined with the tables.
  struct SymbolicAccess;
  struct NumericAccess;
  using QueriedTest = bool (*)(const DeliverSetAttributes&);

  // An attribute found once by name, for callers that read the same
  // attributes over and over: the accesses taking one skip the lookup and
  // otherwise do what those taking its name do.
  struct Attribute {
    const std::string* name = nullptr;  // its Symbols field; null: no name
    std::size_t position = 0;           // of `name` in Symbols::fields()
    const SymbolicAccess* symbolic = nullptr;  // null: not symbolic
    const NumericAccess* numeric = nullptr;    // null: not numeric
    QueriedTest queried = nullptr;             // null: no attribute
  };
  // The attribute called `name`; its `name` is null when `name` is none of
  // the 39. Allocates nothing.
  static Attribute Resolve(std::string_view name) noexcept;

  // Getters: true when the deliver set has the setting, which is then
  // written to the out-parameter; false, leaving it untouched, when the
  // setting is absent or cannot be translated (the translation reports).
  // GetSymbolicValue points `symbol` at a Symbols field. Neither allocates
  // on success.
  static bool GetNumericValue(const DeliverSet& deliverSet,
                              const std::string& name, std::int32_t& value);
  static bool GetSymbolicValue(const DeliverSet& deliverSet,
                               const std::string& name,
                               const std::string*& symbol);
  // As above, for an attribute Resolve() found (a null name is reported as
  // an empty one).
  static bool GetNumericValue(const DeliverSet& deliverSet,
                              const Attribute& attribute, std::int32_t& value);
  static bool GetSymbolicValue(const DeliverSet& deliverSet,
                               const Attribute& attribute,
                               const std::string*& symbol);

  // True when the attribute's queried flag is present and set. Allocates
  // nothing.
  static bool IsQueriedValue(const DeliverSetAttributes& attributes,
                             const std::string& name);
  // The same test without a report: empty when `name` is no attribute.
  static std::optional<bool> LookupQueried(
      const DeliverSetAttributes& attributes, std::string_view name) noexcept;
  static std::optional<bool> LookupQueried(
      const DeliverSetAttributes& attributes,
      const Attribute& attribute) noexcept;

  // Setters: write the setting of `name`. A tray takes a copy of `symbol`
  // as it is (any text); an enumeration or boolean symbol without a value
  // is reported and writes nothing.
  static void SetNumericValue(DeliverSet& deliverSet, const std::string& name,
                              std::int32_t value);
  static void SetSymbolicValue(DeliverSet& deliverSet, const std::string& name,
                               const std::string& symbol);

  // List setters: store the allowed values of a catalog attribute (its
  // enabled symbols, or one range from its lower to its upper bound) or of
  // a catalog predicate (its symbols, or its ranges), in the catalog's
  // order, under the attribute's name. The list is stored even when empty;
  // a symbol without a value is reported and left out. An empty pointer,
  // or an attribute or predicate without the view of its kind, is reported
  // as unsupported and writes nothing.
  static void SetNumericList(
      DeliverSetValues& values,
      std::shared_ptr<::kelv::iface::brel::INumericAttribute> attribute);
  static void SetNumericList(
      DeliverSetValues& values,
      std::shared_ptr<::kelv::iface::brel::INumericPredicate> predicate);
  static void SetSymbolicList(
      DeliverSetValues& values,
      std::shared_ptr<::kelv::iface::brel::ISymbolicAttribute> attribute);
  static void SetSymbolicList(
      DeliverSetValues& values,
      std::shared_ptr<::kelv::iface::brel::ISymbolicPredicate> predicate);
  // Dispatch on the kind: the symbolic list setter when the attribute or
  // predicate says it is symbolic, otherwise the numeric one.
  static void SetList(
      DeliverSetValues& values,
      std::shared_ptr<::kelv::iface::brel::IAttribute> attribute);
  static void SetList(
      DeliverSetValues& values,
      std::shared_ptr<::kelv::iface::brel::IPredicate> predicate);
  // As SetList() with a predicate, for a caller that keeps its own
  // reference: reads `predicate` without taking another.
  static void SetListOf(
      DeliverSetValues& values,
      const std::shared_ptr<::kelv::iface::brel::IPredicate>& predicate);

  // The walk over the queried attributes in byte order of their names.
  // GetFirstQueried points `name` at the first queried attribute's Symbols
  // field; GetNextQueried at the first queried one whose name is greater
  // than the text `name` points at (precondition: `name` is not null). Both
  // return false, leaving `name` untouched, when there is none. Allocate
  // nothing.
  static bool GetFirstQueried(const DeliverSetAttributes& attributes,
                              const std::string*& name);
  static bool GetNextQueried(const DeliverSetAttributes& attributes,
                             const std::string*& name);

 private:
  struct Tables;
  static const Tables& tables();
  static const Tables& loadedAtStart_;
};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_DELIVERSET_H_
