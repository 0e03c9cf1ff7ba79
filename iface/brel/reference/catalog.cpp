#include "iface/brel/reference/catalog.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "iface/base/mutex.h"
#include "iface/brel/reference/content.h"
#include "iface/brel/reference/detector.h"
#include "iface/brel/reference/rules.h"

namespace kelv::iface::brel {

namespace {

// Numbers the installs of every catalog in the process, so that no two
// installs anywhere share a number.
std::atomic<std::uint64_t> installs{0};

// The detector this thread last got from a catalog: a thread that asks again
// before the next install finds it here, without the catalog's mutex. Held
// weakly, so that it keeps no detector alive.
struct LastDetector {
  const void* catalog = nullptr;  // the catalog's state
  std::uint64_t install = 0;
  std::weak_ptr<IDetector> detector;
};
thread_local LastDetector lastDetector;

}  // namespace

// What a catalog shares with its builders and detectors.
struct ReferenceCatalog::State {
  base::Mutex mutex;
  std::shared_ptr<IDetector> detector KELV_GUARDED_BY(mutex);
  // The number of the install that put `detector` there; written under
  // `mutex`, read without it.
  std::atomic<std::uint64_t> installed{0};
  const std::shared_ptr<std::atomic<std::int64_t>> nodeBudget;
  const std::int64_t plainSearchNodes;

  explicit State(const ReferenceCatalogOptions& options)
      : nodeBudget(std::make_shared<std::atomic<std::int64_t>>(
            std::max<std::int64_t>(options.nodeBudget, 1))),
        plainSearchNodes(std::max<std::int64_t>(options.plainSearchNodes, 0)) {}

  // A detector of copies of `attributes` and `contradictions`, which stay
  // as they are: a compile that throws loses nothing.
  std::shared_ptr<IDetector> compile(
      const std::vector<std::shared_ptr<ReferenceAttribute>>& attributes,
      std::vector<ContradictionSource> contradictions) const {
    std::vector<std::shared_ptr<ReferenceAttribute>> frozen;
    frozen.reserve(attributes.size());
    for (const auto& attribute : attributes) {
      frozen.push_back(ReferenceAttribute::Freeze(*attribute));
    }
    return std::make_shared<ReferenceDetector>(std::move(frozen),
                                               std::move(contradictions),
                                               nodeBudget, plainSearchNodes);
  }

  void install(std::shared_ptr<IDetector> next) KELV_EXCLUDES(mutex) {
    base::MutexLock lock(mutex);
    detector.swap(next);
    installed.store(installs.fetch_add(1) + 1, std::memory_order_release);
  }  // `next`, the replaced detector, is released after the lock
};

namespace {

// The room a builder makes for contradictions at the first one.
constexpr std::size_t kFirstContradictions = 16;

// Collects one configuration pass. Thread-compatible. Every call is all or
// nothing: one that throws (no memory) leaves the builder as it was, so that
// it can be repeated, and a contradiction begun but never ended is dropped
// by the next begin and by commit().
class CatalogBuilder final : public ICatalogBuilder {
 public:
  explicit CatalogBuilder(std::shared_ptr<ReferenceCatalog::State> state)
      : state_(std::move(state)) {}

  std::shared_ptr<ISymbolicAttribute> addSymbolicAttribute(
      const std::string& name) override {
    return attribute(name).declareSymbolic();
  }

  std::shared_ptr<INumericAttribute> addNumericAttribute(
      const std::string& name) override {
    return attribute(name).declareNumeric();
  }

  // A second begin drops what the first one collected.
  void beginContradiction() override {
    if (!state_) {
      return;
    }
    open_ = true;
    pending_.clear();
  }

  // Ignored outside beginContradiction() ... endContradiction().
  void appendPredicate(std::shared_ptr<IPredicate> predicate) override {
    if (state_ && open_) {
      pending_.push_back(std::move(predicate));
    }
  }

  // Without a begin it closes a contradiction without predicates. All or
  // nothing: when it throws (no memory) the contradiction is still open with
  // its predicates, so that closing it again adds it whole.
  void endContradiction(std::int32_t type, const std::string& label,
                        const std::string& description) override {
    if (!state_) {
      return;
    }
    ContradictionSource closed{type, label, description, {}};
    if (contradictions_.size() == contradictions_.capacity()) {
      contradictions_.reserve(std::max<std::size_t>(
          2 * contradictions_.capacity(), kFirstContradictions));
    }
    closed.predicates = std::move(pending_);       // from here on
    contradictions_.push_back(std::move(closed));  // nothing can fail
    pending_.clear();
    open_ = false;
  }

  // Compiles a copy of the pass, so that a commit that throws (no memory)
  // installs nothing and leaves the whole pass for another commit().
  void commit() override {
    if (!state_) {
      return;
    }
    state_->install(state_->compile(attributes_, contradictions_));
    state_.reset();
    attributes_.clear();
    byName_.clear();
    contradictions_.clear();
    pending_.clear();
  }

 private:
  // The attribute called `name`; after commit a detached one. All or
  // nothing: when it throws (no memory) the builder is as it was.
  ReferenceAttribute& attribute(const std::string& name) {
    if (!state_) {
      detached_ = ReferenceAttribute::Create(name);
      return *detached_;
    }
    if (const auto found = byName_.find(name); found != byName_.end()) {
      return *attributes_[found->second];
    }
    attributes_.push_back(ReferenceAttribute::Create(name));
    try {
      byName_.emplace(name, attributes_.size() - 1);
    } catch (...) {
      attributes_.pop_back();  // the index names only listed attributes
      throw;
    }
    return *attributes_.back();
  }

  std::shared_ptr<ReferenceCatalog::State> state_;  // empty after commit
  std::vector<std::shared_ptr<ReferenceAttribute>> attributes_;
  std::unordered_map<std::string, std::size_t> byName_;
  std::vector<ContradictionSource> contradictions_;
  std::vector<std::shared_ptr<IPredicate>> pending_;
  bool open_ = false;
  std::shared_ptr<ReferenceAttribute> detached_;
};

}  // namespace

ReferenceCatalog::ReferenceCatalog(std::shared_ptr<State> state)
    : state_(std::move(state)) {}

ReferenceCatalog::~ReferenceCatalog() = default;

std::shared_ptr<ReferenceCatalog> ReferenceCatalog::Create(
    ReferenceCatalogOptions options) {
  auto state = std::make_shared<State>(options);
  state->install(state->compile({}, {}));
  return std::shared_ptr<ReferenceCatalog>(
      new ReferenceCatalog(std::move(state)));
}

std::shared_ptr<ICatalogBuilder> ReferenceCatalog::getBuilder() {
  return std::make_shared<CatalogBuilder>(state_);
}

// Every call of every thread asks for the detector: while no commit has
// installed another one, a thread takes it from what it got last time, and
// touches nothing the other threads write but the detector's reference
// count.
std::shared_ptr<IDetector> ReferenceCatalog::getDetector() {
  State& state = *state_;
  LastDetector& last = lastDetector;
  if (last.catalog == &state &&
      last.install == state.installed.load(std::memory_order_acquire)) {
    if (std::shared_ptr<IDetector> detector = last.detector.lock()) {
      return detector;
    }
  }
  base::MutexLock lock(state.mutex);
  last.catalog = &state;
  last.install = state.installed.load(std::memory_order_relaxed);
  last.detector = state.detector;
  return state.detector;
}

std::int64_t ReferenceCatalog::getNodeBudget() const {
  return state_->nodeBudget->load();
}

void ReferenceCatalog::setNodeBudget(std::int64_t budget) {
  state_->nodeBudget->store(std::max<std::int64_t>(budget, 1));
}

std::shared_ptr<ICatalog> MakeReferenceCatalog() {
  return ReferenceCatalog::Create();
}

}  // namespace kelv::iface::brel
