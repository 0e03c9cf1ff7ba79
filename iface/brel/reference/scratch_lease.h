// A thread's working memory, lent to one call at a time. Internal to the
// reference catalog.

#ifndef KELV_IFACE_BREL_REFERENCE_SCRATCH_LEASE_H_
#define KELV_IFACE_BREL_REFERENCE_SCRATCH_LEASE_H_

#include <optional>

namespace kelv::iface::brel {

// Lends the calling thread's copy of `T` for the lease's lifetime, so that a
// hot path reuses its capacity from call to call; while that copy is lent
// (a resolution started from inside a resolve set's own calls), a fresh
// local one. On exit the lease calls `T::clear()` on what it lent, so that
// nothing it holds outlives the call, and returns the thread's copy.
// `T::clear()` must not throw. Thread-compatible: a lease and what it lends
// belong to the thread that made it, and it must end on that thread.
template <typename T>
class ScratchLease {
 public:
  ScratchLease() : held_(&Thread()) {
    if (held_->busy) {
      held_ = nullptr;
      value_ = &local_.emplace();
    } else {
      held_->busy = true;
      value_ = &held_->value;
    }
  }
  ~ScratchLease() {
    value_->clear();
    if (held_ != nullptr) {
      held_->busy = false;
    }
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;

  // Valid until the lease ends.
  T& get() { return *value_; }

 private:
  struct Held {
    T value;
    bool busy = false;
  };
  static Held& Thread() {
    thread_local Held held;
    return held;
  }

  Held* held_;  // the thread's, or null when it was lent already
  std::optional<T> local_;
  T* value_ = nullptr;
};

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_SCRATCH_LEASE_H_
