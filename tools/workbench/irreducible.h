// Why a deliver set cannot be resolved: a set of rules that together leave
// the resolve defaults no way out, none of which can be left out.
//
// The search does not know the module: it asks a trial, which the caller
// answers by committing the rules under test into a catalog of its own and
// resolving the deliver set there (Examiner::core, examine.cpp). What makes
// it cheap is asking few trials over few rules: only the rules that can
// hold for the deliver set at all take part (RulesThatCanHold), and the
// rules are split in halves (FindIrreducible) instead of dropped one by one.
//
// Thread safety: free functions over values; thread-safe as long as the
// trial is.

#ifndef TOOLS_WORKBENCH_IRREDUCIBLE_H_
#define TOOLS_WORKBENCH_IRREDUCIBLE_H_

#include <cstddef>
#include <functional>
#include <vector>

#include "model.h"

namespace kelv::workbench {

// The positions, ascending, of the contradictions of `rules` that can hold
// for `given` while the resolver works on it: every attribute they test has
// a value in `given` or is queried there (the media width and height count
// together, since the resolver may change both when the set has either),
// and every predicate allows some value. A contradiction that tests any
// other attribute never holds, whatever the resolver changes: the resolver
// changes only attributes that have a value or are queried. Pre: `rules`
// and `given` read without errors or made by the generator.
std::vector<std::size_t> RulesThatCanHold(const RuleSet& rules,
                                          const DeliverSetEntry& given);

// A trial: true when the deliver set under study is left unresolved with
// only the contradictions at `rules` (positions, ascending) committed.
using UnresolvedWith = std::function<bool(const std::vector<std::size_t>&)>;

struct Irreducible {
  bool found = false;              // false: `candidates` together resolve
  std::vector<std::size_t> rules;  // ascending; empty unless found
  std::size_t trials = 0;          // the trials asked
};

// The irreducible unresolved subset of `candidates` (positions, ascending)
// that dropping rules one by one in ascending order would leave; see the
// banner in irreducible.cpp. Pre: `unresolved` is monotone (a superset of
// an unresolved set is unresolved).
Irreducible FindIrreducible(const std::vector<std::size_t>& candidates,
                            const UnresolvedWith& unresolved);

// The same among the contradictions of `rules` that can hold for `given`
// (RulesThatCanHold); should those alone leave `given` resolved (the
// catalog's detection rules that out), among all of them, at one trial more.
Irreducible FindIrreducible(const RuleSet& rules, const DeliverSetEntry& given,
                            const UnresolvedWith& unresolved);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_IRREDUCIBLE_H_
