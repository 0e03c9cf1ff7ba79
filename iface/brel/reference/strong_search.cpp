#include "iface/brel/reference/strong_search.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <memory>

#include "iface/brel/reference/search.h"

namespace kelv::iface::brel {
namespace {

constexpr std::size_t kNone = SearchState::kNone;
constexpr std::int64_t kNoShare = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t kBlocked = static_cast<std::uint32_t>(-2);

}  // namespace

void StrongSearch::Memory::clear() {
  increment.clear();
  allowed.clear();
  representative.clear();
  representativeStart.clear();
  representatives.clear();
  coupled.clear();
  held.clear();
  keptOnlyStart.clear();
  keptOnly.clear();
  share.clear();
  shareStamp.clear();
  triggerStamp.clear();
  triggerStart.clear();
  triggerEnd.clear();
  triggered.clear();
  order.clear();
  plan.clear();
  demand.clear();
  demandStamp.clear();
  touched.clear();
}

StrongSearch::StrongSearch(SearchState& state, IResolveSet& resolveSet,
                           Memory& memory)
    : state_(state),
      plain_(state.memory()),
      prepared_(state.prepared()),
      resolveSet_(resolveSet),
      m_(memory) {}

bool StrongSearch::enter(std::int32_t root, std::int64_t& nodes,
                         std::int64_t budget) {
  state_.count();
  const std::size_t candidates = prepared_.candidateCount();
  const std::int64_t charge =
      2 * static_cast<std::int64_t>(candidates) / kCandidatesPerNode;
  if (nodes + charge >= budget) {
    return false;
  }
  nodes += charge;
  if (!priceAlone(root)) {
    return false;
  }
  pickRepresentatives();
  if (!checkCoupling(root)) {
    return false;
  }

  for (std::size_t g = 0; g < candidates; ++g) {
    const std::size_t a = prepared_.owner[g];
    state_.exclude(g, coupled(a) ? m_.allowed[g] == 0
                                 : m_.representative[state_.classOf(g)] !=
                                       static_cast<std::int32_t>(g));
  }
  state_.recountAvail();
  m_.share.assign(candidates, 0);
  m_.shareStamp.assign(candidates, 0);
  m_.demand.assign(candidates, 0);
  m_.demandStamp.assign(candidates, 0);
  m_.triggerStamp.assign(candidates, 0);
  m_.triggerStart.assign(candidates, 0);
  m_.triggerEnd.assign(candidates, 0);
  listKeptOnly();
  stamp_ = 0;
  demandClock_ = 0;
  on_ = true;
  return true;
}

void StrongSearch::leave() {
  on_ = false;
  state_.includeAll();
}

// Each candidate's increment over `root`, and whether it is allowed, alone.
// Returns false when one costs less than the root: the resolve set broke its
// promise, and nothing is modelled on it.
bool StrongSearch::priceAlone(std::int32_t root) {
  const std::size_t candidates = prepared_.candidateCount();
  m_.increment.assign(candidates, 0);
  m_.allowed.assign(candidates, 0);
  m_.coupled.assign(state_.actives(), 0);
  for (std::size_t a = 0; a < state_.actives(); ++a) {
    for (std::size_t m = 0; m < prepared_.active[a]->candidates.size(); ++m) {
      std::shared_ptr<IPredicate> predicate = state_.handle(a, m);
      std::int32_t priced = 0;
      resolveSet_.addPredicate(predicate);
      const bool allowed = resolveSet_.getWeight(priced);
      resolveSet_.removePredicate(std::move(predicate));
      if (allowed && priced < root) {
        return false;
      }
      m_.allowed[state_.global(a, m)] = allowed ? 1 : 0;
      m_.increment[state_.global(a, m)] = allowed ? priced - root : 0;
    }
  }
  return true;
}

// Per class, the allowed member of least increment, the earliest among
// equals; listed per variable in class order.
void StrongSearch::pickRepresentatives() {
  m_.representative.assign(prepared_.classCount(), -1);
  m_.representativeStart.assign(1, 0);
  m_.representatives.clear();
  for (std::size_t a = 0; a < state_.actives(); ++a) {
    const PreparedVariable& v = *prepared_.active[a];
    for (std::size_t cls = 0; cls < v.classCount(); ++cls) {
      std::int32_t& best = m_.representative[prepared_.firstClass[a] + cls];
      for (std::uint32_t i = v.memberStart[cls]; i < v.memberStart[cls + 1];
           ++i) {
        const std::size_t g = state_.global(a, v.members[i]);
        if (m_.allowed[g] == 0) {
          continue;
        }
        if (best < 0 ||
            m_.increment[g] < m_.increment[static_cast<std::size_t>(best)]) {
          best = static_cast<std::int32_t>(g);
        }
      }
      if (best >= 0) {
        m_.representatives.push_back(static_cast<std::uint32_t>(best));
      }
    }
    m_.representativeStart.push_back(
        static_cast<std::uint32_t>(m_.representatives.size()));
  }
}

// The check of the model, before the search.
//
// Layer by layer (the first layer holds every variable's first candidate,
// the second its second, and so on), each coupled variable's next allowed
// candidate and then each independent variable's next representative are
// added to the resolve set, and each cost is compared with the last plus the
// representative's increment. A variable that breaks the sum becomes coupled
// with the ones found to interact with it (couple()), and the check starts
// again from the first layer, until a whole pass breaks no sum.
// Pre: the resolve set holds nothing; increments and representatives are
// set. Post: the resolve set holds nothing (every add is removed again);
// `coupled` marks the coupled variables. Returns false when more than
// kMostCoupled are coupled.
bool StrongSearch::checkCoupling(std::int32_t root) {
  const std::size_t actives = state_.actives();
  std::size_t coupledCount = 0;
  for (bool again = true; again;) {
    again = false;
    for (std::size_t layer = 0; !again; ++layer) {
      std::size_t independent = 0;
      std::size_t members = 0;
      for (std::size_t a = 0; a < actives; ++a) {
        if (coupled(a)) {
          if (allowedAt(a, layer) != kNone) {
            ++members;
          }
        } else if (layer < representativeCount(a)) {
          ++independent;
        }
      }
      if (independent == 0 || independent + members < 2) {
        break;
      }
      m_.held.clear();
      std::int32_t running = root;
      for (std::size_t a = 0; a < actives; ++a) {
        if (!coupled(a)) {
          continue;
        }
        const std::size_t m = allowedAt(a, layer);
        if (m == kNone) {
          continue;
        }
        std::int32_t priced = 0;
        resolveSet_.addPredicate(state_.handle(a, m));
        if (resolveSet_.getWeight(priced)) {
          running = priced;
          m_.held.push_back(static_cast<std::uint32_t>(state_.global(a, m)));
        } else {
          resolveSet_.removePredicate(state_.handle(a, m));
        }
      }
      for (std::size_t a = 0; a < actives && !again; ++a) {
        if (coupled(a) || layer >= representativeCount(a)) {
          continue;
        }
        const std::size_t g =
            m_.representatives[m_.representativeStart[a] + layer];
        const std::size_t m = state_.local(g);
        std::int32_t priced = 0;
        resolveSet_.addPredicate(state_.handle(a, m));
        if (resolveSet_.getWeight(priced) &&
            priced == running + m_.increment[g]) {
          running = priced;
          m_.held.push_back(static_cast<std::uint32_t>(g));
          continue;
        }
        resolveSet_.removePredicate(state_.handle(a, m));
        removeHeld();
        coupledCount += couple(g);
        again = true;
      }
      if (!again) {
        removeHeld();
      }
      if (coupledCount > kMostCoupled) {
        return false;
      }
    }
  }
  return true;
}

// Couples the variable of candidate `g`, which broke the sum beside the
// held candidates, with each of their variables it interacts with alone
// (or with all of them, when none does). Returns how many variables it
// newly coupled. Pre: the resolve set holds nothing.
std::size_t StrongSearch::couple(std::size_t g) {
  const std::size_t a = prepared_.owner[g];
  const std::size_t m = state_.local(g);
  std::size_t added = 0;
  bool alone = false;
  for (const std::uint32_t y : m_.held) {
    const std::size_t b = prepared_.owner[y];
    const std::size_t n = state_.local(y);
    std::int32_t first = 0;
    std::int32_t both = 0;
    resolveSet_.addPredicate(state_.handle(b, n));
    const bool allowed = resolveSet_.getWeight(first);
    resolveSet_.addPredicate(state_.handle(a, m));
    const bool pair = resolveSet_.getWeight(both);
    resolveSet_.removePredicate(state_.handle(a, m));
    resolveSet_.removePredicate(state_.handle(b, n));
    if (allowed && (!pair || both != first + m_.increment[g])) {
      alone = true;
      if (!coupled(b)) {
        m_.coupled[b] = 1;
        ++added;
      }
    }
  }
  if (!alone) {
    for (const std::uint32_t y : m_.held) {
      const std::size_t b = prepared_.owner[y];
      if (!coupled(b)) {
        m_.coupled[b] = 1;
        ++added;
      }
    }
  }
  m_.coupled[a] = 1;
  return added + 1;
}

void StrongSearch::removeHeld() {
  for (std::size_t i = m_.held.size(); i-- > 0;) {  // the last added first
    const std::uint32_t y = m_.held[i];
    resolveSet_.removePredicate(
        state_.handle(prepared_.owner[y], state_.local(y)));
  }
  m_.held.clear();
}

// The `layer`-th allowed candidate of `a`, or kNone.
std::size_t StrongSearch::allowedAt(std::size_t a, std::size_t layer) const {
  const std::size_t count = prepared_.active[a]->candidates.size();
  for (std::size_t m = 0; m < count; ++m) {
    if (m_.allowed[state_.global(a, m)] != 0 && layer-- == 0) {
      return m;
    }
  }
  return kNone;
}

// Per class, the contradictions its variable's kept value breaks and it
// does not: those that hold once a candidate of the class is chosen, unless
// another variable breaks them.
void StrongSearch::listKeptOnly() {
  m_.keptOnlyStart.assign(1, 0);
  m_.keptOnly.clear();
  for (std::size_t a = 0; a < state_.actives(); ++a) {
    const PreparedVariable& v = *prepared_.active[a];
    const std::span<const std::uint32_t> kept = state_.keptBreaks(a);
    for (std::size_t cls = 0; cls < v.classCount(); ++cls) {
      std::set_difference(kept.begin(), kept.end(),
                          v.breaks.data() + v.breakStart[cls],
                          v.breaks.data() + v.breakStart[cls + 1],
                          std::back_inserter(m_.keptOnly));
      m_.keptOnlyStart.push_back(
          static_cast<std::uint32_t>(m_.keptOnly.size()));
    }
  }
}

// The lower bound of the strong search and what follows from it.
//
// Every holding contradiction must be broken below this node, by a
// candidate of an unassigned variable. In order of their fewest breakers,
// each contradiction takes the least that any of its candidates can give
// (take()), and each of them gives that much up of its increment; a
// candidate that would make another contradiction hold (lookahead()) can
// give more than its own increment, the rest taken from the breakers of
// that contradiction, when they all still have it. A contradiction with a
// coupled candidate takes nothing. So a solution below pays at least `cost`
// plus the sum taken, and one with candidate g also g's unshared rest and
// lookahead: the three steps are the shares, the candidates they rule out
// (blockRuledOut()), and the contradiction to branch on (pickFewest()).
// Pre: on(); the node's holding contradictions are marked; `cost` is the
// node's. Post: what it blocked is in `blocked`, for the caller to unblock
// once the node is done, whatever it returns.
std::size_t StrongSearch::bound(std::int64_t cost,
                                std::vector<std::uint32_t>& blocked) {
  startNode();
  orderHolding();
  std::int64_t taken = 0;
  for (const Memory::Holding& held : m_.order) {
    const std::int64_t part = take(held.contradiction, blocked);
    if (part == kNoShare) {
      return kNone;  // nothing below can break it
    }
    taken += part;
  }
  if (!state_.mayImprove(cost + taken)) {
    return kNone;
  }
  blockRuledOut(cost + taken, blocked);
  return pickFewest();
}

// A new stamp for the node's shares and triggers, which are then set afresh
// as they are first read.
inline void StrongSearch::startNode() {
  if (++stamp_ == 0) {
    std::fill(m_.shareStamp.begin(), m_.shareStamp.end(), 0);
    std::fill(m_.triggerStamp.begin(), m_.triggerStamp.end(), 0);
    stamp_ = 1;
  }
  m_.triggered.clear();
}

// The holding contradictions, fewest breakers first, then in configuration
// order.
inline void StrongSearch::orderHolding() {
  m_.order.clear();
  CompiledRules::ForEachBit(
      state_.holding().data(), state_.holding().size(), [&](std::size_t c) {
        m_.order.push_back(
            {static_cast<std::uint32_t>(state_.countBreakers(c, kNone)),
             static_cast<std::uint32_t>(c)});
      });
  std::sort(m_.order.begin(), m_.order.end());
}

// What holding contradiction `c` takes from its candidates' unshared parts:
// the least any of them can give, its lookahead included. A candidate that
// leads to no solution below is blocked (and recorded in `blocked`) instead.
// Returns kNoShare when no candidate below can break `c`.
inline std::int64_t StrongSearch::take(std::uint32_t c,
                                       std::vector<std::uint32_t>& blocked) {
  auto& plan = m_.plan;
  plan.clear();
  bool anyCoupled = false;
  for (std::uint32_t b = prepared_.breakerStart[c];
       b < prepared_.breakerStart[c + 1] && !anyCoupled; ++b) {
    const auto [a, cls] = prepared_.breakers[b];
    const std::size_t k = prepared_.firstClass[a] + cls;
    if (!open(a, k)) {
      continue;
    }
    anyCoupled = coupled(a);
    plan.emplace_back(static_cast<std::uint32_t>(m_.representative[k]),
                      kNoContradiction);
  }
  if (plan.empty()) {
    return kNoShare;
  }
  if (anyCoupled) {
    return 0;
  }
  // Cheapest own part first: once a candidate's own part reaches the least
  // found, it and the rest give only their own part.
  std::sort(plan.begin(), plan.end(), [&](const auto& x, const auto& y) {
    return share(x.first) < share(y.first);
  });
  std::int64_t least = kNoShare;
  for (auto& entry : plan) {
    if (share(entry.first) >= least) {
      break;
    }
    std::size_t which = kNone;
    const std::int64_t more = lookahead(entry.first, which);
    if (more == kNoShare) {
      blockHere(entry.first, blocked);
      entry.second = kBlocked;
      continue;
    }
    least = std::min(least, share(entry.first) + more);
    if (which != kNone) {
      entry.second = static_cast<std::uint32_t>(which);
    }
  }
  std::erase_if(plan, [](const auto& e) { return e.second == kBlocked; });
  if (plan.empty()) {
    return kNoShare;
  }
  const std::int64_t leastOwn = share(plan.front().first);
  if (least == 0) {
    return 0;
  }
  // The rest beyond a candidate's own part comes from the breakers of the
  // contradiction it would make hold; what each candidate gives, as an
  // option here and as such a breaker, must not exceed its part.
  if (!takeShares(least, plan)) {
    least = leastOwn;
    for (auto& entry : plan) {
      entry.second = kNoContradiction;
    }
    takeShares(least, plan);
  }
  return least;
}

// Blocks each holding contradiction's independent candidate that cannot
// beat the best solution at `atLeast` (the node's cost and the shares taken)
// plus its unshared rest and lookahead.
inline void StrongSearch::blockRuledOut(std::int64_t atLeast,
                                        std::vector<std::uint32_t>& blocked) {
  for (const Memory::Holding& held : m_.order) {
    const std::uint32_t c = held.contradiction;
    for (std::uint32_t b = prepared_.breakerStart[c];
         b < prepared_.breakerStart[c + 1]; ++b) {
      const auto [a, cls] = prepared_.breakers[b];
      const std::size_t k = prepared_.firstClass[a] + cls;
      if (!open(a, k) || coupled(a)) {
        continue;
      }
      const auto g = static_cast<std::size_t>(m_.representative[k]);
      if (!state_.mayImprove(atLeast + share(g))) {
        blockHere(g, blocked);
        continue;
      }
      std::size_t which = kNone;
      const std::int64_t more = lookahead(g, which);
      if (more == kNoShare || !state_.mayImprove(atLeast + share(g) + more)) {
        blockHere(g, blocked);
      }
    }
  }
}

// The holding contradiction the fewest candidates left can break, the first
// of those in configuration order; kNone when one has none. Counted up to
// one more than the fewest so far, so that a tie is one.
inline std::size_t StrongSearch::pickFewest() const {
  std::size_t picked = kNone;
  std::size_t fewest = kNone;
  for (const Memory::Holding& held : m_.order) {
    const std::size_t c = held.contradiction;
    const std::size_t n =
        state_.countBreakers(c, fewest == kNone ? kNone : fewest + 1);
    if (n < fewest || (n == fewest && c < picked)) {
      picked = c;
      fewest = n;
    }
    if (fewest == 0) {
      return kNone;
    }
  }
  return picked;
}

// The unshared part of candidate `g`'s increment at the current node.
std::int64_t& StrongSearch::share(std::size_t g) {
  if (m_.shareStamp[g] != stamp_) {
    m_.shareStamp[g] = stamp_;
    m_.share[g] = m_.increment[g];
  }
  return m_.share[g];
}

// What candidate `g` (of an unassigned independent variable) would leave
// to pay beyond its own increment: the contradictions that only its
// variable's kept value breaks, and it does not, would hold once it is
// chosen, and some candidate of another variable would have to break
// each. Returns the largest, over those contradictions, of the least
// unshared part among their breakers (0 when there is none, or a coupled
// breaker), with that contradiction in `which`; kNoShare when nothing
// else can break one of them: `g` leads to no solution below the node.
std::int64_t StrongSearch::lookahead(std::size_t g, std::size_t& which) {
  const std::size_t a = prepared_.owner[g];
  if (m_.triggerStamp[g] != stamp_) {  // once per node
    m_.triggerStamp[g] = stamp_;
    m_.triggerStart[g] = static_cast<std::uint32_t>(m_.triggered.size());
    const std::size_t k =
        prepared_.firstClass[a] +
        prepared_.active[a]->classOf[g - prepared_.firstCandidate[a]];
    for (std::uint32_t t = m_.keptOnlyStart[k]; t < m_.keptOnlyStart[k + 1];
         ++t) {
      if (plain_.fail[m_.keptOnly[t]] == 1) {
        m_.triggered.push_back(m_.keptOnly[t]);
      }
    }
    m_.triggerEnd[g] = static_cast<std::uint32_t>(m_.triggered.size());
  }
  std::int64_t most = 0;
  which = kNone;
  for (std::uint32_t t = m_.triggerStart[g]; t < m_.triggerEnd[g]; ++t) {
    const std::uint32_t c = m_.triggered[t];
    std::int64_t least = kNoShare;
    for (std::uint32_t b = prepared_.breakerStart[c];
         b < prepared_.breakerStart[c + 1] && least != 0; ++b) {
      const auto [other, otherClass] = prepared_.breakers[b];
      const std::size_t k = prepared_.firstClass[other] + otherClass;
      if (other == a || !open(other, k)) {
        continue;
      }
      least = coupled(other) ? 0
                             : std::min(least, share(static_cast<std::size_t>(
                                                   m_.representative[k])));
    }
    if (least == kNoShare) {
      which = c;
      return kNoShare;
    }
    if (least > most) {
      most = least;
      which = c;
    }
  }
  return most;
}

// Takes `amount` for one contradiction: from each planned candidate
// (candidate, contradiction it would make hold or kNoContradiction) its
// part up to `amount`, the rest from the breakers of that contradiction.
// Returns false, taking nothing, when some candidate would give more than
// its unshared part.
bool StrongSearch::takeShares(
    std::int64_t amount,
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& plan) {
  const std::uint32_t mark = ++demandClock_;
  if (mark == 0) {
    std::fill(m_.demandStamp.begin(), m_.demandStamp.end(), 0);
    demandClock_ = 1;
    return takeShares(amount, plan);
  }
  m_.touched.clear();
  auto ask = [&](std::size_t y, std::int64_t part) {
    if (m_.demandStamp[y] != mark) {
      m_.demandStamp[y] = mark;
      m_.demand[y] = 0;
      m_.touched.push_back(static_cast<std::uint32_t>(y));
    }
    m_.demand[y] += part;
    return m_.demand[y] <= share(y);
  };
  bool feasible = true;
  for (const auto& [g, which] : plan) {
    const std::int64_t own = std::min(share(g), amount);
    feasible = ask(g, own) && feasible;
    const std::int64_t rest = amount - own;
    if (rest == 0 || which == kNoContradiction) {
      feasible = feasible && rest == 0;
      continue;
    }
    const std::size_t a = prepared_.owner[g];
    for (std::uint32_t b = prepared_.breakerStart[which];
         b < prepared_.breakerStart[which + 1]; ++b) {
      const auto [other, otherClass] = prepared_.breakers[b];
      const std::size_t k = prepared_.firstClass[other] + otherClass;
      if (other == a || !open(other, k)) {
        continue;
      }
      feasible =
          ask(static_cast<std::size_t>(m_.representative[k]), rest) && feasible;
    }
  }
  if (!feasible) {
    return false;
  }
  for (const std::uint32_t y : m_.touched) {
    share(y) -= m_.demand[y];
  }
  return true;
}

}  // namespace kelv::iface::brel
