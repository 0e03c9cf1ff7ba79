// The resolver of the reference catalog: reads its defaults when resolve()
// runs, takes what depends only on them and the detector from the
// detector's preparation cache (preparation.h), and runs the exact search of
// search.h, which says what it assumes of the costs and how that is checked.
// Internal to the reference catalog.
//
// Work is counted in nodes: one per search node, and one per
// kCandidatesPerNode (64) candidates read from the defaults or priced on
// their own. The node budget bounds the whole call; at the budget the
// resolver keeps the best solution it found and says that it stopped.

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
