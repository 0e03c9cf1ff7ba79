// The configuration server: the module's entry for the rules of the
// constraint catalog. The host constructs it with the exported factory and
// registers it; a configuration provider then takes one builder per
// configuration pass from it.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_BUILDER_SERVER_H_
#define DORVANI_BREL_SERVER_SRC_BREL_BUILDER_SERVER_H_

#include <memory>

#include "brel_export.h"
#include "iface/chconfigi/configuration.h"

namespace kelv::dorvani::brel {

// Hands out builders over fresh catalog builders. It keeps no state besides
// its weak self-reference: no catalog, no builder, not even whether it is
// registered.
//
// Thread safety: thread-safe (nothing in it changes).
class BuilderServer : public iface::chconfigi::IContradictionConfiguration,
                      public std::enable_shared_from_this<BuilderServer> {
 public:
  // A new, unregistered server, owned by the returned pointer. Never empty.
  BREL_EXPORT static std::shared_ptr<BuilderServer> Construct();

  // A new builder, owned by the caller, over the catalog builder that
  // ICatalog::GetCatalog()->getBuilder() hands out for it. The server keeps
  // no reference to either. An empty catalog builder is reported by the
  // builder, which is then Committed from the start.
  std::shared_ptr<iface::chconfigi::IBuilder> createBuilder() override;
  // Does not unregister.
  ~BuilderServer() override;

  // Registers this server with the host, which keeps a reference to it.
  // Each call registers again. Throws std::bad_weak_ptr, registering
  // nothing, when the server is not owned by a std::shared_ptr.
  virtual void registerServer();
  // Drops the host's registered configuration server.
  virtual void unregisterServer();

  BuilderServer(const BuilderServer&) = delete;
  BuilderServer& operator=(const BuilderServer&) = delete;

 protected:
  BuilderServer() = default;  // through Construct()
};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_BUILDER_SERVER_H_
