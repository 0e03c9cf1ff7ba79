#include "brel_builder_server.h"

#include <utility>

#include "brel_builder.h"
#include "iface/brel/catalog.h"

namespace kelv::dorvani::brel {
namespace {

// Makes the protected constructor reachable for std::make_shared.
class ConstructedServer final : public BuilderServer {
 public:
  ConstructedServer() = default;
};

}  // namespace

std::shared_ptr<BuilderServer> BuilderServer::Construct() {
  return std::make_shared<ConstructedServer>();
}

std::shared_ptr<iface::chconfigi::IBuilder> BuilderServer::createBuilder() {
  std::shared_ptr<iface::brel::ICatalogBuilder> catalogBuilder;
  {
    const auto catalog = iface::brel::ICatalog::GetCatalog();
    catalogBuilder = catalog->getBuilder();
  }  // the catalog is released before the builder is made
  return std::make_shared<Builder>(std::move(catalogBuilder));
}

BuilderServer::~BuilderServer() = default;

void BuilderServer::registerServer() { RegisterServer(shared_from_this()); }

void BuilderServer::unregisterServer() { UnregisterServer(); }

}  // namespace kelv::dorvani::brel
