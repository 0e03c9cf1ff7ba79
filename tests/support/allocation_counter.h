// Counts heap allocations per thread, for checks that a path allocates
// nothing and for the allocation counters of the benchmarks; and makes
// chosen allocations fail, for checks of what code does when one throws.
//
// Only programs linked with brel_allocation_counter count and fail: it
// replaces the global operator new and delete. Under the thread sanitizer,
// whose runtime owns operator new, nothing is counted, nothing fails and
// kCountsAllocations is false.

#ifndef TESTS_SUPPORT_ALLOCATION_COUNTER_H_
#define TESTS_SUPPORT_ALLOCATION_COUNTER_H_

#include <cstddef>
#include <functional>

#if defined(__SANITIZE_THREAD__)
#define BREL_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BREL_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef BREL_COUNTS_ALLOCATIONS
#define BREL_COUNTS_ALLOCATIONS 1
#endif

namespace kelv::testing {

inline constexpr bool kCountsAllocations = BREL_COUNTS_ALLOCATIONS != 0;

// The allocations this thread has made so far.
std::size_t ThreadAllocations() noexcept;

// Counts this thread's allocations from construction to the first stop(),
// which returns the count (later calls return it again). Thread-compatible.
class AllocationCount {
 public:
  AllocationCount() : start_(ThreadAllocations()) {}
  std::size_t stop() {
    if (!stopped_) {
      count_ = ThreadAllocations() - start_;
      stopped_ = true;
    }
    return count_;
  }

 private:
  std::size_t start_;
  std::size_t count_ = 0;
  bool stopped_ = false;
};

// Makes allocations fail. While the object is armed, the `n`-th allocation
// from its construction on (1 is the next one), made on any thread, throws
// std::bad_alloc (the nothrow forms return null); with kFromNthOn every one
// after it fails too. At most one may exist at a time.
//
// Thread safety: the object is thread-compatible; the allocations it makes
// fail may come from any thread.
class AllocationFailure {
 public:
  enum class Mode {
    kNthOnly,   // the n-th allocation fails, the ones after it succeed
    kFromNthOn  // the n-th allocation and every later one fail
  };

  AllocationFailure(std::size_t n, Mode mode);
  // Disarms.
  ~AllocationFailure();

  AllocationFailure(const AllocationFailure&) = delete;
  AllocationFailure& operator=(const AllocationFailure&) = delete;

  // From now on every allocation succeeds again.
  void disarm();
  // How many allocations have failed since construction.
  std::size_t failures() const;
};

// Runs `operation` once per n = 1, 2, 3, ..., each time with the n-th
// allocation of the run failing as `mode` says, until a run in which no
// allocation failed: the operation needs fewer than n. Before each run calls
// `prepare` (when not empty) with every allocation succeeding; a
// std::bad_alloc that escapes `operation` is caught. After each run, with
// every allocation succeeding again, calls `check(n, failed)`, where
// `failed` tells whether the injected failure happened. Returns the number
// of runs in which an allocation failed. Without allocation counting
// (kCountsAllocations false) runs nothing and returns 0.
std::size_t ForEachAllocationFailure(
    AllocationFailure::Mode mode, const std::function<void()>& prepare,
    const std::function<void()>& operation,
    const std::function<void(std::size_t n, bool failed)>& check);

}  // namespace kelv::testing

#endif  // TESTS_SUPPORT_ALLOCATION_COUNTER_H_
