// The lint checks that need no catalog: what can be told about a rule set
// from the file alone. Each finding is a warning at the element it is about,
// named by its check:
//
//   never-holds         a predicate allows no enabled symbol of its
//                       attribute, or no value of the declared range, or two
//                       predicates on one attribute allow no common value:
//                       the contradiction never holds for a value the
//                       catalog offers.
//   undeclared-symbol   a predicate allows a value of the attribute that the
//                       rule set does not declare: a deliver set may carry
//                       it, but the catalog never offers it.
//   repeated-attribute  a contradiction tests one attribute twice; it then
//                       holds only for values both predicates allow, and a
//                       report shows only the later predicate's values.
//   duplicate           a contradiction holds for exactly the deliver sets
//                       an earlier one holds for (same predicates).
//   subsumed            a contradiction holds only where another one holds
//                       too: every value each predicate of the other allows
//                       on an attribute, it allows too.
//   repeated-label      two contradictions share a label, which is all a
//                       client sees of a report.
//   disabled-escape     a predicate lists more than half of the enabled
//                       symbols of its attribute but not all of its disabled
//                       ones: written as "all but some", it lets deliver sets
//                       escape as soon as a disabled symbol is enabled (the
//                       trays of a second stacker, say).
//   unused-attribute    a declared attribute that no contradiction tests.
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
