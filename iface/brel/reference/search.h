// The search of a resolution over prepared defaults: an exact branch and
// bound that prices candidates only through the resolve set. Internal to the
// reference catalog.
//
// What the search does, what each part of it assumes of the costs and how
// that is checked: resolver.h.

#ifndef KELV_IFACE_BREL_REFERENCE_SEARCH_H_
#define KELV_IFACE_BREL_REFERENCE_SEARCH_H_

#include <cstdint>
#include <memory>

#include "iface/brel/callbacks.h"
#include "iface/brel/reference/preparation.h"
#include "iface/brel/reference/rules.h"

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
