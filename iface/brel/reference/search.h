// The search of a resolution over prepared defaults: an exact branch and
// bound that prices candidates only through the resolve set. Internal to the
// reference catalog.
//
// Two searches, one after the other. The plain search (search.cpp) gets the
// catalog's plain search nodes; nearly every resolution ends there. One that
// needs more goes on as the strong search (strong_search.h), which models
// the costs, checks its model against them and falls back to the plain
// search, to the budget, where the costs break it. What both assume of the
// costs is what IResolveSet::getWeight promises; a solution is always
// priced by the resolve set itself, beside the very choices it holds.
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
#include "iface/brel/reference/preparation.h"
#include "iface/brel/reference/rules.h"

namespace kelv::iface::brel {

// Work is counted in nodes: one per search node, and one per this many
// candidates read from the defaults or priced on their own.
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
