// Annotated wrappers of the standard mutexes, so that clang's thread-safety
// analysis can check the code that uses them. Each wrapper is exactly as
// thread-safe as the standard type it wraps.

#ifndef KELV_IFACE_BASE_MUTEX_H_
#define KELV_IFACE_BASE_MUTEX_H_

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "iface/base/thread_annotations.h"

namespace kelv::iface::base {

class KELV_CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() KELV_ACQUIRE() { mutex_.lock(); }
  void unlock() KELV_RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// A mutex that the thread holding it may lock again.
//
// Meant for short critical sections: a thread that finds it held retries for
// a moment before it sleeps, since putting a waiter to sleep and waking it
// again costs more than such a section.
class KELV_CAPABILITY("mutex") RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  void lock() KELV_ACQUIRE() {
    for (int attempt = 0; attempt < kSpinAttempts; ++attempt) {
      if (mutex_.try_lock()) {
        return;  // also when this thread holds it
      }
      for (int i = 0; i <= attempt; ++i) {
        Relax();
      }
    }
    mutex_.lock();
  }
  void unlock() KELV_RELEASE() { mutex_.unlock(); }

 private:
  static constexpr int kSpinAttempts = 64;  // about 2 us of retrying

  static void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }

  std::recursive_mutex mutex_;
};

// Holds a mutex for the lifetime of the object.
template <typename M>
class KELV_SCOPED_CAPABILITY Lock {
 public:
  explicit Lock(M& mutex) KELV_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~Lock() KELV_RELEASE() { mutex_.unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  M& mutex_;
};

using MutexLock = Lock<Mutex>;
using RecursiveMutexLock = Lock<RecursiveMutex>;

// A condition variable over Mutex. wait() must be called with the mutex held
// (through a MutexLock); it releases it while waiting and holds it again when
// it returns.
class CondVar {
 public:
  void wait(Mutex& mutex) KELV_REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    cv_.wait(lock);
    lock.release();
  }
  // As wait(), but returns false, holding the mutex again, once `deadline`
  // has passed.
  bool waitUntil(Mutex& mutex, std::chrono::steady_clock::time_point deadline)
      KELV_REQUIRES(mutex) {
    std::unique_lock<std::mutex> lock(mutex.mutex_, std::adopt_lock);
    const bool woken =
        cv_.wait_until(lock, deadline) == std::cv_status::no_timeout;
    lock.release();
    return woken;
  }
  void notifyOne() { cv_.notify_one(); }
  void notifyAll() { cv_.notify_all(); }

 private:
  std::condition_variable cv_;
};

}  // namespace kelv::iface::base

#endif  // KELV_IFACE_BASE_MUTEX_H_
