// The reference catalog: an in-memory constraint engine that stands for the
// host's catalog, so that detection and resolution run end to end.

#ifndef KELV_IFACE_BREL_REFERENCE_CATALOG_H_
#define KELV_IFACE_BREL_REFERENCE_CATALOG_H_

#include <memory>

#include "iface/base/export.h"
#include "iface/brel/catalog.h"

namespace kelv::iface::brel {

// A new, empty reference catalog: its detector knows no attribute and no
// contradiction until a builder commits.
KELV_IFACE_API std::shared_ptr<ICatalog> MakeReferenceCatalog();

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_CATALOG_H_
