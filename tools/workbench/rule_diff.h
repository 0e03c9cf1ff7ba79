// What an edit of a rule set changes: `diff OLD_RULES NEW_RULES`. The two
// rule sets are compared as files (their declarations and rules), and each
// deliver set of the job is resolved under both, so that a deliver set whose
// outcome differs is shown with what differs.
//
// Rules are matched by label: a label on one side only is an added or a
// removed rule; the same label with other predicates, type or description a
// changed one. A label used by several rules pairs them in file order (the
// first with the first). Predicates are compared by what they allow, per
// attribute: the order of predicates, symbols or ranges, and ranges split
// differently over the same values, change nothing.
//
// Thread safety: the comparisons are free functions over values,
// thread-safe; RunDiff as the other commands (commands.h).

#ifndef TOOLS_WORKBENCH_RULE_DIFF_H_
#define TOOLS_WORKBENCH_RULE_DIFF_H_

#include "commands.h"
#include "json_source.h"
#include "model.h"

namespace kelv::workbench {

// The declarations that differ between `before` and `after`, by attribute
// name: [{"attribute", "change": "added" | "removed" | "changed", ...}]
// (rule_diff.cpp says which keys each change has). Empty when they agree.
Json DiffDeclarations(const RuleSet& before, const RuleSet& after);

// The rules that differ: {"added": [...], "removed": [...], "changed":
// [...]}, each list empty when there are none.
Json DiffRules(const RuleSet& before, const RuleSet& after);

// What differs between two outcomes of one deliver set, each an entry of
// Examiner::resolve (examine.h) under one rule set: {"status": {"old",
// "new"}, "contradictions": {"gained", "lost"}, "changes": [...], "left":
// {"gained", "lost"}, "fatal_reports": {"gained", "lost"}}; null when they
// do not differ.
Json DiffOutcomes(const Json& before, const Json& after);

// Runs `diff`: reads both rule sets and the job (2 when any has an error),
// commits the old rule set and resolves each deliver set asked for, then the
// new one and the same deliver sets, and prints what differs. Returns 0 when
// nothing differs, 1 otherwise.
int RunDiff(const CommandOptions& options);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_RULE_DIFF_H_
