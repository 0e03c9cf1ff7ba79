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

#ifndef KELV_IFACE_AO_ACTIVE_OBJECT_H_
#define KELV_IFACE_AO_ACTIVE_OBJECT_H_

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
  // be empty.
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

}  // namespace kelv::iface::ao

#endif  // KELV_IFACE_AO_ACTIVE_OBJECT_H_
