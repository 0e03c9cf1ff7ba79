#include <string>
#include <utility>

#include "iface/base/mutex.h"
#include "iface/ch/chi.h"
#include "iface/ch/enums.h"

namespace kelv::iface::ch {

IServerSession::~IServerSession() = default;
IChi::~IChi() = default;

namespace {

struct Registry {
  base::Mutex mutex;
  std::shared_ptr<IChi> server KELV_GUARDED_BY(mutex);
};

Registry& GetRegistry() {
  static Registry* const registry = new Registry;  // never destroyed
  return *registry;
}

}  // namespace

std::shared_ptr<IChi> IChi::GetRegisteredServer() {
  Registry& registry = GetRegistry();
  base::MutexLock lock(registry.mutex);
  return registry.server;
}

void IChi::RegisterServer(std::shared_ptr<IChi> server) {
  Registry& registry = GetRegistry();
  {
    base::MutexLock lock(registry.mutex);
    std::swap(registry.server, server);
  }
  // The replaced server, if any, is released here, outside the lock.
}

void IChi::UnregisterServer() { RegisterServer(nullptr); }

#define KELV_CH_TO_STRING_CASE(id, value, text) \
  case value:                                   \
    return text;
#define KELV_CH_DEFINE_TO_STRING(Type, LIST)                 \
  template <>                                                \
  std::string ToString<Type>(const Type& value) {            \
    switch (static_cast<std::int32_t>(value)) {              \
      LIST(KELV_CH_TO_STRING_CASE)                           \
      default:                                               \
        return std::to_string(static_cast<std::int32_t>(value)); \
    }                                                        \
  }
KELV_CH_ENUMERATIONS(KELV_CH_DEFINE_TO_STRING)
#undef KELV_CH_DEFINE_TO_STRING
#undef KELV_CH_TO_STRING_CASE

}  // namespace kelv::iface::ch
