#include "iface/brel/reference/resolver.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "iface/brel/reference/scratch_lease.h"
#include "iface/brel/reference/search.h"

namespace kelv::iface::brel {
namespace {

thread_local ResolveOutcome lastOutcome;

}  // namespace

ResolveOutcome LastResolveOutcome() { return lastOutcome; }

ReferenceResolver::~ReferenceResolver() = default;

BranchAndBoundResolver::BranchAndBoundResolver(
    std::shared_ptr<PreparationCache> cache, std::int64_t nodeBudget,
    std::int64_t plainSearchNodes)
    : cache_(std::move(cache)),
      nodeBudget_(std::max<std::int64_t>(nodeBudget, 1)),
      plainSearchNodes_(plainSearchNodes) {}

void BranchAndBoundResolver::setNodeBudget(std::int64_t budget) {
  nodeBudget_ = std::max<std::int64_t>(budget, 1);
}

void BranchAndBoundResolver::addDefault(std::shared_ptr<IPredicate> predicate) {
  // Read when resolve() runs: adding stays cheap for a caller that adds its
  // defaults under a lock of its own.
  if (!predicate) {
    return;
  }
  if (inlineDefaults_ < defaults_.size()) {
    defaults_[inlineDefaults_++] = std::move(predicate);
  } else {
    moreDefaults_.push_back(std::move(predicate));
  }
}

// The views are needed only until the cache has answered: the lease drops
// them before the search, in which a resolve set may resolve again. Reading
// them allocates nothing once the thread's copy has the capacity.
std::shared_ptr<const PreparedDefaults> BranchAndBoundResolver::prepareDefaults(
    std::int64_t& spent) const {
  ScratchLease<std::vector<DefaultView>> lease;
  std::vector<DefaultView>& views = lease.get();
  std::int64_t read = 0;
  const auto viewDefault = [&](const std::shared_ptr<IPredicate>& predicate) {
    DefaultView view;
    if (ViewDefault(predicate, view)) {
      read += static_cast<std::int64_t>(view.size());
      views.push_back(std::move(view));
    }
  };
  std::for_each(
      defaults_.begin(),
      defaults_.begin() + static_cast<std::ptrdiff_t>(inlineDefaults_),
      viewDefault);
  std::for_each(moreDefaults_.begin(), moreDefaults_.end(), viewDefault);
  spent = read / kCandidatesPerNode;
  if (spent >= nodeBudget_) {
    return nullptr;
  }
  return cache_->prepare(views);
}

bool BranchAndBoundResolver::resolve(std::shared_ptr<ISettings> settings,
                                     std::shared_ptr<IResolveSet> resolveSet) {
  nodesExplored_ = 0;
  budgetExhausted_ = false;
  lastOutcome = {};
  if (!resolveSet) {
    return false;
  }

  std::int64_t spent = 0;
  std::shared_ptr<const PreparedDefaults> prepared = prepareDefaults(spent);

  SearchOutcome outcome;
  if (prepared == nullptr) {
    outcome.nodes = nodeBudget_;
    outcome.exhausted = true;
    resolveSet->setFinished(true);
  } else {
    outcome = Search(cache_->rules(), std::move(prepared), settings.get(),
                     *resolveSet, {nodeBudget_, spent, plainSearchNodes_});
  }

  nodesExplored_ = outcome.nodes;
  budgetExhausted_ = outcome.exhausted;
  lastOutcome = {true, outcome.solved, !outcome.exhausted, outcome.nodes};
  return outcome.solved;
}

}  // namespace kelv::iface::brel
