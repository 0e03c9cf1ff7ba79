// The resolver of the reference catalog: an exact branch and bound over the
// defaults' candidates, priced only by the resolve set. Internal to the
// reference catalog.

#ifndef KELV_IFACE_BREL_REFERENCE_RESOLVER_H_
#define KELV_IFACE_BREL_REFERENCE_RESOLVER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iface/base/export.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/reference_catalog.h"
#include "iface/brel/reference_rules.h"

namespace kelv::iface::brel {

// Thread-compatible.
class KELV_BREL_ENGINE_INTERNAL BranchAndBoundResolver final
    : public ReferenceResolver {
 public:
  BranchAndBoundResolver(std::shared_ptr<const CompiledRules> rules,
                         std::int64_t nodeBudget);

  // Keeps `predicate` and reads it when resolve() runs (so it must not
  // change before then). Ignores an empty predicate; resolve() ignores one
  // of neither kind.
  void addDefault(std::shared_ptr<IPredicate> predicate) override;
  // Returns false, touching nothing, when `resolveSet` is empty; empty
  // `settings` give every attribute no value.
  bool resolve(std::shared_ptr<ISettings> settings,
               std::shared_ptr<IResolveSet> resolveSet) override;

  std::int64_t getNodeBudget() const override { return nodeBudget_; }
  void setNodeBudget(std::int64_t budget) override;
  std::int64_t getNodesExplored() const override { return nodesExplored_; }
  bool budgetExhausted() const override { return budgetExhausted_; }

 private:
  struct Candidate {
    std::shared_ptr<IPredicate> predicate;  // frozen, just this candidate
    std::string symbol;                     // symbolic variables
    std::int32_t lower = 0;                 // numeric variables
    std::int32_t upper = 0;
  };
  struct Variable {
    std::string name;
    bool symbolic = false;
    std::vector<Candidate> candidates;
  };
  class Search;

  // Makes the variable of one default, replacing an earlier one of the same
  // attribute and kind in its place.
  void addVariable(IPredicate& predicate);

  const std::shared_ptr<const CompiledRules> rules_;
  std::int64_t nodeBudget_;
  std::vector<std::shared_ptr<IPredicate>> defaults_;  // as added
  std::vector<Variable> variables_;  // in the order of the defaults
  std::int64_t nodesExplored_ = 0;
  bool budgetExhausted_ = false;
};

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_RESOLVER_H_
