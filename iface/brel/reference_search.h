// The search of a resolution over prepared defaults: an exact branch and
// bound that prices candidates only through the resolve set. Internal to the
// reference catalog.
//
// Work is counted in nodes: one per search node, and one per
// kCandidatesPerNode candidates read or priced on their own (preparation).
// The budget bounds the whole call; at the budget the search keeps the best
// solution it found and says that it stopped.
//
// The plain search (a branch and bound as exact as its assumptions below are
// true of the costs) runs first, for at most the plain nodes the catalog
// gives it (kDefaultPlainSearchNodes unless a host sets another); nearly every
// resolution ends there. When it needs more, the search prices every
// candidate on its own and, when the prices pass the check below, starts
// again as the strong search, keeping the best solution found so far.
//
// What each part assumes of the resolve set, and how it is checked:
//
// - Both searches assume what IResolveSet promises: adding a predicate never
//   lowers the cost, and a set that is not allowed stays so as predicates are
//   added. A node whose cost, or whose cheapest way on, cannot beat the best
//   solution is cut; a candidate not allowed beside the node's choices is
//   not tried below it. Every cost a search compares is one the resolve set
//   returned for the very set it would choose, so a solution is never priced
//   by a guess.
// - The strong search also assumes, of every variable it has not found
//   coupled, that its candidates are priced on their own: a candidate adds
//   the same amount beside any allowed set of choices (its increment over the
//   empty set), and one allowed alone stays allowed beside them. On that it
//   builds (1) one candidate per class of candidates the rules cannot tell
//   apart: the cheapest, the earliest among equals; (2) a lower bound: every
//   holding contradiction must be broken by one of its candidates, so their
//   increments are split among the contradictions they break (no candidate
//   counted beyond its increment), each contradiction adding its cheapest
//   remaining share; (3) the same bound plus a candidate's unshared rest
//   rules that candidate out below a node where it cannot lead to a cheaper
//   solution.
//   The check: before it starts, the strong search adds its candidates layer
//   by layer (the first class candidate of every variable at once, then the
//   second, and so on) and compares each cost with the sum of the increments;
//   a variable whose candidate breaks the sum is coupled, with each variable
//   it was found to interact with, or with the whole layer when no single
//   one does. A coupled variable keeps all its candidates, has no part in the
//   bound and is priced only beside the node's choices, as in the plain
//   search. (The module prices a media width and height change as one change
//   of the media size, and refuses a width change beside a kept height: both
//   become coupled.) Then, while it runs, every candidate the strong search
//   tries is priced beside the node's choices and compared with its
//   increment; on the first difference, or when more than kMostCoupled
//   variables are coupled, it starts again as the plain search.
//
// Ties are broken as the catalog promises: among solutions of equal cost the
// one whose choices, compared variable by variable in the order of the
// defaults, come first, keeping a value before any candidate and earlier
// candidates before later ones.

#ifndef KELV_IFACE_BREL_REFERENCE_SEARCH_H_
#define KELV_IFACE_BREL_REFERENCE_SEARCH_H_

#include <cstdint>
#include <memory>

#include "iface/brel/callbacks.h"
#include "iface/brel/reference_preparation.h"
#include "iface/brel/reference_rules.h"

namespace kelv::iface::brel {

inline constexpr std::int64_t kCandidatesPerNode = 64;

struct SearchLimits {
  std::int64_t budget = 1;      // nodes in all, >= 1
  std::int64_t spent = 0;       // of them, used before the search
  std::int64_t plainNodes = 0;  // for the plain search before the strong one
};

struct SearchOutcome {
  bool solved = false;
  std::int64_t nodes = 0;  // including `spent`
  bool exhausted = false;  // stopped at the budget
};

// Searches the cheapest resolution of `settings` (null: no attribute has a
// value) over `prepared`, then calls `resolveSet.setFinished(true)` and, when
// it found one, adds the chosen candidates in the order of the defaults.
// Every predicate added while searching is removed again. Thread-safe for
// distinct resolve sets; scratch memory is per thread and reused.
SearchOutcome Search(const CompiledRules& rules,
                     std::shared_ptr<const PreparedDefaults> prepared,
                     ISettings* settings, IResolveSet& resolveSet,
                     const SearchLimits& limits);

}  // namespace kelv::iface::brel

#endif  // KELV_IFACE_BREL_REFERENCE_SEARCH_H_
