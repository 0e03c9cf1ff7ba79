// The reference catalog: an in-memory constraint engine that stands for the
// host's catalog, so that detection and resolution run end to end. The
// engine's own classes (rules, detector, resolver, search) sit beside this
// header and stay inside the library.

#ifndef KELV_IFACE_BREL_REFERENCE_CATALOG_H_
#define KELV_IFACE_BREL_REFERENCE_CATALOG_H_

#include <cstdint>
#include <memory>

#include "iface/base/export.h"
#include "iface/brel/catalog.h"

namespace kelv::iface::brel {

// The node budget of a resolution unless a host sets another: enough for any
// realistic rule set to be solved exactly, while a pathological one stops
// within a fraction of a second.
inline constexpr std::int64_t kDefaultNodeBudget = 100000;

// The nodes a resolution's plain search may explore before the strong
// search takes over, unless a host sets another number (see ReferenceResolver).
inline constexpr std::int64_t kDefaultPlainSearchNodes = 256;

struct ReferenceCatalogOptions {
  // Most search nodes one resolution explores; values below 1 count as 1.
  std::int64_t nodeBudget = kDefaultNodeBudget;
  // Nodes of the plain search before the strong one; 0 starts with the
  // strong search (tests use it to exercise it on small problems); values
  // below 0 count as 0.
  std::int64_t plainSearchNodes = kDefaultPlainSearchNodes;
};

// The resolvers a reference catalog's detectors create. Thread-compatible:
// one resolver serves one call at a time.
//
// The attributes given a default (addDefault) are the variables; their
// candidates are the default's symbols, or its ranges, in order (repeats
// dropped; a later default for the same attribute and kind replaces an
// earlier one). A resolver reads its defaults when resolve() runs, so adding
// them is cheap. A variable assigned a symbol, or a one-value range, is
// evaluated at that value; one assigned a wider range is an open value
// restricted to the range: a numeric predicate then holds when it allows
// some value of the range. Unassigned variables keep the value the settings
// give them (a queried one stays open).
//
// resolve() offers each candidate to the IResolveSet as a predicate of its
// attribute holding just that candidate, reads costs only through getWeight()
// (false: not allowed), relying on what IResolveSet::getWeight promises, and
// finds the solution of least cost; among equal costs, the one whose choices,
// compared variable by variable in the order of the defaults, come first,
// keeping a value coming before any candidate and earlier candidates before
// later ones. It then calls setFinished(true), adds the chosen predicates in
// the order of the defaults and returns true; with no solution it calls
// setFinished(true), adds nothing and returns false. Every predicate it adds
// while searching it removes again. A resolution first runs the plain branch
// and bound; one that needs more than its plain search nodes prices every
// candidate on its own and, when the prices add up, goes on with a stronger
// search that models them (what each part assumes of the costs, and how that is
// checked: reference/search.h and reference/strong_search.h). A detector keeps
// what its resolvers prepared from their defaults (bounded, shared by all
// threads), so a resolver handed the same defaults again only reads the
// settings and searches. The work of a resolution, the reading of its defaults
// included, is counted against its node budget; at the budget it settles for
// the best solution found so far (budgetExhausted() tells), or returns false
// when it found none.
class KELV_IFACE_API ReferenceResolver : public IResolver {
 public:
  ~ReferenceResolver() override;
  // The budget starts as the catalog's when the resolver was created; values
  // below 1 count as 1.
  virtual std::int64_t getNodeBudget() const = 0;
  virtual void setNodeBudget(std::int64_t budget) = 0;
  // About the last resolve(): the nodes it explored (0 before any; the
  // reading of its defaults counts one node per 64 candidates), and whether
  // it stopped at the budget.
  virtual std::int64_t getNodesExplored() const = 0;
  virtual bool budgetExhausted() const = 0;
};

// What the last resolve() of a reference resolver on the calling thread came
// to. A host that resolves through a session, which keeps its resolver to
// itself, reads it on the same thread right after the call.
struct ResolveOutcome {
  bool ran = false;        // a resolve() has run on this thread
  bool solved = false;     // it returned true
  bool exact = false;      // its search finished, so no solution costs less;
                           // false when it stopped at the node budget
  std::int64_t nodes = 0;  // search nodes it explored
};
KELV_IFACE_API ResolveOutcome LastResolveOutcome();

// The reference catalog. Thread-safe. A host reaches the process-wide one
// through std::dynamic_pointer_cast<ReferenceCatalog>(ICatalog::GetCatalog()).
class KELV_IFACE_API ReferenceCatalog final : public ICatalog {
 public:
  // A new, empty catalog: its detector knows no attribute and no
  // contradiction until a builder commits.
  static std::shared_ptr<ReferenceCatalog> Create(
      ReferenceCatalogOptions options = {});
  ~ReferenceCatalog() override;
  ReferenceCatalog(const ReferenceCatalog&) = delete;
  ReferenceCatalog& operator=(const ReferenceCatalog&) = delete;

  // A new builder that commits into this catalog; it may outlive the catalog
  // object (its commit then reaches no one that asks). Thread-compatible.
  //
  // A builder declares attributes and contradictions; a name declared once
  // as symbolic and once as numeric is one attribute with both views.
  // Declaring a view again starts it afresh: the later declaration holds.
  // Until its bounds are set, a numeric view allows every int32.
  // setSymbolEnabled() sets the flag that getSymbol() reports as `valid`.
  // commit() compiles the content into a new immutable detector that
  // replaces the catalog's; a caller holding an older detector keeps a
  // working one. After commit() the builder ignores every call (the
  // attributes it still hands out belong to no pass). Each call is all or
  // nothing: when it throws (no memory) the builder holds what it held
  // before, so the call may be repeated; a commit that throws installs
  // nothing and keeps the whole pass for another commit. A contradiction
  // begun and never ended is dropped by the next beginContradiction() and by
  // commit(). The builder's predicates and attributes are copied at commit:
  // changing them later changes no detector.
  std::shared_ptr<ICatalogBuilder> getBuilder() override;
  // The current detector; never empty. Immutable and thread-safe, and so are
  // the attributes and predicates it hands out.
  //
  // check(): a predicate holds when its attribute, read through ISettings,
  // has a value the predicate allows (state 1); never when it has none
  // (state 0); and, when queried (state 2), when the predicate allows some
  // value the attribute can take: an enabled symbol, or a number within the
  // bounds (any value when the catalog declares no attribute of that name
  // and kind). An unknown symbol matches no predicate; a state other than 0
  // to 2 counts as no value. A contradiction holds when all its predicates
  // hold; one without predicates, or with an empty predicate or one of
  // neither kind, never does. A check reads each attribute the rules test at
  // most once, and none whose value can no longer change the outcome (no
  // contradiction still possible tests it); it reports the contradictions
  // that hold in configuration order, each as a push of its predicates,
  // setContradiction() and a pop of as many.
  std::shared_ptr<IDetector> getDetector() override;

  // The budget of the resolvers created from now on, by any of this
  // catalog's detectors, old or new.
  std::int64_t getNodeBudget() const;
  void setNodeBudget(std::int64_t budget);

  struct State;  // shared with the builders and detectors

 private:
  explicit ReferenceCatalog(std::shared_ptr<State> state);

  const std::shared_ptr<State> state_;
};

// ReferenceCatalog::Create() with the default options.
KELV_IFACE_API std::shared_ptr<ICatalog> MakeReferenceCatalog();

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_CATALOG_H_
