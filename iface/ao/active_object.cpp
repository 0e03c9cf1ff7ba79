#include "iface/ao/active_object.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include "iface/base/mutex.h"
#include "iface/log/log.h"

namespace kelv::iface::ao {
namespace {

using base::CondVar;
using base::Mutex;
using base::MutexLock;

constexpr const char* kComponent = "AO";
constexpr const char* kRunFunction = "kelv::iface::ao::ActiveObject::run";

// What the worker thread and the active object share. The worker keeps its
// own reference, so the queue outlives an active object released from inside
// one of its jobs.
struct Queue {
  Mutex mutex;
  CondVar wakeup;
  std::deque<std::function<void()>> jobs KELV_GUARDED_BY(mutex);
  bool stopping KELV_GUARDED_BY(mutex) = false;
  // Set by the worker, under the registry's mutex, as the last thing it
  // does; it can then be joined at once.
  bool ended = false;
};

// A worker whose active object was released on the worker itself: it runs
// what is still queued, ends, and waits to be joined.
struct Orphan {
  std::thread thread;
  std::shared_ptr<Queue> queue;
};

// Every worker of the process, so that JoinWorkers() can wait for them all.
struct Registry {
  Mutex mutex;
  CondVar changed;  // an active object was released, or a worker ended
  std::size_t objects KELV_GUARDED_BY(mutex) = 0;  // live active objects
  std::size_t threads KELV_GUARDED_BY(mutex) = 0;  // started, not joined
  // Never shorter in capacity than `threads`, so that an active object
  // released on its own worker adds itself without allocating.
  std::vector<Orphan> orphans KELV_GUARDED_BY(mutex);
};

// Never destroyed: a worker may still end while the process's static
// objects are destroyed, when a host did not join its workers.
Registry& TheRegistry() {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): owned by the process
  static auto* const registry = new Registry;
  return *registry;
}

thread_local bool onWorker = false;  // this thread is a worker

// Joins the orphans that have ended. Cannot block for long: an ended worker
// has nothing left to do but return. Returns how many it joined.
std::size_t JoinEndedOrphans(Registry& registry) KELV_REQUIRES(registry.mutex) {
  std::vector<Orphan>& orphans = registry.orphans;
  const auto ended = [](Orphan& orphan) {
    if (!orphan.queue->ended) {
      return false;
    }
    orphan.thread.join();
    return true;
  };
  const auto kept = std::remove_if(orphans.begin(), orphans.end(), ended);
  const auto joined = static_cast<std::size_t>(orphans.end() - kept);
  orphans.erase(kept, orphans.end());
  registry.threads -= joined;
  return joined;
}

// Reports an exception that escaped a job. The report needs memory and
// calls the host's sink; when either throws the report is lost, so that the
// worker always goes on.
void ReportFailedJob(const char* what) noexcept {
  try {
    dus_sds_log(__FILE_NAME__, __LINE__, kRunFunction, kComponent,
                dus_sds_fatal(1, 0, "Job failed [what=%s]", what));
  } catch (...) {  // nothing is left to tell it with
  }
}

void RunJob(std::function<void()>& job) noexcept {
  try {
    job();
  } catch (const std::exception& e) {
    ReportFailedJob(e.what());
  } catch (...) {
    ReportFailedJob("unknown exception");
  }
}

void Work(const std::shared_ptr<Queue>& queue) {
  for (;;) {
    std::function<void()> job;
    {
      MutexLock lock(queue->mutex);
      while (queue->jobs.empty() && !queue->stopping) {
        queue->wakeup.wait(queue->mutex);
      }
      if (queue->jobs.empty()) {
        return;  // stopping, and nothing left to run
      }
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    RunJob(job);
    job = nullptr;  // the job's captures are released here, unlocked
  }
}

class ActiveObject final : public IActiveObject {
 public:
  ActiveObject() : queue_(std::make_shared<Queue>()) {
    Registry& registry = TheRegistry();
    MutexLock lock(registry.mutex);
    JoinEndedOrphans(registry);
    // Whatever fails here fails before a worker runs or is counted.
    if (registry.orphans.capacity() < registry.threads + 1) {
      registry.orphans.reserve(
          std::max(2 * registry.orphans.capacity(), registry.threads + 1));
    }
    worker_ = std::thread([queue = queue_] {
      onWorker = true;
      Work(queue);
      Registry& registry = TheRegistry();
      MutexLock lock(registry.mutex);
      queue->ended = true;
      registry.changed.notifyAll();
    });
    ++registry.objects;
    ++registry.threads;
  }

  ~ActiveObject() override {
    {
      MutexLock lock(queue_->mutex);
      queue_->stopping = true;
    }
    queue_->wakeup.notifyAll();
    Registry& registry = TheRegistry();
    if (worker_.get_id() == std::this_thread::get_id()) {
      // Released from one of our own jobs: the worker cannot wait for
      // itself. It runs what is still queued and ends; JoinWorkers(), or the
      // next active object made, joins it.
      MutexLock lock(registry.mutex);
      registry.orphans.push_back({std::move(worker_), queue_});  // reserved
      --registry.objects;
      registry.changed.notifyAll();
      return;
    }
    worker_.join();
    MutexLock lock(registry.mutex);
    --registry.objects;
    --registry.threads;
    registry.changed.notifyAll();
  }

  void post(const std::function<void()>& job) override {
    {
      MutexLock lock(queue_->mutex);
      queue_->jobs.push_back(job);
    }
    queue_->wakeup.notifyOne();
  }

 private:
  std::shared_ptr<Queue> queue_;
  std::thread worker_;
};

class ObjectFactory final : public IObjectFactory {
 public:
  std::shared_ptr<IActiveObject> createActiveObject() override {
    return std::make_shared<ActiveObject>();
  }
};

}  // namespace

IActiveObject::~IActiveObject() = default;
IObjectFactory::~IObjectFactory() = default;

std::shared_ptr<IObjectFactory> IObjectFactory::GetObjectFactory() {
  static const auto factory = std::make_shared<ObjectFactory>();
  return factory;
}

// Waits for every active object to be released and joins the workers as
// they end: those released on another thread were joined there, orphans
// are joined here.
// Pre: not on a worker (checked: it would wait for itself).
// Post: true when no worker of this library is left; false when `timeout`
// passed first, with the ended workers joined.
bool JoinWorkers(std::chrono::milliseconds timeout) {
  if (onWorker) {
    return false;
  }
  const bool forever = timeout == std::chrono::milliseconds::max();
  const auto deadline =
      forever ? std::chrono::steady_clock::time_point::max()
              : std::chrono::steady_clock::now() +
                    std::max(timeout, std::chrono::milliseconds::zero());
  Registry& registry = TheRegistry();
  MutexLock lock(registry.mutex);
  for (;;) {
    JoinEndedOrphans(registry);
    if (registry.objects == 0 && registry.threads == 0) {
      return true;
    }
    if (forever) {
      registry.changed.wait(registry.mutex);
    } else if (!registry.changed.waitUntil(registry.mutex, deadline)) {
      JoinEndedOrphans(registry);
      return registry.objects == 0 && registry.threads == 0;
    }
  }
}

std::size_t WorkerCount() {
  Registry& registry = TheRegistry();
  MutexLock lock(registry.mutex);
  return registry.threads;
}

}  // namespace kelv::iface::ao
