/*
 * Holds the process-wide server registration, applies resolutions to deliver sets and defines the
 * enumerations' ToString(). Registering and looking up meet in one mutex-guarded pointer. The
 * other functions are expanded from the lists in the headers, so a new setting or enumerator needs
 * no edit here.
 */
#include <string>
#include <utility>

#include "iface/base/mutex.h"
#include "iface/ch/chi.h"
#include "iface/ch/enums.h"
#include "iface/ch/records.h"

namespace kelv::iface::ch {

IServerSession::~IServerSession() = default;
IChi::~IChi() = default;

namespace {

struct Registry {
  base::Mutex mutex;
  std::shared_ptr<IChi> server KELV_GUARDED_BY(mutex);
};

Registry& GetRegistry() {
  // Never destroyed: it outlives every static object that may still use it.
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): leaked on purpose
  static auto* const registry = new Registry;
  return *registry;
}

}  // namespace

// The copy is made under the lock, so the caller's reference keeps the server alive even if it is
// replaced right afterwards.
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

// The has check matters: an absent setting reads as a default value, which would overwrite the
// deliver set's own.
void ApplyResolution(const DeliverSet& resolution, DeliverSet& deliverSet) {
#define KELV_CH_APPLY(Stem, name, Type, List) \
  if (resolution.has##Stem()) deliverSet.set##Stem(resolution.get##Stem());
  KELV_CH_DELIVER_SET_STEMS(KELV_CH_APPLY)
#undef KELV_CH_APPLY
}

// Only a true mark is changed. Writing false over an absent flag would make the records compare
// unequal.
void ApplyResolution(const DeliverSet& resolution, DeliverSet& deliverSet,
                     DeliverSetAttributes& queried) {
  ApplyResolution(resolution, deliverSet);
#define KELV_CH_UNMARK(Stem, name, Type, List) \
  if (resolution.has##Stem() && queried.get##Stem()) queried.set##Stem(false);
  KELV_CH_DELIVER_SET_STEMS(KELV_CH_UNMARK)
#undef KELV_CH_UNMARK
}

#define KELV_CH_TO_STRING_CASE(id, value, text) \
  case value:                                   \
    return text;
// Switching on the integer sends unlisted values to the default, and a value listed twice fails to
// compile.
#define KELV_CH_DEFINE_TO_STRING(Type, LIST)                     \
  template <>                                                    \
  std::string ToString<Type>(const Type& value) {                \
    switch (static_cast<std::int32_t>(value)) {                  \
      LIST(KELV_CH_TO_STRING_CASE)                               \
      default:                                                   \
        return std::to_string(static_cast<std::int32_t>(value)); \
    }                                                            \
  }
KELV_CH_ENUMERATIONS(KELV_CH_DEFINE_TO_STRING)
#undef KELV_CH_DEFINE_TO_STRING
#undef KELV_CH_TO_STRING_CASE

}  // namespace kelv::iface::ch
