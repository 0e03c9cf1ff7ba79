#include "iface/brel/reference/search.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "iface/brel/reference/scratch_lease.h"
#include "iface/brel/reference/search_state.h"
#include "iface/brel/reference/strong_search.h"

namespace kelv::iface::brel {
namespace {

constexpr std::size_t kNone = SearchState::kNone;
// How many holding contradictions the plain search weighs to choose the one
// to branch on; it bounds the work per node.
constexpr std::size_t kMostWeighedContradictions = 64;
// Branches sorted at once up to this many; beyond, one cost at a time for
// at most this many costs.
constexpr std::size_t kMostSortedBranches = 64;
constexpr int kMostCostLevels = 8;

struct Branch {
  std::int32_t cost;
  std::uint32_t active;
  std::uint32_t candidate;  // the variable's own candidate number
};

// Cheapest first; among equals, earlier variables, then earlier candidates.
bool Before(const Branch& x, const Branch& y) {
  if (x.cost != y.cost) {
    return x.cost < y.cost;
  }
  if (x.active != y.active) {
    return x.active < y.active;
  }
  return x.candidate < y.candidate;
}

// A search's working memory, leased per thread.
struct SearchMemory {
  SearchState::Memory state;
  StrongSearch::Memory strong;
  std::vector<std::vector<Branch>> branches;        // per depth
  std::vector<std::vector<std::uint32_t>> blocked;  // per depth

  void clear() {
    state.clear();
    strong.clear();
    for (auto& list : branches) {
      list.clear();
    }
    for (auto& list : blocked) {
      list.clear();
    }
  }
};

class Searcher {
 public:
  Searcher(const CompiledRules& rules,
           std::shared_ptr<const PreparedDefaults> prepared,
           IResolveSet& resolveSet, const SearchLimits& limits,
           SearchMemory& memory)
      : state_(rules, std::move(prepared), memory.state),
        strong_(state_, resolveSet, memory.strong),
        resolveSet_(resolveSet),
        budget_(limits.budget),
        plainNodes_(limits.plainNodes),
        nodes_(limits.spent),
        branches_(memory.branches),
        blocked_(memory.blocked) {}

  // Reads the settings (each slot once) and searches: the plain search,
  // then, when it did not finish within its nodes, the strong one (or the
  // plain one again, when the costs fail its check), each to the budget.
  // Returns whether a solution was found.
  bool run(ISettings* settings) {
    state_.start(settings);
    const std::size_t depths = state_.actives() + 1;
    if (branches_.size() < depths) {
      branches_.resize(depths);
    }
    if (blocked_.size() < depths) {
      blocked_.resize(depths);
    }
    std::int32_t root = 0;
    if (!resolveSet_.getWeight(root)) {
      return false;  // nothing is allowed
    }
    limit_ = std::min(budget_, nodes_ + plainNodes_);
    explore(0, root);
    if (stopped_ && nodes_ < budget_) {
      stopped_ = false;
      limit_ = budget_;
      if (strong_.enter(root, nodes_, budget_)) {
        explore(0, root);
        if (violated_) {
          violated_ = false;
          stopped_ = false;
          strong_.leave();
          explore(0, root);
        }
      } else {
        explore(0, root);
      }
    }
    return state_.found();
  }

  // Pre: run() found a solution and the resolve set is finished.
  void addChosen() {
    for (std::size_t a = 0; a < state_.actives(); ++a) {
      if (state_.bestChoice(a) >= 0) {
        resolveSet_.addPredicate(
            state_.handle(a, static_cast<std::size_t>(state_.bestChoice(a))));
      }
    }
  }

  std::int64_t nodes() const { return nodes_; }
  bool exhausted() const { return stopped_; }

 private:
  void explore(std::size_t depth, std::int32_t cost);
  std::size_t pickPlain() const;
  bool buildBranches(std::size_t picked, std::int64_t cost,
                     std::vector<Branch>& branches);
  void tryInCostOrder(std::size_t depth, std::vector<Branch>& branches);
  bool probe(std::size_t a, std::size_t m, std::int64_t cost,
             std::vector<Branch>& branches);

  SearchState state_;
  StrongSearch strong_;
  IResolveSet& resolveSet_;
  const std::int64_t budget_;
  const std::int64_t plainNodes_;
  std::int64_t nodes_;
  std::vector<std::vector<Branch>>& branches_;        // per depth
  std::vector<std::vector<std::uint32_t>>& blocked_;  // per depth
  std::int64_t limit_ = 0;
  bool stopped_ = false;   // at the node limit
  bool violated_ = false;  // a cost broke the strong search's model
};

// Branch and bound below the current choices, whose cost is `cost`.
//
// A node picks a contradiction that holds and branches over the candidates
// of unassigned variables that break it, each priced beside the node's
// choices, cheapest first. Once a branch is done its candidate is blocked in
// its later siblings' subtrees, so no solution is visited twice and none is
// lost. The plain search picks, of the first kMostWeighedContradictions
// that hold, the one the fewest candidates can break, so that a node no
// candidate can save ends at once; the strong search picks by its bound
// (StrongSearch::bound()), which also rules candidates out.
//
// On what IResolveSet::getWeight promises (adding a predicate never lowers
// the cost; a set that is not allowed stays so), a node is cut when its cost
// cannot beat the best solution, a node's branches stop at the first that
// costs more than the best, and a candidate not allowed beside a node's
// choices is not tried below it.
//
// Pre: the resolve set holds exactly the chosen candidates, which are the
// state's choices. Post: the same, the best solution updated, every block
// made at this node undone. Stops (and unwinds) at the node limit, or in the
// strong search when a cost differs from its increment.
void Searcher::explore(std::size_t depth, std::int32_t cost) {
  if (nodes_ >= limit_) {
    stopped_ = true;
    return;
  }
  ++nodes_;
  state_.atNode(depth);
  if (state_.solved()) {
    if (state_.mayImprove(cost)) {
      state_.keepBest(cost);
    }
    return;
  }
  std::vector<std::uint32_t>& blocked = blocked_[depth];
  blocked.clear();
  const std::size_t picked =
      strong_.on() ? strong_.bound(cost, blocked) : pickPlain();
  if (picked != kNone) {
    std::vector<Branch>& branches = branches_[depth];
    branches.clear();
    if (buildBranches(picked, cost, branches)) {
      tryInCostOrder(depth, branches);
    }
  }
  for (const std::uint32_t g : blocked) {
    state_.unblock(g);
  }
}

// Of the first kMostWeighedContradictions that hold, the one the fewest
// candidates can break (the first of those in configuration order); kNone
// when one has none.
std::size_t Searcher::pickPlain() const {
  std::size_t picked = kNone;
  std::size_t fewest = kNone;
  std::size_t weighed = 0;
  CompiledRules::ForEachBit(
      state_.holding().data(), state_.holding().size(), [&](std::size_t c) {
        const std::size_t breakers = state_.countBreakers(c, fewest);
        if (breakers < fewest) {
          picked = c;
          fewest = breakers;
        }
        return fewest != 0 && ++weighed < kMostWeighedContradictions;
      });
  return fewest == 0 ? kNone : picked;
}

// The branches that break contradiction `picked`: every candidate that may
// be tried, or in the strong search one representative per class of an
// independent variable, priced beside the node's choices. Returns false
// when a price broke the strong search's model.
bool Searcher::buildBranches(std::size_t picked, std::int64_t cost,
                             std::vector<Branch>& branches) {
  const PreparedDefaults& prepared = state_.prepared();
  for (std::uint32_t b = prepared.breakerStart[picked];
       b < prepared.breakerStart[picked + 1]; ++b) {
    const auto [a, cls] = prepared.breakers[b];
    const std::size_t k = state_.classIndex(a, cls);
    if (state_.assigned(a) || state_.avail(k) == 0) {
      continue;
    }
    if (strong_.on() && !strong_.coupled(a)) {
      if (!probe(a, state_.local(strong_.representative(k)), cost, branches)) {
        return false;
      }
      continue;
    }
    const PreparedVariable& v = *prepared.active[a];
    for (std::uint32_t i = v.memberStart[cls]; i < v.memberStart[cls + 1];
         ++i) {
      if (state_.mayTry(state_.global(a, v.members[i])) &&
          !probe(a, v.members[i], cost, branches)) {
        return false;
      }
    }
  }
  return true;
}

// Tries the branches in order, cheapest first: all sorted at once when few;
// when many, one cost at a time (the branches of the least cost left moved
// to the front and sorted), since a node seldom gets past its first costs,
// and the rest sorted once kMostCostLevels were taken. Each tried branch is
// blocked for the ones after it, and unblocked at the end.
void Searcher::tryInCostOrder(std::size_t depth,
                              std::vector<Branch>& branches) {
  std::size_t tried = 0;
  std::size_t levelEnd = 0;  // the sorted branches end here
  int levels = 0;
  if (branches.size() <= kMostSortedBranches) {
    std::sort(branches.begin(), branches.end(), Before);
    levelEnd = branches.size();
  }
  for (; tried < branches.size() && !stopped_ && !violated_; ++tried) {
    if (tried == levelEnd) {
      const auto first = branches.begin() + static_cast<std::ptrdiff_t>(tried);
      if (++levels > kMostCostLevels) {
        std::sort(first, branches.end(), Before);
        levelEnd = branches.size();
      } else {
        const std::int32_t least =
            std::min_element(first, branches.end(), Before)->cost;
        const auto last = std::partition(
            first, branches.end(),
            [least](const Branch& b) { return b.cost == least; });
        std::sort(first, last, Before);
        levelEnd = static_cast<std::size_t>(last - branches.begin());
      }
    }
    const Branch branch = branches[tried];
    if (state_.found() && branch.cost > state_.bestCost()) {
      break;  // in order: so are the rest
    }
    state_.setChoice(branch.active,
                     static_cast<std::int32_t>(branch.candidate));
    if (state_.mayImprove(branch.cost)) {
      std::shared_ptr<IPredicate> predicate =
          state_.handle(branch.active, branch.candidate);
      resolveSet_.addPredicate(predicate);
      state_.assign(branch.active, branch.candidate);
      explore(depth + 1, branch.cost);
      state_.unassign(branch.active, branch.candidate);
      resolveSet_.removePredicate(std::move(predicate));
    }
    state_.setChoice(branch.active, -1);
    state_.block(state_.global(branch.active, branch.candidate));
  }
  for (std::size_t i = 0; i < tried; ++i) {
    state_.unblock(state_.global(branches[i].active, branches[i].candidate));
  }
}

// Prices candidate `m` of `a` beside the current choices and lists it when
// it is allowed; in the strong search checks the price against the model.
// Returns false when the check fails.
bool Searcher::probe(std::size_t a, std::size_t m, std::int64_t cost,
                     std::vector<Branch>& branches) {
  std::shared_ptr<IPredicate> predicate = state_.handle(a, m);
  std::int32_t probed = 0;
  resolveSet_.addPredicate(predicate);
  const bool allowed = resolveSet_.getWeight(probed);
  resolveSet_.removePredicate(std::move(predicate));
  if (strong_.on() && !strong_.agrees(a, m, cost, allowed, probed)) {
    violated_ = true;
    return false;
  }
  if (allowed) {
    branches.push_back(
        {probed, static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(m)});
  }
  return true;
}

}  // namespace

SearchOutcome Search(const CompiledRules& rules,
                     std::shared_ptr<const PreparedDefaults> prepared,
                     ISettings* settings, IResolveSet& resolveSet,
                     const SearchLimits& limits) {
  ScratchLease<SearchMemory> lease;
  Searcher searcher(rules, std::move(prepared), resolveSet, limits,
                    lease.get());
  SearchOutcome outcome;
  outcome.solved = searcher.run(settings);
  outcome.nodes = searcher.nodes();
  outcome.exhausted = searcher.exhausted();
  resolveSet.setFinished(true);
  if (outcome.solved) {
    searcher.addChosen();
  }
  return outcome;
}

}  // namespace kelv::iface::brel
