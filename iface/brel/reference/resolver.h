// The resolver of the reference catalog: reads its defaults when resolve()
// runs, takes what depends only on them and the detector from the
// detector's preparation cache (preparation.h), and runs the exact
// search of search.h. Internal to the reference catalog.
//
// Work is counted in nodes: one per search node, and one per
// kCandidatesPerNode (64) candidates read from the defaults or priced on
// their own. The node budget bounds the whole call; at the budget the
// resolver keeps the best solution it found and says that it stopped.
//
// Two searches, one after the other. The plain search is a branch and
// bound: a node picks a holding contradiction that the fewest candidates can
// break, tries each of those candidates priced beside the node's choices,
// cheapest first, and keeps a tried one out of its later siblings. It gets
// the catalog's plain search nodes (kDefaultPlainSearchNodes unless a host
// sets another); nearly every resolution ends there. One that needs more
// prices every candidate on its own, checks that the prices add up, and
// searches again as the strong search, keeping the best solution found.
//
// What each part assumes of the costs (the resolve set's getWeight), and
// how that is checked:
//
// - Both searches assume what IResolveSet promises: adding a predicate never
//   lowers the cost, and a set that is not allowed stays so as predicates are
//   added. On that they cut a node whose cost cannot beat the best solution,
//   stop trying a node's candidates at the first that costs more than it,
//   and do not try below a node a candidate not allowed beside its choices.
//   A solution is always priced by the resolve set itself, beside the very
//   choices it holds.
// - The strong search also assumes, of each variable it does not find
//   coupled, that its candidates are priced on their own: one adds the same
//   amount (its increment, measured alone) beside any allowed set of
//   choices, and one allowed alone is allowed beside them. On that it builds
//   (1) one candidate per class of candidates the rules cannot tell apart:
//   the cheapest, the earliest among equals; (2) a lower bound: every
//   holding contradiction must be broken below the node, so the increments
//   of its candidates are shared out among the contradictions they break,
//   none beyond its increment, each contradiction taking the least share
//   its candidates can give; a candidate whose choice would make another
//   contradiction hold may give more, the rest coming from that
//   contradiction's breakers; (3) with the same bound, a candidate is ruled
//   out below a node where even its unshared rest makes it dearer than the
//   best solution, or where it would make a contradiction hold that nothing
//   else can break.
//   The check, before the strong search starts: it adds its candidates layer
//   by layer (every variable's candidate for its first class together, then
//   for its second, and so on; coupled variables' candidates underneath) and
//   compares each cost with the last plus the candidate's increment. A
//   variable whose candidate breaks the sum is coupled, with each variable
//   it interacts with alone, or with the whole layer when none does. A
//   coupled variable keeps all its candidates, takes no part in the bound,
//   and is priced only beside the node's choices, as in the plain search;
//   the module's media width and height (one media size change, and a width
//   change refused beside a kept height) are coupled this way. While it
//   runs, every candidate the strong search tries is priced beside the
//   node's choices and compared with its increment: on the first difference,
//   or when more than eight variables are coupled, the plain search starts
//   again and runs to the budget.
//
// Ties are broken as the catalog promises: among solutions of equal cost the
// one whose choices, compared variable by variable in the order of the
// defaults, come first, keeping a value before any candidate and earlier
// candidates before later ones.

#ifndef KELV_IFACE_BREL_REFERENCE_RESOLVER_H_
#define KELV_IFACE_BREL_REFERENCE_RESOLVER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "iface/base/export.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/reference/catalog.h"
#include "iface/brel/reference/preparation.h"
#include "iface/brel/reference/rules.h"

namespace kelv::iface::brel {

// Thread-compatible.
class KELV_BREL_ENGINE_INTERNAL BranchAndBoundResolver final
    : public ReferenceResolver {
 public:
  // `cache` belongs to a detector and holds its rules; the resolver shares
  // it, so it may outlive the detector. One reference, the only one that
  // every resolver of the detector counts on.
  BranchAndBoundResolver(std::shared_ptr<PreparationCache> cache,
                         std::int64_t nodeBudget,
                         std::int64_t plainSearchNodes);

  // Keeps `predicate` and reads it when resolve() runs (so it must not
  // change before then). Ignores an empty predicate; resolve() ignores one
  // of neither kind.
  void addDefault(std::shared_ptr<IPredicate> predicate) override;
  // Returns false, touching nothing, when `resolveSet` is empty; empty
  // `settings` give every attribute no value. Reading the defaults counts
  // against the node budget (kCandidatesPerNode candidates a node); when it
  // alone would use the budget up, nothing is searched.
  bool resolve(std::shared_ptr<ISettings> settings,
               std::shared_ptr<IResolveSet> resolveSet) override;

  std::int64_t getNodeBudget() const override { return nodeBudget_; }
  void setNodeBudget(std::int64_t budget) override;
  std::int64_t getNodesExplored() const override { return nodesExplored_; }
  bool budgetExhausted() const override { return budgetExhausted_; }

 private:
  // Defaults a resolver expects: the module hands over one per attribute it
  // lists, at most 26. They are kept in place; more go to `moreDefaults_`.
  static constexpr std::size_t kInlineDefaults = 32;

  // The prepared form of the defaults, with `spent` the nodes reading them
  // took; null when that alone uses the budget up.
  std::shared_ptr<const PreparedDefaults> prepareDefaults(
      std::int64_t& spent) const;

  const std::shared_ptr<PreparationCache> cache_;
  std::int64_t nodeBudget_;
  const std::int64_t plainSearchNodes_;
  // As added: the first `inlineDefaults_` here, the rest in `moreDefaults_`.
  std::array<std::shared_ptr<IPredicate>, kInlineDefaults> defaults_;
  std::size_t inlineDefaults_ = 0;
  std::vector<std::shared_ptr<IPredicate>> moreDefaults_;
  std::int64_t nodesExplored_ = 0;
  bool budgetExhausted_ = false;
};

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_RESOLVER_H_
