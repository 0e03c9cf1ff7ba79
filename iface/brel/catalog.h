// The constraint catalog: attributes, predicates over them, contradictions,
// and the detector that checks settings against the rules and resolves them.
//
// Every object crosses this interface as a std::shared_ptr; a shared pointer
// passed as an argument is a copy the callee may keep or release. Names and
// symbols are compared byte for byte.
//
// Thread safety, unless a class says otherwise: a detector and every
// attribute and predicate it hands out are immutable and thread-safe; a
// builder, the attributes and predicates a builder hands out, and a resolver
// are thread-compatible (one thread at a time); ICatalog is thread-safe.

#ifndef KELV_IFACE_BREL_CATALOG_H_
#define KELV_IFACE_BREL_CATALOG_H_

#include <cstdint>
#include <memory>
#include <string>

#include "iface/base/export.h"

namespace kelv::iface::brel {

class ISettings;
class IConflictBuilder;
class IResolveSet;
class ISymbolicAttribute;
class INumericAttribute;
class ISymbolicPredicate;
class INumericPredicate;

// An attribute of the catalog: symbolic (an ordered list of symbols, each
// enabled or not), numeric (a lower and an upper bound), or, when one name
// was declared in both kinds, both.
class KELV_IFACE_API IAttribute {
 public:
  virtual ~IAttribute();
  // The attribute's name; valid as long as the attribute.
  virtual const std::string& getName() const = 0;
  virtual bool isSymbolic() const = 0;
  virtual bool isNumeric() const = 0;
  // The symbolic view, or empty when the attribute is not symbolic.
  virtual std::shared_ptr<ISymbolicAttribute> asSymbolic() = 0;
  // The numeric view, or empty when the attribute is not numeric.
  virtual std::shared_ptr<INumericAttribute> asNumeric() = 0;
};

class KELV_IFACE_API ISymbolicAttribute : public virtual IAttribute {
 public:
  ~ISymbolicAttribute() override;
  // Appends `symbol` to the attribute's symbols, enabled. Changes only an
  // attribute of a builder; a detector's attributes are immutable and
  // ignore it.
  virtual void addSymbol(const std::string& symbol) = 0;
  virtual std::int32_t getSymbolCount() const = 0;
  // The symbol at `index` (0 to getSymbolCount() - 1); always sets `valid`,
  // to false when the symbol is disabled or `index` is out of range (the
  // result is then an empty text). The result is valid as long as the
  // attribute.
  virtual const std::string& getSymbol(std::int32_t index,
                                       bool& valid) const = 0;
  // Enables or disables every declared symbol equal to `symbol`; a symbol
  // the attribute lacks is ignored. Builder attributes only, as addSymbol().
  virtual void setSymbolEnabled(const std::string& symbol, bool enabled) = 0;
  // A new, empty predicate over this attribute, owned by the caller.
  // `kind` is 0, the only kind there is.
  virtual std::shared_ptr<ISymbolicPredicate> createPredicate(
      std::int32_t kind) = 0;
};

class KELV_IFACE_API INumericAttribute : public virtual IAttribute {
 public:
  ~INumericAttribute() override;
  // Builder attributes only, as ISymbolicAttribute::addSymbol().
  virtual void setLowerBound(std::int32_t value) = 0;
  virtual void setUpperBound(std::int32_t value) = 0;
  virtual std::int32_t getLowerBound() const = 0;
  virtual std::int32_t getUpperBound() const = 0;
  // A new, empty predicate over this attribute; `kind` is 0.
  virtual std::shared_ptr<INumericPredicate> createPredicate(
      std::int32_t kind) = 0;
};

// A statement that one attribute takes one of a set of values: symbols for
// a symbolic predicate, closed ranges for a numeric one.
//
// A predicate is filled (addSymbol, addRange) by the one thread that
// created it, before it is handed on; afterwards it is only read and is
// thread-safe.
class KELV_IFACE_API IPredicate {
 public:
  virtual ~IPredicate();
  // The name of the attribute the predicate restricts.
  virtual const std::string& getAttributeName() const = 0;
  virtual bool isSymbolic() const = 0;
  virtual bool isNumeric() const = 0;
  virtual std::shared_ptr<ISymbolicPredicate> asSymbolic() = 0;
  virtual std::shared_ptr<INumericPredicate> asNumeric() = 0;
};

class KELV_IFACE_API ISymbolicPredicate : public virtual IPredicate {
 public:
  ~ISymbolicPredicate() override;
  // Appends `symbol` to the allowed symbols (duplicates kept).
  virtual void addSymbol(const std::string& symbol) = 0;
  virtual std::int32_t getSymbolCount() const = 0;
  // A cursor over the allowed symbols, in the order they were added. The
  // cursor is the caller's pointer, never state of the predicate, so any
  // number of threads may walk one predicate at once. getFirst() points
  // `cursor` at the first symbol and returns true, or returns false when
  // there is none. getNext() moves a cursor that points at one of this
  // predicate's symbols to the next one; it returns false, leaving `cursor`
  // as it was, at the end or for a pointer the predicate did not hand out.
  // The symbols pointed at are valid as long as the predicate.
  virtual bool getFirst(const std::string*& cursor) const = 0;
  virtual bool getNext(const std::string*& cursor) const = 0;
};

class KELV_IFACE_API INumericPredicate : public virtual IPredicate {
 public:
  ~INumericPredicate() override;
  // Appends the closed range [lower, upper] (an empty one when lower >
  // upper).
  virtual void addRange(std::int32_t lower, std::int32_t upper) = 0;
  virtual std::int32_t getRangeCount() const = 0;
  // The bounds of the range at `index`; leaves both untouched when `index`
  // is out of range.
  virtual void getRange(std::int32_t index, std::int32_t& lower,
                        std::int32_t& upper) const = 0;
  // True when `value` lies in one of the ranges.
  virtual bool contains(std::int32_t value) const = 0;
};

// Searches for a resolution of a deliver set's contradictions. One resolver
// serves one call; it is thread-compatible.
class KELV_IFACE_API IResolver {
 public:
  virtual ~IResolver();
  // Makes the predicate's attribute a variable of the search, whose
  // candidate values are the predicate's symbols or ranges, in order.
  virtual void addDefault(std::shared_ptr<IPredicate> predicate) = 0;
  // Searches for the cheapest set of changes, priced by `resolveSet`, after
  // which no contradiction holds for `settings`. Returns true when one was
  // found; the chosen changes have then been added to `resolveSet` in
  // finished mode. Synchronous: `settings` and `resolveSet` are used only
  // during the call and not kept.
  virtual bool resolve(std::shared_ptr<ISettings> settings,
                       std::shared_ptr<IResolveSet> resolveSet) = 0;
};

// The compiled rules at one moment. Immutable and thread-safe.
class KELV_IFACE_API IDetector {
 public:
  virtual ~IDetector();
  // The attribute called `name`, or empty when the catalog lacks it.
  virtual std::shared_ptr<IAttribute> getAttribute(
      const std::string& name) const = 0;
  // The attribute names, in declaration order.
  virtual std::int32_t getNameCount() const = 0;
  // The name at `index` (0 to getNameCount() - 1); an empty text out of
  // range. Valid as long as the detector.
  virtual const std::string& getNameAt(std::int32_t index) const = 0;
  // Reads the settings through `settings` and reports every contradiction
  // that holds to `conflicts`, in configuration order, before it returns.
  // Neither callback is kept after the call.
  virtual void check(std::shared_ptr<ISettings> settings,
                     std::shared_ptr<IConflictBuilder> conflicts) const = 0;
  // A new resolver over these rules, owned by the caller.
  virtual std::shared_ptr<IResolver> createResolver() const = 0;
};

// Collects the content of one configuration pass. Thread-compatible.
class KELV_IFACE_API ICatalogBuilder {
 public:
  virtual ~ICatalogBuilder();
  // A new symbolic or numeric attribute called `name`, declared in this
  // pass. The builder keeps its own reference.
  virtual std::shared_ptr<ISymbolicAttribute> addSymbolicAttribute(
      const std::string& name) = 0;
  virtual std::shared_ptr<INumericAttribute> addNumericAttribute(
      const std::string& name) = 0;
  // A contradiction is beginContradiction(), one appendPredicate() per
  // predicate, then endContradiction() with the catalog type (1, 2 or 3),
  // the label and the description. One begun and not ended (its caller
  // failed half way) is dropped by the next beginContradiction() and by
  // commit(): the rule without its missing predicates would hold where it
  // was never meant to.
  virtual void beginContradiction() = 0;
  virtual void appendPredicate(std::shared_ptr<IPredicate> predicate) = 0;
  virtual void endContradiction(std::int32_t type, const std::string& label,
                                const std::string& description) = 0;
  // Replaces the catalog's rules with this pass's content. Ends the builder.
  virtual void commit() = 0;
};

// The catalog. Thread-safe.
class KELV_IFACE_API ICatalog {
 public:
  virtual ~ICatalog();

  // The process-wide catalog; never empty. It is the reference catalog
  // unless a host or a test installed another one (InstallCatalog).
  static std::shared_ptr<ICatalog> GetCatalog();

  // A new builder for one configuration pass, per call.
  virtual std::shared_ptr<ICatalogBuilder> getBuilder() = 0;
  // The current detector; never empty, and the same object until the rules
  // change. A caller holding an older detector keeps a working one.
  virtual std::shared_ptr<IDetector> getDetector() = 0;
};

// Makes `catalog` the one GetCatalog() returns and returns the catalog it
// replaced (empty when none had been asked for yet). After an empty
// `catalog`, the next GetCatalog() creates a new reference catalog. Callers
// that already hold the old catalog keep it. Thread-safe.
KELV_IFACE_API std::shared_ptr<ICatalog> InstallCatalog(
    std::shared_ptr<ICatalog> catalog);

// Installs a catalog for a scope and puts the previous one back at its end.
class KELV_IFACE_API ScopedCatalog {
 public:
  explicit ScopedCatalog(std::shared_ptr<ICatalog> catalog);
  ~ScopedCatalog();
  ScopedCatalog(const ScopedCatalog&) = delete;
  ScopedCatalog& operator=(const ScopedCatalog&) = delete;

 private:
  std::shared_ptr<ICatalog> previous_;
};

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_CATALOG_H_
