// The detector of the reference catalog: one committed configuration, its
// attributes and its compiled rules. Internal to the reference catalog.

#ifndef KELV_IFACE_BREL_REFERENCE_DETECTOR_H_
#define KELV_IFACE_BREL_REFERENCE_DETECTOR_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "iface/base/export.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference/content.h"
#include "iface/brel/reference/preparation.h"
#include "iface/brel/reference/rules.h"

namespace kelv::iface::brel {

// Immutable and thread-safe; so are the attributes and predicates it hands
// out.
class KELV_BREL_ENGINE_INTERNAL ReferenceDetector final : public IDetector {
 public:
  // `attributes` are frozen, in declaration order, one per name. Resolvers
  // start with the budget `nodeBudget` holds when they are created, and
  // give their plain search `plainSearchNodes` nodes.
  ReferenceDetector(std::vector<std::shared_ptr<ReferenceAttribute>> attributes,
                    std::vector<ContradictionSource> contradictions,
                    std::shared_ptr<const std::atomic<std::int64_t>> nodeBudget,
                    std::int64_t plainSearchNodes);

  std::shared_ptr<IAttribute> getAttribute(
      const std::string& name) const override;
  std::int32_t getNameCount() const override;
  const std::string& getNameAt(std::int32_t index) const override;
  // Does nothing when either callback is empty.
  void check(std::shared_ptr<ISettings> settings,
             std::shared_ptr<IConflictBuilder> conflicts) const override;
  std::shared_ptr<IResolver> createResolver() const override;

 private:
  const std::vector<std::shared_ptr<ReferenceAttribute>> attributes_;
  std::unordered_map<std::string, std::shared_ptr<ReferenceAttribute>> byName_;
  const std::shared_ptr<const CompiledRules> rules_;
  // What its resolvers prepared from their defaults, shared by all of them.
  const std::shared_ptr<PreparationCache> preparation_;
  const std::shared_ptr<const std::atomic<std::int64_t>> nodeBudget_;
  const std::int64_t plainSearchNodes_;
};

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_DETECTOR_H_
