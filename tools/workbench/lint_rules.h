// The lint checks that need no catalog: what can be told about a rule set
// from the file alone. Each finding is a warning at the element it is about;
// its kinds (all but unresolvable) are those of lint_checks.h.
//
// The check that needs the catalog (whether the resolve defaults resolve a
// contradiction) asks a session with a witness (Witness() below).
//
// Thread safety: free functions over values; thread-safe.

#ifndef TOOLS_WORKBENCH_LINT_RULES_H_
#define TOOLS_WORKBENCH_LINT_RULES_H_

#include <optional>
#include <vector>

#include "diagnostic.h"
#include "model.h"
#include "reader.h"

namespace kelv::workbench {

// The findings about `rules`, read from `source`, in file order. Pre: every
// entry of `rules` passed the reader (entries with errors are not in it).
// `complete` is false when the file had errors: the attributes the dropped
// contradictions test are then not reported as unused.
std::vector<Diagnostic> LintRules(const RuleSet& rules,
                                  const SourceFile& source, bool complete);

// A deliver set that makes `contradiction` hold with values the catalog
// offers: per attribute it tests, the first enabled symbol (or the lowest
// value within the declared range) that all its predicates on that
// attribute allow. Nothing when there is none (the contradiction never
// holds, see never-holds).
std::optional<DeliverSetEntry> Witness(const RuleSet& rules,
                                       const ContradictionDecl& contradiction);

// True when every deliver set that makes `specific` hold makes `general`
// hold too.
bool Subsumes(const ContradictionDecl& general,
              const ContradictionDecl& specific);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_LINT_RULES_H_
