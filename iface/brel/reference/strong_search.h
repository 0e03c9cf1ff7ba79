// The strong search: the plain branch and bound of search.cpp with a model
// of the costs, for a resolution the plain search did not finish within its
// nodes. Internal to the reference catalog. Index letters as in
// preparation.h.
//
// What it assumes of the costs, beyond what IResolveSet::getWeight promises:
// of each variable it does not find coupled, that its candidates are priced
// on their own. One adds the same amount (its increment, measured alone)
// beside any allowed set of choices, and one allowed alone is allowed beside
// them. On that it builds
//   (1) one candidate per class of candidates the rules cannot tell apart:
//       the cheapest, the earliest among equals (its representative);
//   (2) a lower bound: every holding contradiction must be broken below the
//       node, so the increments of its candidates are shared out among the
//       contradictions they break, none beyond its increment, each
//       contradiction taking the least share its candidates can give; a
//       candidate whose choice would make another contradiction hold may
//       give more, the rest coming from that contradiction's breakers;
//   (3) with the same bound, a candidate is ruled out below a node where
//       even its unshared rest makes it dearer than the best solution, or
//       where it would make a contradiction hold that nothing else can break.
//
// A coupled variable keeps all its candidates, takes no part in the bound,
// and is priced only beside the node's choices, as in the plain search. The
// module's media width and height are coupled so: one media size change
// prices both, and a width change is refused beside a kept height but
// allowed beside a height change.
//
// How the assumption is checked: before the search, by enter() (layer by
// layer, see there); while it runs, every candidate it tries is priced
// beside the node's choices and compared with its increment (agrees()): on
// the first difference, or when more than kMostCoupled variables are
// coupled, the plain search starts again and runs to the budget.

#ifndef KELV_IFACE_BREL_REFERENCE_STRONG_SEARCH_H_
#define KELV_IFACE_BREL_REFERENCE_STRONG_SEARCH_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "iface/base/export.h"
#include "iface/brel/callbacks.h"
#include "iface/brel/reference/search_state.h"

namespace kelv::iface::brel {

// Thread-compatible: one search's, beside its state.
class KELV_BREL_ENGINE_INTERNAL StrongSearch {
 public:
  // More coupled variables than this: the costs are not worth modelling.
  static constexpr std::size_t kMostCoupled = 8;

  // The working memory, leased per thread so that its capacity is reused.
  struct Memory {
    std::vector<std::int64_t> increment;             // per g
    std::vector<std::uint8_t> allowed;               // per g
    std::vector<std::int32_t> representative;        // per k: g, or -1
    std::vector<std::uint32_t> representativeStart;  // per a; +1
    std::vector<std::uint32_t> representatives;      // g, by a, by class
    std::vector<std::uint8_t> coupled;               // per a
    std::vector<std::uint32_t> held;  // g added while checking a layer
    // Per k: the contradictions its variable's kept value breaks and it
    // does not, ascending.
    std::vector<std::uint32_t> keptOnlyStart;
    std::vector<std::uint32_t> keptOnly;
    // At the current node: per g, the unshared part of its increment, and
    // which of its keptOnly contradictions hold but for it.
    std::vector<std::int64_t> share;
    std::vector<std::uint32_t> shareStamp;
    std::vector<std::uint32_t> triggerStamp;
    std::vector<std::uint32_t> triggerStart;
    std::vector<std::uint32_t> triggerEnd;
    std::vector<std::uint32_t> triggered;
    // The bound's working lists: the holding contradictions in the order
    // they take their shares, one's plan (g, the contradiction it would
    // make hold or kNoContradiction), and what each g is asked for it.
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
    std::vector<std::int64_t> demand;  // per g
    std::vector<std::uint32_t> demandStamp;
    std::vector<std::uint32_t> touched;

    void clear();
  };

  // `state`, `resolveSet` and `memory` must outlive the strong search.
  StrongSearch(SearchState& state, IResolveSet& resolveSet, Memory& memory);

  // Prices every candidate on its own beside the root's choices (none),
  // whose cost is `root`, picks each class's representative, checks that
  // the prices add up and sets the search up: the state keeps, per coupled
  // variable, its allowed candidates and, per other class, its
  // representative. Charges `nodes` for the pricing. Returns false, with
  // every candidate still in and the plain search to go on, when `budget`
  // cannot pay for it, a cost fell or the costs are not worth modelling.
  // Pre: the state is at the root; the resolve set holds nothing. Post: the
  // resolve set holds nothing.
  bool enter(std::int32_t root, std::int64_t& nodes, std::int64_t budget);
  // Back to the plain search: every candidate, no model of the costs.
  void leave();
  bool on() const { return on_; }

  // Pre: on().
  bool coupled(std::size_t a) const { return m_.coupled[a] != 0; }
  std::size_t representative(std::size_t k) const {
    return static_cast<std::size_t>(m_.representative[k]);
  }
  // Whether pricing candidate `m` of `a` beside the choices of a node of
  // `cost` gave what the model says: allowed at `cost` plus its increment.
  // True for a coupled variable, which the model leaves out.
  bool agrees(std::size_t a, std::size_t m, std::int64_t cost, bool allowed,
              std::int32_t priced) const {
    return coupled(a) ||
           (allowed && priced == cost + m_.increment[state_.global(a, m)]);
  }

  // The bound at a node of `cost`: blocks, recording them in `blocked`, the
  // candidates that lead to no solution below or that the bound rules out,
  // and returns the holding contradiction the fewest candidates left can
  // break (the first of those), or SearchState::kNone when no solution
  // below can beat the best one. Pre: on(); something holds.
  std::size_t bound(std::int64_t cost, std::vector<std::uint32_t>& blocked);

 private:
  static constexpr std::uint32_t kNoContradiction =
      static_cast<std::uint32_t>(-1);

  bool priceAlone(std::int32_t root);
  void pickRepresentatives();
  bool checkCoupling(std::int32_t root);
  std::size_t couple(std::size_t g);
  void removeHeld();
  void listKeptOnly();
  std::size_t representativeCount(std::size_t a) const {
    return m_.representativeStart[a + 1] - m_.representativeStart[a];
  }
  std::size_t allowedAt(std::size_t a, std::size_t layer) const;

  void startNode();
  void orderHolding();
  std::int64_t take(std::uint32_t c, std::vector<std::uint32_t>& blocked);
  void blockRuledOut(std::int64_t atLeast, std::vector<std::uint32_t>& blocked);
  std::size_t pickFewest() const;
  std::int64_t& share(std::size_t g);
  std::int64_t lookahead(std::size_t g, std::size_t& which);
  bool takeShares(
      std::int64_t amount,
      const std::vector<std::pair<std::uint32_t, std::uint32_t>>& plan);
  // Whether class `k` of `a` may still be chosen below the node: `a` is
  // unassigned and a candidate of the class may be tried. The bound's hot
  // paths read the plain search's lists directly.
  bool open(std::size_t a, std::size_t k) const {
    return plain_.choice[a] < 0 && plain_.avail[k] != 0;
  }
  void blockHere(std::size_t g, std::vector<std::uint32_t>& blocked) {
    state_.block(g);
    blocked.push_back(static_cast<std::uint32_t>(g));
  }

  SearchState& state_;
  const SearchState::Memory& plain_;  // the state's
  const PreparedDefaults& prepared_;
  IResolveSet& resolveSet_;
  Memory& m_;
  bool on_ = false;
  std::uint32_t stamp_ = 0;        // the node's, for share and trigger
  std::uint32_t demandClock_ = 0;  // takeShares()'s, for demand
};

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_STRONG_SEARCH_H_
