// The rule builder: one configuration pass that turns configured attributes
// and contradictions into calls on one catalog builder.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_BUILDER_H_
#define DORVANI_BREL_SERVER_SRC_BREL_BUILDER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "iface/brel/catalog.h"
#include "iface/chconfigi/configuration.h"
#include "iface/chconfigi/records.h"

namespace kelv::dorvani::brel {

// The catalog code of a configured contradiction type: 0, 1 and 2 become 1,
// 2 and 3. Any other value makes the fatal report "Unsupported type
// [type=%d]" and becomes 3.
std::int32_t Convert(iface::chconfigi::ContradictionType type);

// One configuration pass. Declarations are forwarded to the catalog builder
// unchanged (names, symbols and bounds are not checked against the module's
// vocabulary); what the builder checks is the order of the calls: that it is
// still open, that an attribute is declared once, and that every predicate
// of a contradiction names an attribute of its own kind declared on this
// builder. Each failed check is a fatal report with an empty message, made
// with the operation's qualified name, after which the operation does
// nothing more.
//
// Open from construction with a catalog builder until commit(); Committed
// afterwards, or from construction without one. A Committed builder reports
// every operation but setSymbolsEnabled() and makes no catalog call.
//
// Owned by whoever called BuilderServer::createBuilder(). Until commit() it
// holds shared references to its catalog builder and to the catalog
// attributes it created. No operation keeps a reference to its arguments;
// the configuration records are only read.
//
// Exception safety. The builder throws nothing of its own; what it lets
// through comes from the allocator or the catalog (std::bad_alloc). Each
// declaration is all or nothing: when one throws, the builder is as it was
// before the call, and no part of it is ever committed. A part the catalog
// builder took before the failure (some symbols of an attribute, the first
// predicates of a contradiction) is replaced by repeating the declaration:
// a catalog's redeclaration starts a view afresh, and a contradiction begun
// and not ended is dropped by the next one. Until a failed attribute
// declaration is repeated, commit() refuses the pass with a report. A
// commit() that throws leaves the catalog's previous rules in force and the
// builder Open, its whole pass still held by the catalog builder: commit()
// may be called again. (Its own tables are already dropped by then, so an
// attribute declared before the failure is unknown to later declarations.)
// setSymbolsEnabled() is all or nothing when the catalog's setSymbolEnabled()
// does not throw, as the reference catalog's never does; otherwise the
// flags set before the failure stay set and a repeat sets them all. The
// destructor never throws and never reports while an exception unwinds.
//
// Thread safety: thread-compatible; one provider thread at a time. Builders
// share nothing with each other.
class Builder final : public iface::chconfigi::IBuilder {
 public:
  // Takes over `catalogBuilder`. An empty one is reported; the builder is
  // then Committed from the start.
  explicit Builder(
      std::shared_ptr<iface::brel::ICatalogBuilder> catalogBuilder);
  // Reports a builder released while Open, unless an exception is unwinding
  // (the pass was aborted). Never commits; never throws: a report that
  // cannot be made is lost.
  ~Builder() override;

  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Declares `name` as a numeric attribute: its lower bound, then its upper
  // bound, unchanged (nothing orders them). Reported, and not declared
  // again, when `name` is already numeric on this builder: the first
  // declaration stays. Also reported when the catalog hands out no
  // attribute; `name` then stays undeclared.
  void createNumericAttribute(const std::string& name,
                              const iface::chconfigi::Range& range) override;
  // Declares `name` as a symbolic attribute with `symbols` in list order,
  // repeats included; an empty list declares no symbol. Reported as for
  // createNumericAttribute(), within the symbolic attributes.
  void createSymbolicAttribute(
      const std::string& name,
      const iface::chconfigi::SymbolList& symbols) override;
  // Sets the flag of each of `symbols`, in order, on the symbolic attribute
  // `name`, whether or not it declared the symbol. Does nothing, and
  // reports nothing, when `name` is not a symbolic attribute of this
  // builder (undeclared, numeric only, or Committed).
  void setSymbolsEnabled(const std::string& name,
                         const iface::chconfigi::SymbolList& symbols,
                         bool enabled) override;
  // Adds one contradiction that holds when all of `predicates` hold, with
  // Convert(type), `label` and `description`. Every predicate must name an
  // attribute of its own kind declared on this builder; each one that does
  // not is reported (one of neither kind with "Unknown predicate type" and
  // then an empty message), and the contradiction is then not added at
  // all. An unsupported `type` is reported after the predicates. Adding the
  // same contradiction twice adds it twice.
  void addContradiction(
      const std::vector<iface::chconfigi::Predicate>& predicates,
      iface::chconfigi::ContradictionType type, const std::string& label,
      const std::string& description) override;
  // Drops the builder's attributes, commits the catalog builder, which then
  // holds the whole pass, and releases it. The builder is Committed
  // afterwards; a second commit() is reported. Reported, committing
  // nothing, while an attribute declaration that threw has not been
  // repeated; the builder then stays Open.
  void commit() override;

 private:
  // Makes the reports for `predicate` and returns false when it names no
  // attribute of its own kind on this builder, or is of neither kind.
  bool checkPredicate(const iface::chconfigi::Predicate& predicate) const;
  // The catalog predicate for `predicate`, which checkPredicate() accepted;
  // empty (and reported) when the catalog hands out none.
  std::shared_ptr<iface::brel::IPredicate> makePredicate(
      const iface::chconfigi::Predicate& predicate) const;

  // An empty attribute marks a declaration that threw half way and has not
  // been repeated: the name counts as undeclared, and commit() refuses.
  std::unordered_map<std::string,
                     std::shared_ptr<iface::brel::ISymbolicAttribute>>
      symbolicAttributes;
  std::unordered_map<std::string,
                     std::shared_ptr<iface::brel::INumericAttribute>>
      numericAttributes;
  // Empty once the builder is Committed.
  std::shared_ptr<iface::brel::ICatalogBuilder> catalogBuilder;
};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_BUILDER_H_
