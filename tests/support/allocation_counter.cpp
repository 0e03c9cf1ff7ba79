/*
 * Where counting is compiled in, replaces the global operator new and delete with malloc and free,
 * so that allocations can be counted per thread and chosen ones made to fail. Each request raises
 * its thread's counter, then asks one countdown shared by all threads whether to fail; the array
 * forms forward to the single-object ones. AllocationFailure sets and disarms that shared state,
 * and ForEachAllocationFailure repeats an operation with the failure one allocation later each
 * time until none is hit.
 */
#include "allocation_counter.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

thread_local std::size_t allocations = 0;  // per thread: no contention

// The injected failure, shared by every thread.
std::atomic<bool> armed{false};
std::atomic<std::int64_t> countdown{0};  // allocations left before the n-th
std::atomic<bool> persistent{false};
std::atomic<std::size_t> failed{0};

// Counts one allocation against the armed failure; true when it must fail.
[[maybe_unused]] bool InjectedFailure() noexcept {
  if (!armed.load(std::memory_order_acquire)) {
    return false;
  }
  const std::int64_t left = countdown.fetch_sub(1, std::memory_order_acq_rel);
  // fetch_sub returns the value before the decrement: with n = 3 the calls see 3, 2 and 1, so the
  // third fails. Later ones see 0, -1 and so on, and fail only when persistent.
  if (left == 1 || (left < 1 && persistent.load(std::memory_order_relaxed))) {
    failed.fetch_add(1, std::memory_order_relaxed);
    return true;
  }
  return false;
}

}  // namespace

namespace kelv::testing {

std::size_t ThreadAllocations() noexcept { return allocations; }

AllocationFailure::AllocationFailure(std::size_t n, Mode mode) {
  failed.store(0);
  persistent.store(mode == Mode::kFromNthOn);
  countdown.store(static_cast<std::int64_t>(n));
  // Armed last, so that a thread which sees it true also sees the count and mode stored above.
  armed.store(kCountsAllocations);
}

AllocationFailure::~AllocationFailure() { disarm(); }

void AllocationFailure::disarm() { armed.store(false); }

std::size_t AllocationFailure::failures() const { return failed.load(); }

std::size_t ForEachAllocationFailure(
    AllocationFailure::Mode mode, const std::function<void()>& prepare,
    const std::function<void()>& operation,
    const std::function<void(std::size_t n, bool failed)>& check) {
  if (!kCountsAllocations) {
    return 0;
  }
  std::size_t runs = 0;
  for (std::size_t n = 1;; ++n) {
    if (prepare) {
      prepare();
    }
    bool hit = false;
    {
      AllocationFailure failure(n, mode);
      try {
        operation();
      } catch (const std::bad_alloc&) {
      }
      failure.disarm();
      hit = failure.failures() > 0;
    }
    check(n, hit);
    // An operation that always makes two allocations is hit at n = 1 and n = 2; n = 3 goes unhit
    // and the function returns 2.
    if (!hit) {
      return runs;
    }
    ++runs;
  }
}

}  // namespace kelv::testing

#if BREL_COUNTS_ALLOCATIONS
// Kept out of line, so that the optimiser never pairs an inlined malloc with
// an inlined free and takes them for a mismatched new and delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
  // Raised before the failure check, so a refused request counts too.
  ++allocations;
  if (InjectedFailure()) {
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would pass for exhaustion here, so an empty request asks for
  // one byte.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  return ::operator new(size);
}
[[gnu::noinline]] void* operator new(std::size_t size,
                                     const std::nothrow_t&) noexcept {
  ++allocations;
  if (InjectedFailure()) {
    return nullptr;
  }
  return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void* operator new[](std::size_t size,
                                       const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p,
                                       const std::nothrow_t&) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p,
                                         const std::nothrow_t&) noexcept {
  std::free(p);
}
#endif
