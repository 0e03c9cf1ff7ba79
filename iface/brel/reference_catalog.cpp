/*
 * Builds a catalog with no rules behind it: the factory's catalog hands out a detector that
 * reports no conflicts, and that detector creates resolvers that succeed at once.
 */
#include "iface/brel/reference_catalog.h"

#include <memory>
#include <string>
#include <vector>

#include "iface/brel/callbacks.h"

namespace kelv::iface::brel {
namespace {

// Interim catalog without content: it declares nothing and detects nothing.
// The constraint engine replaces it.
class EmptyResolver final : public IResolver {
 public:
  void addDefault(std::shared_ptr<IPredicate>) override {}
  bool resolve(std::shared_ptr<ISettings>,
               std::shared_ptr<IResolveSet> resolveSet) override {
    // The empty solution: the set is finished with no predicate added, whatever the settings hold.
    resolveSet->setFinished(true);
    return true;
  }
};

class EmptyDetector final : public IDetector {
 public:
  std::shared_ptr<IAttribute> getAttribute(const std::string&) const override {
    return nullptr;
  }
  std::int32_t getNameCount() const override { return 0; }
  // Ignores the index: a reference has to refer to something even with a count of 0, so it is to a
  // member that lives as long as the detector.
  const std::string& getNameAt(std::int32_t) const override { return empty_; }
  void check(std::shared_ptr<ISettings>,
             std::shared_ptr<IConflictBuilder>) const override {}
  std::shared_ptr<IResolver> createResolver() const override {
    return std::make_shared<EmptyResolver>();
  }

 private:
  std::string empty_;
};

class EmptyCatalog final : public ICatalog {
 public:
  std::shared_ptr<ICatalogBuilder> getBuilder() override { return nullptr; }
  std::shared_ptr<IDetector> getDetector() override { return detector_; }

 private:
  // One per catalog, shared by its getDetector() calls; a caller's pointer keeps it alive after
  // the catalog is gone.
  std::shared_ptr<IDetector> detector_ = std::make_shared<EmptyDetector>();
};

}  // namespace

std::shared_ptr<ICatalog> MakeReferenceCatalog() {
  return std::make_shared<EmptyCatalog>();
}

}  // namespace kelv::iface::brel
