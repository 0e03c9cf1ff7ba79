// Counts heap allocations per thread, for checks that a path allocates
// nothing and for the allocation counters of the benchmarks.
//
// Only programs linked with brel_allocation_counter count: it replaces the
// global operator new and delete. Under the thread sanitizer, whose runtime
// owns operator new, nothing is counted and kCountsAllocations is false.

#ifndef TESTS_SUPPORT_ALLOCATION_COUNTER_H_
#define TESTS_SUPPORT_ALLOCATION_COUNTER_H_

#include <cstddef>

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

}  // namespace kelv::testing

#endif  // TESTS_SUPPORT_ALLOCATION_COUNTER_H_
