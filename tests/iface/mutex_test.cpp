#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "iface/base/mutex.h"

namespace kelv::iface::base {
namespace {

// Locking again is what the analysis rejects by design; these helpers show
// the run-time behaviour.
void LockTwice(RecursiveMutex& mutex) KELV_NO_THREAD_SAFETY_ANALYSIS {
  mutex.lock();
  mutex.lock();  // would deadlock on a plain mutex
}
void UnlockOnce(RecursiveMutex& mutex) KELV_NO_THREAD_SAFETY_ANALYSIS {
  mutex.unlock();
}

TEST(RecursiveMutexTest, TheHolderLocksAgain) {
  RecursiveMutex mutex;
  LockTwice(mutex);
  UnlockOnce(mutex);
  UnlockOnce(mutex);
  RecursiveMutexLock free(mutex);  // fully released
}

TEST(RecursiveMutexTest, ExcludesOtherThreadsUntilFullyReleased) {
  RecursiveMutex mutex;
  std::atomic<bool> entered{false};
  LockTwice(mutex);
  std::thread other([&] {
    RecursiveMutexLock lock(mutex);
    entered = true;
  });
  UnlockOnce(mutex);
  // Still held once: the other thread spins, then sleeps, but cannot enter.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);
  UnlockOnce(mutex);
  other.join();
  EXPECT_TRUE(entered);
}

TEST(RecursiveMutexTest, SerialisesCriticalSections) {
  RecursiveMutex mutex;
  int counter = 0;  // guarded by mutex
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        RecursiveMutexLock lock(mutex);
        ++counter;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
}

}  // namespace
}  // namespace kelv::iface::base
