#include <utility>

#include "iface/base/mutex.h"
#include "iface/chconfigi/configuration.h"

namespace kelv::iface::chconfigi {

IBuilder::~IBuilder() = default;
IContradictionConfiguration::~IContradictionConfiguration() = default;

namespace {

struct Registry {
  base::Mutex mutex;
  std::shared_ptr<IContradictionConfiguration> server KELV_GUARDED_BY(mutex);
};

Registry& GetRegistry() {
  // Never destroyed: it outlives every static object that may still use it.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): leaked on purpose
  static auto* const registry = new Registry;
  return *registry;
}

}  // namespace

std::shared_ptr<IContradictionConfiguration>
IContradictionConfiguration::GetRegisteredServer() {
  Registry& registry = GetRegistry();
  base::MutexLock lock(registry.mutex);
  return registry.server;
}

void IContradictionConfiguration::RegisterServer(
    std::shared_ptr<IContradictionConfiguration> server) {
  Registry& registry = GetRegistry();
  {
    base::MutexLock lock(registry.mutex);
    std::swap(registry.server, server);
  }
  // The replaced server, if any, is released here, outside the lock.
}

void IContradictionConfiguration::UnregisterServer() {
  RegisterServer(nullptr);
}

}  // namespace kelv::iface::chconfigi
