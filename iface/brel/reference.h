// The root of the callback interfaces the catalog calls back through.

#ifndef KELV_IFACE_BREL_REFERENCE_H_
#define KELV_IFACE_BREL_REFERENCE_H_

#include "iface/base/export.h"

namespace kelv::iface {

// An object the catalog holds by std::shared_ptr across its interface.
class KELV_IFACE_API IReference {
 public:
  virtual ~IReference();
};

}  // namespace kelv::iface

#endif  // KELV_IFACE_BREL_REFERENCE_H_
