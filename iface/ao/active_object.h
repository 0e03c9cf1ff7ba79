// The host's active-object library.
//
// An active object owns one worker thread and runs the jobs posted to it one
// at a time, each exactly once, in posting order. Releasing the last
// reference lets the worker finish the jobs already queued and then ends it;
// that release may happen on any thread, the worker's own included (a job
// may hold the last reference to the owner of the active object).
//
// An exception that escapes a job is caught and reported through the logging
// library; the worker goes on with the next job, always: when the report
// itself fails (no memory left, a sink that throws) it is lost.
//
// Shutdown. A worker ends on its own once its active object is released and
// its queue is empty, but it may still be running when the host is done: a
// queued job may hold the last reference to a server, whose active object is
// then released on the worker itself. A host calls JoinWorkers() after it has
// released its servers and before it returns from main or unloads the
// module; once it returns true no thread of this library runs.

#ifndef KELV_IFACE_AO_ACTIVE_OBJECT_H_
#define KELV_IFACE_AO_ACTIVE_OBJECT_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

#include "iface/base/export.h"

namespace kelv::iface::ao {

// Thread safety: thread-safe; any thread may post at any time.
class KELV_IFACE_API IActiveObject {
 public:
  virtual ~IActiveObject();

  // Queues a copy of `job` and returns at once. The worker runs the copy
  // exactly once, after every job posted before it, and destroys it right
  // after it returned (outside any lock of the active object). `job` must not
  // be empty. When it throws (no memory for the copy) nothing was queued.
  virtual void post(const std::function<void()>& job) = 0;
};

// Thread safety: thread-safe.
class KELV_IFACE_API IObjectFactory {
 public:
  virtual ~IObjectFactory();

  // The process-wide factory; never empty.
  static std::shared_ptr<IObjectFactory> GetObjectFactory();

  // A new active object with a worker thread of its own, owned by the caller.
  virtual std::shared_ptr<IActiveObject> createActiveObject() = 0;
};

// Waits until every active object of the process has been released and
// every worker has run the jobs queued on it and ended, and joins the
// workers, including those whose active object was released on the worker
// itself. Returns true when no worker is left, so that no thread of this
// library runs any more; false, at once, when called on a worker (it cannot
// wait for itself); and false when `timeout` passed while an active object
// was still alive (something still holds it) or a worker still ran its
// queue; the workers that had ended by then are joined either way. Active
// objects may be made again afterwards. The default timeout waits as long as
// it takes.
//
// Thread safety: thread-safe.
KELV_IFACE_API bool JoinWorkers(
    std::chrono::milliseconds timeout = std::chrono::milliseconds::max());

// The worker threads started and not yet joined: those of the live active
// objects and those of released ones still ending or waiting for
// JoinWorkers(). Thread-safe.
KELV_IFACE_API std::size_t WorkerCount();

}  // namespace kelv::iface::ao

#endif  // KELV_IFACE_AO_ACTIVE_OBJECT_H_
