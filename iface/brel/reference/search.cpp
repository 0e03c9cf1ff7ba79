#include "iface/brel/reference/search.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace kelv::iface::brel {
namespace {

using Word = CompiledRules::Word;
constexpr std::size_t kWordBits = CompiledRules::kWordBits;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// A contradiction that can never hold: its count never falls to 0.
constexpr std::uint32_t kNever = 1U << 30;
// How many holding contradictions the plain search weighs to choose the one
// to branch on; it bounds the work per node.
constexpr std::size_t kMostWeighedContradictions = 64;
// The nodes a search takes before it counts, per contradiction, the rows
// that fail it (see Searcher::count()).
constexpr std::int64_t kNodesUncounted = 32;
// More coupled variables than this: the costs are not worth modelling.
constexpr std::size_t kMostCoupled = 8;
// Branches sorted at once up to this many; beyond, one cost at a time for
// at most this many costs.
constexpr std::size_t kMostSortedBranches = 64;
constexpr int kMostCostLevels = 8;
constexpr std::int64_t kNoShare = std::numeric_limits<std::int64_t>::max();
constexpr std::uint32_t kNoContradiction = static_cast<std::uint32_t>(-1);
constexpr std::uint32_t kBlocked = static_cast<std::uint32_t>(-2);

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

// Keeps the prepared defaults alive as long as any predicate handed out
// from them: the resolve set may hold one after the call (the module keeps
// its media predicates). One per call, so that the reference counts of the
// handed-out predicates are this thread's own.
struct Anchor {
  std::shared_ptr<const PreparedDefaults> prepared;
};

// A search's working memory; kept per thread so that its capacity is reused.
struct Scratch {
  bool busy = false;
  std::vector<std::size_t> activeOfSlot;
  std::vector<std::int32_t> keepClass;  // per active: its settings' class
  std::vector<Word> keepRows;           // per active: the row of its kept value
  std::vector<Word> fixed;
  std::vector<Word> holding;             // bits of the holding contradictions
  std::vector<std::uint32_t> fail;       // per contradiction: failing rows
  std::vector<std::uint32_t> keepStart;  // per active, into keepZeros; +1
  std::vector<std::uint32_t> keepZeros;
  std::vector<std::int32_t> choice;  // per active; -1 keeps
  std::vector<std::int32_t> bestChoice;
  std::vector<std::uint32_t> forbidden;  // per candidate
  std::vector<std::uint8_t> excluded;    // per candidate, for the whole pass
  std::vector<std::int32_t> avail;       // per class: candidates to try
  std::vector<std::int64_t> increment;   // per candidate (strong search)
  std::vector<std::uint8_t> allowed;     // per candidate (strong search)
  std::vector<std::int32_t> representative;        // per class (strong search)
  std::vector<std::uint32_t> representativeStart;  // per active; +1
  std::vector<std::uint32_t> representatives;
  std::vector<std::uint8_t> coupled;  // per active
  std::vector<std::int64_t> share;    // per candidate: unshared increment
  std::vector<std::uint32_t> shareStamp;
  std::vector<std::vector<Branch>> branches;        // per depth
  std::vector<std::vector<std::uint32_t>> blocked;  // per depth
  std::vector<std::uint32_t> held;
  struct Holding {
    std::uint32_t count;  // candidates that can break it
    std::uint32_t contradiction;
    bool operator<(const Holding& other) const {
      return count != other.count ? count < other.count
                                  : contradiction < other.contradiction;
    }
  };
  std::vector<Holding> order;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> plan;
  std::vector<std::int64_t> demand;  // per candidate
  std::vector<std::uint32_t> demandStamp;
  std::vector<std::uint32_t> touched;
  // Per class (strong search): the contradictions its variable's kept value
  // breaks and it does not, ascending.
  std::vector<std::uint32_t> keptOnlyStart;
  std::vector<std::uint32_t> keptOnly;
  // Per candidate, at the current node: which of those hold but for it.
  std::vector<std::uint32_t> triggerStamp;
  std::vector<std::uint32_t> triggerStart;
  std::vector<std::uint32_t> triggerEnd;
  std::vector<std::uint32_t> triggered;
};

thread_local Scratch threadScratch;

class Searcher {
 public:
  Searcher(const CompiledRules& rules,
           std::shared_ptr<const PreparedDefaults> prepared,
           IResolveSet& resolveSet, const SearchLimits& limits,
           Scratch& scratch)
      : rules_(rules),
        prepared_(*prepared),
        anchor_(std::make_shared<Anchor>(Anchor{std::move(prepared)})),
        resolveSet_(resolveSet),
        budget_(limits.budget),
        plainNodes_(limits.plainNodes),
        nodes_(limits.spent),
        s_(scratch) {}

  // Reads the settings (each slot once) and searches: the plain search,
  // then, when it did not finish within its nodes, the strong one (or the
  // plain one again, when the costs fail its check). Returns whether a
  // solution was found.
  bool run(ISettings* settings) {
    prepare(settings);
    std::int32_t root = 0;
    if (!resolveSet_.getWeight(root)) {
      return false;  // nothing is allowed
    }
    root_ = root;
    limit_ = std::min(budget_, nodes_ + plainNodes_);
    explore(0, root);
    if (stopped_ && nodes_ < budget_) {
      stopped_ = false;
      limit_ = budget_;
      if (enterStrong()) {
        explore(0, root);
        if (violated_) {
          violated_ = false;
          stopped_ = false;
          leaveStrong();
          explore(0, root);
        }
      } else {
        explore(0, root);
      }
    }
    return found_;
  }

  void addChosen() {
    for (std::size_t a = 0; a < prepared_.active.size(); ++a) {
      if (s_.bestChoice[a] >= 0) {
        resolveSet_.addPredicate(
            handle(a, static_cast<std::size_t>(s_.bestChoice[a])));
      }
    }
  }

  std::int64_t nodes() const { return nodes_; }
  bool exhausted() const { return stopped_; }

 private:
  std::size_t global(std::size_t a, std::size_t m) const {
    return prepared_.firstCandidate[a] + m;
  }
  std::size_t classOf(std::size_t g) const {
    const std::size_t a = prepared_.owner[g];
    return prepared_.firstClass[a] +
           prepared_.active[a]->classOf[g - prepared_.firstCandidate[a]];
  }
  // The candidate as a predicate whose ownership is this call's anchor.
  std::shared_ptr<IPredicate> handle(std::size_t a, std::size_t m) const {
    return {anchor_, prepared_.active[a]->candidates[m].get()};
  }
  void setHolding(std::size_t c, bool on) {
    const Word bit = Word{1} << (c % kWordBits);
    if (on) {
      s_.holding[c / kWordBits] |= bit;
    } else {
      s_.holding[c / kWordBits] &= ~bit;
    }
  }

  // The state at the root: per contradiction, how many of the rows it
  // meets fail it (a row of a slot no variable changes makes it never hold);
  // the holding ones have none.
  void prepare(ISettings* settings) {
    const std::size_t words = rules_.wordCount();
    const std::size_t actives = prepared_.active.size();
    s_.activeOfSlot.assign(rules_.slotCount(), kNone);
    for (std::size_t a = 0; a < actives; ++a) {
      s_.activeOfSlot[prepared_.active[a]->slot] = a;
    }
    s_.fixed.assign(rules_.base(), rules_.base() + words);
    s_.keepClass.assign(actives, CompiledRules::kAbsent);
    for (std::size_t slot = 0; slot < rules_.slotCount(); ++slot) {
      const std::int32_t cls = settings != nullptr
                                   ? rules_.readClass(slot, *settings)
                                   : CompiledRules::kAbsent;
      if (s_.activeOfSlot[slot] == kNone) {
        rules_.apply(slot, cls, s_.fixed.data());
      } else {
        s_.keepClass[s_.activeOfSlot[slot]] = cls;
      }
    }
    // The kept values' rows, and the contradictions that hold: those the
    // other slots leave alive and every kept value lets through.
    s_.keepRows.resize(actives * words);
    s_.holding.assign(s_.fixed.begin(), s_.fixed.end());
    for (std::size_t a = 0; a < actives; ++a) {
      Word* row = s_.keepRows.data() + a * words;
      rules_.expandRow(prepared_.active[a]->slot, s_.keepClass[a], row);
      for (std::size_t w = 0; w < words; ++w) {
        s_.holding[w] &= row[w];
      }
    }
    counted_ = false;

    const std::size_t candidates = prepared_.candidateCount();
    s_.choice.assign(actives, -1);
    s_.bestChoice.assign(actives, -1);
    s_.forbidden.assign(candidates, 0);
    s_.excluded.assign(candidates, 0);
    s_.coupled.assign(actives, 0);
    resetAvail();
    if (s_.branches.size() < actives + 1) {
      s_.branches.resize(actives + 1);
    }
    if (s_.blocked.size() < actives + 1) {
      s_.blocked.resize(actives + 1);
    }
  }

  // Per class, the candidates that are not excluded for the pass.
  void resetAvail() {
    s_.avail.assign(prepared_.classCount(), 0);
    for (std::size_t g = 0; g < prepared_.candidateCount(); ++g) {
      if (s_.excluded[g] == 0) {
        ++s_.avail[classOf(g)];
      }
    }
  }

  // Per contradiction the other slots leave alive, how many rows of the
  // current choices fail it, so that from now on assign() and unassign()
  // keep the holding ones up to date by what a class breaks. A search
  // counts once it has taken kNodesUncounted nodes; until then each node
  // finds what holds from the rows, so that a search of a few nodes pays
  // nothing for the counts.
  void count() {
    const std::size_t words = rules_.wordCount();
    const std::size_t contradictions = rules_.contradictionCount();
    s_.fail.assign(contradictions, kNever);
    const Word* alive = s_.fixed.data();
    for (std::size_t w = 0; w < words; ++w) {
      for (Word bits = alive[w]; bits != 0; bits &= bits - 1) {
        s_.fail[w * kWordBits +
                static_cast<std::size_t>(std::countr_zero(bits))] = 0;
      }
    }
    s_.keepStart.assign(1, 0);
    s_.keepZeros.clear();
    for (std::size_t a = 0; a < prepared_.active.size(); ++a) {
      const Word* row = s_.keepRows.data() + a * words;
      for (std::size_t w = 0; w < words; ++w) {
        for (Word bits = alive[w] & ~row[w]; bits != 0; bits &= bits - 1) {
          const std::size_t c =
              w * kWordBits + static_cast<std::size_t>(std::countr_zero(bits));
          s_.keepZeros.push_back(static_cast<std::uint32_t>(c));
        }
      }
      s_.keepStart.push_back(static_cast<std::uint32_t>(s_.keepZeros.size()));
    }
    for (std::size_t a = 0; a < prepared_.active.size(); ++a) {
      if (s_.choice[a] < 0) {
        for (std::uint32_t z = s_.keepStart[a]; z < s_.keepStart[a + 1]; ++z) {
          ++s_.fail[s_.keepZeros[z]];
        }
        continue;
      }
      const PreparedVariable& v = *prepared_.active[a];
      const std::uint32_t cls =
          v.classOf[static_cast<std::size_t>(s_.choice[a])];
      for (std::uint32_t b = v.breakStart[cls]; b < v.breakStart[cls + 1];
           ++b) {
        ++s_.fail[v.breaks[b]];
      }
    }
    findHolding();  // as the counts have it
    counted_ = true;
  }

  // The holding contradictions of the current choices, from the rows: the
  // kept values' of unassigned variables, and for assigned ones all but
  // what their class breaks.
  void findHolding() {
    const std::size_t words = rules_.wordCount();
    s_.holding.assign(s_.fixed.begin(), s_.fixed.end());
    for (std::size_t a = 0; a < prepared_.active.size(); ++a) {
      if (s_.choice[a] < 0) {
        const Word* row = s_.keepRows.data() + a * words;
        for (std::size_t w = 0; w < words; ++w) {
          s_.holding[w] &= row[w];
        }
        continue;
      }
      const PreparedVariable& v = *prepared_.active[a];
      const std::uint32_t cls =
          v.classOf[static_cast<std::size_t>(s_.choice[a])];
      for (std::uint32_t b = v.breakStart[cls]; b < v.breakStart[cls + 1];
           ++b) {
        setHolding(v.breaks[b], false);
      }
    }
  }

  // Variable `a` takes candidate `m`: the contradictions its class breaks
  // gain a failing row, those its kept value broke lose one. Only with the
  // counts: without, the next node finds what holds from the rows.
  void assign(std::size_t a, std::size_t m) {
    if (!counted_) {
      return;
    }
    const PreparedVariable& v = *prepared_.active[a];
    const std::uint32_t cls = v.classOf[m];
    for (std::uint32_t b = v.breakStart[cls]; b < v.breakStart[cls + 1]; ++b) {
      const std::uint32_t c = v.breaks[b];
      if (s_.fail[c]++ == 0) {
        setHolding(c, false);
      }
    }
    for (std::uint32_t z = s_.keepStart[a]; z < s_.keepStart[a + 1]; ++z) {
      const std::uint32_t c = s_.keepZeros[z];
      if (--s_.fail[c] == 0) {
        setHolding(c, true);
      }
    }
  }
  void unassign(std::size_t a, std::size_t m) {
    if (!counted_) {
      return;
    }
    const PreparedVariable& v = *prepared_.active[a];
    const std::uint32_t cls = v.classOf[m];
    for (std::uint32_t z = s_.keepStart[a]; z < s_.keepStart[a + 1]; ++z) {
      const std::uint32_t c = s_.keepZeros[z];
      if (s_.fail[c]++ == 0) {
        setHolding(c, false);
      }
    }
    for (std::uint32_t b = v.breakStart[cls]; b < v.breakStart[cls + 1]; ++b) {
      const std::uint32_t c = v.breaks[b];
      if (--s_.fail[c] == 0) {
        setHolding(c, true);
      }
    }
  }

  // Candidate `g` is not tried below the current node (or again).
  void block(std::size_t g) {
    if (s_.forbidden[g]++ == 0 && s_.excluded[g] == 0) {
      --s_.avail[classOf(g)];
    }
  }
  void unblock(std::size_t g) {
    if (--s_.forbidden[g] == 0 && s_.excluded[g] == 0) {
      ++s_.avail[classOf(g)];
    }
  }

  // The candidates that may be tried and break contradiction `c`, counted
  // up to `enough`.
  std::size_t countBreakers(std::size_t c, std::size_t enough) const {
    std::size_t count = 0;
    for (std::uint32_t b = prepared_.breakerStart[c];
         b < prepared_.breakerStart[c + 1] && count < enough; ++b) {
      const PreparedDefaults::Breaker breaker = prepared_.breakers[b];
      if (s_.choice[breaker.active] >= 0) {
        continue;
      }
      count += static_cast<std::size_t>(
          s_.avail[prepared_.firstClass[breaker.active] + breaker.cls]);
    }
    return count;
  }

  // The plain search's choice of a contradiction to branch on: of the
  // first kMostWeighedContradictions that hold, the one the fewest
  // candidates can break (the first of those in configuration order), so
  // that a node no candidate can save ends at once. `fewest` is its count.
  std::size_t pickPlain(std::size_t& fewest) const {
    std::size_t picked = kNone;
    fewest = kNone;
    std::size_t weighed = 0;
    for (std::size_t w = 0; w < s_.holding.size(); ++w) {
      for (Word word = s_.holding[w]; word != 0; word &= word - 1) {
        const std::size_t c =
            w * kWordBits + static_cast<std::size_t>(std::countr_zero(word));
        const std::size_t breakers = countBreakers(c, fewest);
        if (breakers < fewest) {
          picked = c;
          fewest = breakers;
        }
        if (fewest == 0 || ++weighed == kMostWeighedContradictions) {
          return picked;
        }
      }
    }
    return picked;
  }

  // The unshared part of candidate `g`'s increment at the current node.
  std::int64_t& share(std::size_t g) {
    if (s_.shareStamp[g] != stamp_) {
      s_.shareStamp[g] = stamp_;
      s_.share[g] = s_.increment[g];
    }
    return s_.share[g];
  }

  // What candidate `g` (of an unassigned independent variable) would leave
  // to pay beyond its own increment: the contradictions that only its
  // variable's kept value breaks, and it does not, would hold once it is
  // chosen, and some candidate of another variable would have to break
  // each. Returns the largest, over those contradictions, of the least
  // unshared part among their breakers (0 when there is none, or a coupled
  // breaker), with that contradiction in `which`; kNoShare when nothing
  // else can break one of them: `g` leads to no solution below the node.
  std::int64_t lookahead(std::size_t g, std::size_t& which) {
    const std::size_t a = prepared_.owner[g];
    if (s_.triggerStamp[g] != stamp_) {  // once per node
      s_.triggerStamp[g] = stamp_;
      s_.triggerStart[g] = static_cast<std::uint32_t>(s_.triggered.size());
      const std::size_t k = classOf(g);
      for (std::uint32_t t = s_.keptOnlyStart[k]; t < s_.keptOnlyStart[k + 1];
           ++t) {
        if (s_.fail[s_.keptOnly[t]] == 1) {
          s_.triggered.push_back(s_.keptOnly[t]);
        }
      }
      s_.triggerEnd[g] = static_cast<std::uint32_t>(s_.triggered.size());
    }
    std::int64_t most = 0;
    which = kNone;
    for (std::uint32_t t = s_.triggerStart[g]; t < s_.triggerEnd[g]; ++t) {
      const std::uint32_t c = s_.triggered[t];
      std::int64_t least = kNoShare;
      for (std::uint32_t b = prepared_.breakerStart[c];
           b < prepared_.breakerStart[c + 1] && least != 0; ++b) {
        const auto [other, otherClass] = prepared_.breakers[b];
        const std::size_t k = prepared_.firstClass[other] + otherClass;
        if (other == a || s_.choice[other] >= 0 || s_.avail[k] == 0) {
          continue;
        }
        least = s_.coupled[other] != 0
                    ? 0
                    : std::min(least, share(static_cast<std::size_t>(
                                          s_.representative[k])));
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
  bool takeShares(
      std::int64_t amount,
      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& plan) {
    const std::uint32_t mark = ++demandClock_;
    if (mark == 0) {
      std::fill(s_.demandStamp.begin(), s_.demandStamp.end(), 0);
      demandClock_ = 1;
      return takeShares(amount, plan);
    }
    s_.touched.clear();
    auto ask = [&](std::size_t y, std::int64_t part) {
      if (s_.demandStamp[y] != mark) {
        s_.demandStamp[y] = mark;
        s_.demand[y] = 0;
        s_.touched.push_back(static_cast<std::uint32_t>(y));
      }
      s_.demand[y] += part;
      return s_.demand[y] <= share(y);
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
        if (other == a || s_.choice[other] >= 0 || s_.avail[k] == 0) {
          continue;
        }
        feasible = ask(static_cast<std::size_t>(s_.representative[k]), rest) &&
                   feasible;
      }
    }
    if (!feasible) {
      return false;
    }
    for (const std::uint32_t y : s_.touched) {
      share(y) -= s_.demand[y];
    }
    return true;
  }

  // The lower bound of the strong search and what follows from it.
  //
  // Every holding contradiction must be broken below this node, by a
  // candidate of an unassigned variable; each independent candidate's
  // increment is shared out among the contradictions it breaks, in order of
  // their fewest breakers: a contradiction takes the least that any of its
  // candidates can give, and each gives that much up. A candidate that would
  // make another contradiction hold (lookahead()) can give more than its own
  // increment: the rest is taken from the breakers of that contradiction,
  // when they all still have it. A contradiction with a coupled candidate
  // takes nothing. So a solution below pays at least `cost` plus the sum
  // taken, and one with candidate g also g's unshared rest and lookahead.
  // Pre: the strong search; `cost` is the node's. Returns false when no
  // solution below can beat the best one (a contradiction no candidate can
  // break, or the bound); otherwise blocks, recording them in `blocked`,
  // the candidates that lead to no solution below or that the bound rules
  // out, and picks in `picked` the holding contradiction the fewest
  // candidates left can break (the first of those), with `fewest` its
  // count.
  bool bound(std::int64_t cost, std::vector<std::uint32_t>& blocked,
             std::size_t& picked, std::size_t& fewest) {
    if (++stamp_ == 0) {
      std::fill(s_.shareStamp.begin(), s_.shareStamp.end(), 0);
      std::fill(s_.triggerStamp.begin(), s_.triggerStamp.end(), 0);
      stamp_ = 1;
    }
    s_.triggered.clear();
    std::int64_t taken = 0;
    const auto& breakers = prepared_.breakers;
    auto& order = s_.order;
    order.clear();
    for (std::size_t w = 0; w < s_.holding.size(); ++w) {
      for (Word word = s_.holding[w]; word != 0; word &= word - 1) {
        const std::size_t c =
            w * kWordBits + static_cast<std::size_t>(std::countr_zero(word));
        order.push_back({static_cast<std::uint32_t>(countBreakers(c, kNone)),
                         static_cast<std::uint32_t>(c)});
      }
    }
    std::sort(order.begin(), order.end());
    auto blockHere = [&](std::size_t g) {
      block(g);
      blocked.push_back(static_cast<std::uint32_t>(g));
    };
    for (const auto& held : order) {
      const std::uint32_t c = held.contradiction;
      const std::uint32_t first = prepared_.breakerStart[c];
      const std::uint32_t last = prepared_.breakerStart[c + 1];
      bool coupled = false;
      auto& plan = s_.plan;
      plan.clear();
      for (std::uint32_t b = first; b < last && !coupled; ++b) {
        const auto [a, cls] = breakers[b];
        const std::size_t k = prepared_.firstClass[a] + cls;
        if (s_.choice[a] >= 0 || s_.avail[k] == 0) {
          continue;
        }
        coupled = s_.coupled[a] != 0;
        plan.emplace_back(static_cast<std::uint32_t>(s_.representative[k]),
                          kNoContradiction);
      }
      if (plan.empty()) {
        return false;
      }
      if (coupled) {
        continue;  // takes nothing
      }
      // Cheapest own part first: once a candidate's own part reaches the
      // least found, it and the rest give only their own part.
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
          blockHere(entry.first);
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
        return false;
      }
      const std::int64_t leastOwn = share(plan.front().first);
      if (least == 0) {
        continue;
      }
      // The rest beyond a candidate's own part comes from the breakers of
      // the contradiction it would make hold; what each candidate gives, as
      // an option here and as such a breaker, must not exceed its part.
      if (!takeShares(least, plan)) {
        least = leastOwn;
        for (auto& entry : plan) {
          entry.second = kNoContradiction;
        }
        takeShares(least, plan);
      }
      taken += least;
    }
    if (!mayImprove(cost + taken)) {
      return false;
    }

    for (const auto& held : order) {
      const std::uint32_t c = held.contradiction;
      for (std::uint32_t b = prepared_.breakerStart[c];
           b < prepared_.breakerStart[c + 1]; ++b) {
        const auto [a, cls] = breakers[b];
        const std::size_t k = prepared_.firstClass[a] + cls;
        if (s_.choice[a] >= 0 || s_.avail[k] == 0 || s_.coupled[a] != 0) {
          continue;
        }
        const auto g = static_cast<std::size_t>(s_.representative[k]);
        if (!mayImprove(cost + taken + share(g))) {
          blockHere(g);
          continue;
        }
        std::size_t which = kNone;
        const std::int64_t more = lookahead(g, which);
        if (more == kNoShare || !mayImprove(cost + taken + share(g) + more)) {
          blockHere(g);
        }
      }
    }

    // Counted up to one more than the fewest so far, so that a tie is one.
    picked = kNone;
    fewest = kNone;
    for (const auto& held : order) {
      const std::size_t c = held.contradiction;
      const std::size_t n =
          countBreakers(c, fewest == kNone ? kNone : fewest + 1);
      if (n < fewest || (n == fewest && c < picked)) {
        picked = c;
        fewest = n;
      }
      if (fewest == 0) {
        break;
      }
    }
    return fewest != 0;
  }

  // Whether a solution extending the current choices at `cost` could beat
  // the best one: lower cost, or equal cost and choices that come first.
  // Choices only grow below a node (keeping, -1, comes before any candidate)
  // and so does the cost, so a node that cannot beat it has no descendant
  // that can.
  bool mayImprove(std::int64_t cost) const {
    if (!found_ || cost < bestCost_) {
      return true;
    }
    return cost == bestCost_ && s_.choice < s_.bestChoice;
  }

  // Prices candidate `m` of `a` beside the current choices; in the strong
  // search checks an independent one against its increment. Returns false
  // when the check fails.
  bool probe(std::size_t a, std::size_t m, std::int64_t cost,
             std::vector<Branch>& branches) {
    std::shared_ptr<IPredicate> predicate = handle(a, m);
    std::int32_t probed = 0;
    resolveSet_.addPredicate(predicate);
    const bool allowed = resolveSet_.getWeight(probed);
    resolveSet_.removePredicate(std::move(predicate));
    if (strong_ && s_.coupled[a] == 0 &&
        (!allowed || probed != cost + s_.increment[global(a, m)])) {
      violated_ = true;
      return false;
    }
    if (allowed) {
      branches.push_back({probed, static_cast<std::uint32_t>(a),
                          static_cast<std::uint32_t>(m)});
    }
    return true;
  }

  // Branch and bound below the current choices, whose cost is `cost`.
  // Pre: the resolve set holds exactly the chosen candidates; every holding
  // contradiction is marked. Post: the same, and the best solution is
  // updated. A node picks a contradiction that holds and branches over the
  // candidates of unassigned variables that break it, cheapest first. Once
  // a branch is done its candidate is blocked in its later siblings'
  // subtrees, so no solution is visited twice and none is lost. Stops (and
  // unwinds) at the node limit, or in the strong search when a cost differs
  // from its increment.
  void explore(std::size_t depth, std::int32_t cost) {
    if (nodes_ >= limit_) {
      stopped_ = true;
      return;
    }
    ++nodes_;
    if (!counted_ && ++uncounted_ > kNodesUncounted) {
      count();
    } else if (!counted_ && depth > 0) {
      findHolding();
    }
    if (std::all_of(s_.holding.begin(), s_.holding.end(),
                    [](Word w) { return w == 0; })) {
      if (mayImprove(cost)) {
        found_ = true;
        bestCost_ = cost;
        s_.bestChoice = s_.choice;
      }
      return;
    }
    std::vector<std::uint32_t>& blocked = s_.blocked[depth];
    blocked.clear();
    std::size_t picked = kNone;
    std::size_t fewest = 0;
    if (strong_) {
      if (!bound(cost, blocked, picked, fewest)) {
        for (const std::uint32_t g : blocked) {
          unblock(g);
        }
        return;
      }
    } else {
      picked = pickPlain(fewest);
      if (fewest == 0) {
        return;
      }
    }

    std::vector<Branch>& branches = s_.branches[depth];
    branches.clear();
    bool checked = true;
    for (std::uint32_t b = prepared_.breakerStart[picked];
         b < prepared_.breakerStart[picked + 1] && checked; ++b) {
      const auto [a, cls] = prepared_.breakers[b];
      const std::size_t k = prepared_.firstClass[a] + cls;
      if (s_.choice[a] >= 0 || s_.avail[k] == 0) {
        continue;
      }
      if (strong_ && s_.coupled[a] == 0) {
        const auto g = static_cast<std::size_t>(s_.representative[k]);
        checked = probe(a, g - prepared_.firstCandidate[a], cost, branches);
        continue;
      }
      const PreparedVariable& v = *prepared_.active[a];
      for (std::uint32_t i = v.memberStart[cls];
           i < v.memberStart[cls + 1] && checked; ++i) {
        const std::size_t g = global(a, v.members[i]);
        if (s_.excluded[g] != 0 || s_.forbidden[g] != 0) {
          continue;
        }
        checked = probe(a, v.members[i], cost, branches);
      }
    }

    // In order, cheapest first: all sorted at once when few; when many, one
    // cost at a time (the branches of the least cost left moved to the
    // front and sorted), since a node seldom gets past its first costs, and
    // the rest sorted once kMostCostLevels were taken.
    std::size_t tried = 0;
    std::size_t levelEnd = 0;  // the sorted branches end here
    int levels = 0;
    if (branches.size() <= kMostSortedBranches) {
      std::sort(branches.begin(), branches.end(), Before);
      levelEnd = branches.size();
    }
    for (; checked && tried < branches.size() && !stopped_ && !violated_;
         ++tried) {
      if (tried == levelEnd) {
        const auto first =
            branches.begin() + static_cast<std::ptrdiff_t>(tried);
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
      if (found_ && branch.cost > bestCost_) {
        break;  // in order: so are the rest
      }
      s_.choice[branch.active] = static_cast<std::int32_t>(branch.candidate);
      if (mayImprove(branch.cost)) {
        std::shared_ptr<IPredicate> predicate =
            handle(branch.active, branch.candidate);
        resolveSet_.addPredicate(predicate);
        assign(branch.active, branch.candidate);
        explore(depth + 1, branch.cost);
        unassign(branch.active, branch.candidate);
        resolveSet_.removePredicate(std::move(predicate));
      }
      s_.choice[branch.active] = -1;
      block(global(branch.active, branch.candidate));
    }
    for (std::size_t i = 0; i < tried; ++i) {
      unblock(global(branches[i].active, branches[i].candidate));
    }
    for (const std::uint32_t g : blocked) {
      unblock(g);
    }
  }

  // Prices every candidate on its own, picks each class's representative,
  // checks that the prices add up and sets up the strong search. Returns
  // false, with the plain search to go on, when the budget cannot pay for
  // it or the costs are not worth modelling.
  bool enterStrong() {
    if (!counted_) {
      count();
    }
    const std::size_t actives = prepared_.active.size();
    const std::size_t candidates = prepared_.candidateCount();
    const std::int64_t charge =
        2 * static_cast<std::int64_t>(candidates) / kCandidatesPerNode;
    if (nodes_ + charge >= budget_) {
      return false;
    }
    nodes_ += charge;

    s_.increment.assign(candidates, 0);
    s_.allowed.assign(candidates, 0);
    for (std::size_t a = 0; a < actives; ++a) {
      for (std::size_t m = 0; m < prepared_.active[a]->candidates.size(); ++m) {
        std::shared_ptr<IPredicate> predicate = handle(a, m);
        std::int32_t priced = 0;
        resolveSet_.addPredicate(predicate);
        const bool allowed = resolveSet_.getWeight(priced);
        resolveSet_.removePredicate(std::move(predicate));
        if (allowed && priced < root_) {
          return false;  // the cost fell
        }
        s_.allowed[global(a, m)] = allowed ? 1 : 0;
        s_.increment[global(a, m)] = allowed ? priced - root_ : 0;
      }
    }
    s_.representative.assign(prepared_.classCount(), -1);
    s_.representativeStart.assign(1, 0);
    s_.representatives.clear();
    for (std::size_t a = 0; a < actives; ++a) {
      const PreparedVariable& v = *prepared_.active[a];
      for (std::size_t cls = 0; cls < v.classCount(); ++cls) {
        std::int32_t& best = s_.representative[prepared_.firstClass[a] + cls];
        for (std::uint32_t i = v.memberStart[cls]; i < v.memberStart[cls + 1];
             ++i) {
          const std::size_t g = global(a, v.members[i]);
          if (s_.allowed[g] == 0) {
            continue;
          }
          if (best < 0 ||
              s_.increment[g] < s_.increment[static_cast<std::size_t>(best)]) {
            best = static_cast<std::int32_t>(g);
          }
        }
        if (best >= 0) {
          s_.representatives.push_back(static_cast<std::uint32_t>(best));
        }
      }
      s_.representativeStart.push_back(
          static_cast<std::uint32_t>(s_.representatives.size()));
    }
    if (!checkCoupling()) {
      return false;
    }

    for (std::size_t g = 0; g < candidates; ++g) {
      const std::size_t a = prepared_.owner[g];
      s_.excluded[g] =
          s_.coupled[a] != 0
              ? (s_.allowed[g] == 0 ? 1 : 0)
              : (s_.representative[classOf(g)] != static_cast<std::int32_t>(g)
                     ? 1
                     : 0);
    }
    resetAvail();
    s_.share.assign(candidates, 0);
    s_.shareStamp.assign(candidates, 0);
    s_.demand.assign(candidates, 0);
    s_.demandStamp.assign(candidates, 0);
    s_.triggerStamp.assign(candidates, 0);
    s_.triggerStart.assign(candidates, 0);
    s_.triggerEnd.assign(candidates, 0);
    s_.keptOnlyStart.assign(1, 0);
    s_.keptOnly.clear();
    for (std::size_t a = 0; a < actives; ++a) {
      const PreparedVariable& v = *prepared_.active[a];
      const std::uint32_t* kept = s_.keepZeros.data() + s_.keepStart[a];
      const std::uint32_t* keptEnd = s_.keepZeros.data() + s_.keepStart[a + 1];
      for (std::size_t cls = 0; cls < v.classCount(); ++cls) {
        std::set_difference(kept, keptEnd, v.breaks.data() + v.breakStart[cls],
                            v.breaks.data() + v.breakStart[cls + 1],
                            std::back_inserter(s_.keptOnly));
        s_.keptOnlyStart.push_back(
            static_cast<std::uint32_t>(s_.keptOnly.size()));
      }
    }
    stamp_ = 0;
    demandClock_ = 0;
    strong_ = true;
    return true;
  }

  // Back to the plain search, all candidates and no model of the costs.
  void leaveStrong() {
    strong_ = false;
    std::fill(s_.excluded.begin(), s_.excluded.end(), 0);
    resetAvail();
  }

  // The check of the strong search's model (see the header): layer by
  // layer, each coupled variable's next allowed candidate and then each
  // independent variable's next representative are added, and each cost
  // compared with the last plus the representative's increment. A variable
  // that breaks the sum becomes coupled with the ones found to interact
  // with it, and the check starts again. Returns false when more than
  // kMostCoupled variables are coupled. Every add is removed again.
  bool checkCoupling() {
    const std::size_t actives = prepared_.active.size();
    std::size_t coupled = 0;
    for (bool again = true; again;) {
      again = false;
      for (std::size_t layer = 0; !again; ++layer) {
        std::size_t independent = 0;
        std::size_t members = 0;
        for (std::size_t a = 0; a < actives; ++a) {
          if (s_.coupled[a] != 0) {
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
        s_.held.clear();
        std::int32_t running = root_;
        for (std::size_t a = 0; a < actives; ++a) {
          if (s_.coupled[a] == 0) {
            continue;
          }
          const std::size_t m = allowedAt(a, layer);
          if (m == kNone) {
            continue;
          }
          std::int32_t priced = 0;
          resolveSet_.addPredicate(handle(a, m));
          if (resolveSet_.getWeight(priced)) {
            running = priced;
            s_.held.push_back(static_cast<std::uint32_t>(global(a, m)));
          } else {
            resolveSet_.removePredicate(handle(a, m));
          }
        }
        for (std::size_t a = 0; a < actives && !again; ++a) {
          if (s_.coupled[a] != 0 || layer >= representativeCount(a)) {
            continue;
          }
          const std::size_t g =
              s_.representatives[s_.representativeStart[a] + layer];
          const std::size_t m = g - prepared_.firstCandidate[a];
          std::int32_t priced = 0;
          resolveSet_.addPredicate(handle(a, m));
          if (resolveSet_.getWeight(priced) &&
              priced == running + s_.increment[g]) {
            running = priced;
            s_.held.push_back(static_cast<std::uint32_t>(g));
            continue;
          }
          resolveSet_.removePredicate(handle(a, m));
          removeHeld();
          coupled += couple(g);
          again = true;
        }
        if (!again) {
          removeHeld();
        }
        if (coupled > kMostCoupled) {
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
  std::size_t couple(std::size_t g) {
    const std::size_t a = prepared_.owner[g];
    const std::size_t m = g - prepared_.firstCandidate[a];
    std::size_t added = 0;
    bool alone = false;
    for (const std::uint32_t y : s_.held) {
      const std::size_t b = prepared_.owner[y];
      const std::size_t n = y - prepared_.firstCandidate[b];
      std::int32_t first = 0;
      std::int32_t both = 0;
      resolveSet_.addPredicate(handle(b, n));
      const bool allowed = resolveSet_.getWeight(first);
      resolveSet_.addPredicate(handle(a, m));
      const bool pair = resolveSet_.getWeight(both);
      resolveSet_.removePredicate(handle(a, m));
      resolveSet_.removePredicate(handle(b, n));
      if (allowed && (!pair || both != first + s_.increment[g])) {
        alone = true;
        if (s_.coupled[b] == 0) {
          s_.coupled[b] = 1;
          ++added;
        }
      }
    }
    if (!alone) {
      for (const std::uint32_t y : s_.held) {
        const std::size_t b = prepared_.owner[y];
        if (s_.coupled[b] == 0) {
          s_.coupled[b] = 1;
          ++added;
        }
      }
    }
    s_.coupled[a] = 1;
    return added + 1;
  }

  void removeHeld() {
    for (std::size_t i = s_.held.size(); i-- > 0;) {  // the last added first
      const std::uint32_t y = s_.held[i];
      const std::size_t b = prepared_.owner[y];
      resolveSet_.removePredicate(handle(b, y - prepared_.firstCandidate[b]));
    }
    s_.held.clear();
  }

  std::size_t representativeCount(std::size_t a) const {
    return s_.representativeStart[a + 1] - s_.representativeStart[a];
  }
  // The `layer`-th allowed candidate of `a`, or kNone.
  std::size_t allowedAt(std::size_t a, std::size_t layer) const {
    const std::size_t count = prepared_.active[a]->candidates.size();
    for (std::size_t m = 0; m < count; ++m) {
      if (s_.allowed[global(a, m)] != 0 && layer-- == 0) {
        return m;
      }
    }
    return kNone;
  }

  const CompiledRules& rules_;
  const PreparedDefaults& prepared_;
  const std::shared_ptr<const Anchor> anchor_;
  IResolveSet& resolveSet_;
  const std::int64_t budget_;
  const std::int64_t plainNodes_;
  std::int64_t nodes_;
  Scratch& s_;

  std::int64_t limit_ = 0;
  std::int32_t root_ = 0;
  bool stopped_ = false;
  bool violated_ = false;
  bool strong_ = false;
  bool found_ = false;
  std::int64_t bestCost_ = 0;
  std::uint32_t stamp_ = 0;
  std::uint32_t demandClock_ = 0;
  bool counted_ = false;        // fail counts kept (see count())
  std::int64_t uncounted_ = 0;  // nodes taken before
};

}  // namespace

SearchOutcome Search(const CompiledRules& rules,
                     std::shared_ptr<const PreparedDefaults> prepared,
                     ISettings* settings, IResolveSet& resolveSet,
                     const SearchLimits& limits) {
  Scratch local;
  Scratch& scratch = threadScratch.busy ? local : threadScratch;
  scratch.busy = true;
  struct Release {
    Scratch& scratch;
    ~Release() { scratch.busy = false; }
  } release{scratch};

  Searcher searcher(rules, std::move(prepared), resolveSet, limits, scratch);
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
