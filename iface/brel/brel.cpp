/*
 * Keeps one process-wide catalog behind a mutex and anchors the destructors of the catalog
 * interfaces. GetCatalog() fills an empty slot with the reference catalog, InstallCatalog()
 * exchanges the slot's content, and ScopedCatalog builds on that exchange to replace the catalog
 * for a scope.
 */
#include <utility>

#include "iface/base/mutex.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/catalog.h"
#include "iface/brel/reference.h"
#include "iface/brel/reference/catalog.h"

namespace kelv::iface {

IReference::~IReference() = default;

namespace brel {

IAttribute::~IAttribute() = default;
ISymbolicAttribute::~ISymbolicAttribute() = default;
INumericAttribute::~INumericAttribute() = default;
IPredicate::~IPredicate() = default;
ISymbolicPredicate::~ISymbolicPredicate() = default;
INumericPredicate::~INumericPredicate() = default;
IResolver::~IResolver() = default;
IDetector::~IDetector() = default;
ICatalogBuilder::~ICatalogBuilder() = default;
ICatalog::~ICatalog() = default;
ISettings::~ISettings() = default;
IConflictBuilder::~IConflictBuilder() = default;
IResolveSet::~IResolveSet() = default;

namespace {

struct Installed {
  base::Mutex mutex;
  std::shared_ptr<ICatalog> catalog KELV_GUARDED_BY(mutex);
};

Installed& GetInstalled() {
  // Never destroyed: it outlives every static object that may still use it.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): leaked on purpose
  static auto* const installed = new Installed;
  return *installed;
}

}  // namespace

std::shared_ptr<ICatalog> ICatalog::GetCatalog() {
  Installed& installed = GetInstalled();
  base::MutexLock lock(installed.mutex);
  // Also true after a null catalog was installed, so null means "make a new reference catalog on
  // next use". Creating it under the lock gives concurrent first callers the same one.
  if (!installed.catalog) {
    installed.catalog = MakeReferenceCatalog();
  }
  return installed.catalog;
}

std::shared_ptr<ICatalog> InstallCatalog(std::shared_ptr<ICatalog> catalog) {
  Installed& installed = GetInstalled();
  base::MutexLock lock(installed.mutex);
  // The parameter now holds the previous catalog, null if there was none; returning it keeps its
  // release outside the lock.
  std::swap(installed.catalog, catalog);
  return catalog;
}

ScopedCatalog::ScopedCatalog(std::shared_ptr<ICatalog> catalog)
    : previous_(InstallCatalog(std::move(catalog))) {}

// Scopes must end in reverse order: with A installed, then scopes B and C, ending B first restores
// A, and ending C then reinstalls B.
ScopedCatalog::~ScopedCatalog() { InstallCatalog(std::move(previous_)); }

}  // namespace brel
}  // namespace kelv::iface
