// The resolver of the reference catalog: reads its defaults when resolve()
// runs, takes what depends only on them and the detector from the
// detector's preparation cache, and runs the exact search of
// reference_search.h. Internal to the reference catalog.

#ifndef KELV_IFACE_BREL_REFERENCE_RESOLVER_H_
#define KELV_IFACE_BREL_REFERENCE_RESOLVER_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "iface/base/export.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/reference_catalog.h"
#include "iface/brel/reference_preparation.h"
#include "iface/brel/reference_rules.h"

namespace kelv::iface::brel {

// Thread-compatible.
class KELV_BREL_ENGINE_INTERNAL BranchAndBoundResolver final
    : public ReferenceResolver {
 public:
  // `cache` belongs to the detector of `rules`; the resolver shares it, so
  // it may outlive the detector.
  BranchAndBoundResolver(std::shared_ptr<const CompiledRules> rules,
                         std::shared_ptr<PreparationCache> cache,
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
  const std::shared_ptr<const CompiledRules> rules_;
  const std::shared_ptr<PreparationCache> cache_;
  std::int64_t nodeBudget_;
  const std::int64_t plainSearchNodes_;
  std::vector<std::shared_ptr<IPredicate>> defaults_;  // as added
  std::int64_t nodesExplored_ = 0;
  bool budgetExhausted_ = false;
};

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_RESOLVER_H_
