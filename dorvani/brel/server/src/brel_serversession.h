// A client's session with the contradiction-handling server, and the
// printf-style formatter of the session's trace messages.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_SERVERSESSION_H_
#define DORVANI_BREL_SERVER_SRC_BREL_SERVERSESSION_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "iface/base/mutex.h"
#include "iface/base/thread_annotations.h"
#include "iface/brel/catalog.h"
#include "iface/ch/chi.h"
#include "iface/ch/records.h"

namespace kelv::dorvani::brel {

class ResolveDefaults;

// Formats `format` and its arguments as C99 snprintf does, into a text of at
// most 8191 characters, and returns it. When the format fails or the text
// would need 8192 characters or more, returns a copy of the fixed text
// "<malformed format string, incorrect number of arguments or msg doesn't
// fit in buffer>". Never fails. `format` is a literal of the module, checked
// by the compiler against the arguments; outside text is only ever an
// argument. Thread-safe.
std::string formatString(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

// The session a client receives from CHServer::registerClient. It answers the
// client's questions about deliver sets on the caller's thread, against the
// catalog it took a reference to at construction, and stays usable after
// unregisterClient() for as long as the client holds it.
//
// Sessions are owned by std::shared_ptr: unregisterClient() needs a shared
// pointer to its own object and throws std::bad_weak_ptr without one.
//
// Exception safety: the session throws nothing of its own; an allocation
// failure (std::bad_alloc) reaches the caller. A call that throws leaves no
// trace: the session answers every later call as if it had not been made
// (its cached resolve defaults are either those from before or rebuilt for
// the current rules, as the next resolution would rebuild them), the
// catalog's rules are untouched and the caller's records unchanged.
//
// Thread safety: thread-safe. Any number of threads may call any operation
// at the same time; the only mutable state, the cached resolve defaults, is
// guarded by `mutex`.
class CHServerSession : public iface::ch::IServerSession,
                        public std::enable_shared_from_this<CHServerSession> {
 public:
  // What unregisterClient() calls, with a shared pointer to the session.
  using UnregisterCallback =
      std::function<void(std::shared_ptr<CHServerSession>)>;

  // A session for the client `clientName` whose unregisterClient() calls
  // `unregisterCallback`; the session keeps both. Takes a reference to the
  // process-wide catalog for the session's life.
  CHServerSession(std::string clientName,
                  UnregisterCallback unregisterCallback);

  // The names the catalog's current detector lists, in its order.
  std::vector<std::string> getNames() override;
  // The allowed values of every attribute marked in `attributes` that the
  // catalog knows.
  iface::ch::DeliverSetValues getValues(
      const iface::ch::DeliverSetAttributes& attributes) override;
  // One record per contradiction that `deliverSet` contains.
  std::vector<iface::ch::Contradiction> getContradictions(
      const iface::ch::DeliverSet& deliverSet) override;
  // As above, with the attributes marked in `attributes` reported as
  // queried.
  std::vector<iface::ch::Contradiction> getContradictions(
      const iface::ch::DeliverSet& deliverSet,
      const iface::ch::DeliverSetAttributes& attributes) override;
  // The values that resolve the contradictions of `deliverSet`; empty when
  // it contains none.
  iface::ch::DeliverSet resolveContradictions(
      const iface::ch::DeliverSet& deliverSet,
      const iface::ch::DeliverSetAttributes& attributes) override;

  // Calls `unregisterCallback` with a shared pointer to this session; the
  // server's callback posts the job that unlists it and returns at once.
  // Throws std::bad_weak_ptr when the session is not owned by a shared
  // pointer, std::bad_function_call when the callback is empty; when it
  // throws (no memory) nothing was posted and the session stays listed, so
  // the call may be repeated.
  void unregisterClient() override;

  ~CHServerSession() override;

  // The name the client registered under; valid as long as the session.
  const std::string& getClientName() const;

 private:
  // The lock and what it guards on a cache line of their own: every
  // resolution writes the lock, and every call of every thread reads the
  // fields after it.
  alignas(64) iface::base::RecursiveMutex mutex;
  // Built for one detector by resolveContradictions; empty until then.
  std::shared_ptr<ResolveDefaults> resolveDefaults KELV_GUARDED_BY(mutex);
  alignas(64) std::shared_ptr<iface::brel::ICatalog> catalog;
  std::string clientName;
  UnregisterCallback unregisterCallback;
};

}  // namespace kelv::dorvani::brel

#endif  // DORVANI_BREL_SERVER_SRC_BREL_SERVERSESSION_H_
