#include "iface/ao/active_object.h"

#include <deque>
#include <exception>
#include <thread>
#include <utility>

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
};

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
      if (queue->jobs.empty()) return;  // stopping, and nothing left to run
      job = std::move(queue->jobs.front());
      queue->jobs.pop_front();
    }
    RunJob(job);
    job = nullptr;  // the job's captures are released here, unlocked
  }
}

class ActiveObject final : public IActiveObject {
 public:
  ActiveObject()
      : queue_(std::make_shared<Queue>()),
        worker_([queue = queue_] { Work(queue); }) {}

  ~ActiveObject() override {
    {
      MutexLock lock(queue_->mutex);
      queue_->stopping = true;
    }
    queue_->wakeup.notifyAll();
    if (worker_.get_id() == std::this_thread::get_id()) {
      // Released from one of our own jobs: the worker cannot wait for
      // itself. It runs what is still queued and ends on its own.
      worker_.detach();
    } else {
      worker_.join();
    }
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

}  // namespace kelv::iface::ao
