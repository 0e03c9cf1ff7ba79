// Lint of a rule-set file: the reader's errors, the checks that need no
// catalog (lint_rules.h), and the one that asks the module (unresolvable,
// lint_checks.h), with a witness of each contradiction (Witness()).
//
// The session check runs only on a file without errors, since such a file
// commits nothing.
//
// Thread safety: thread-compatible, as the Host it asks.

#ifndef TOOLS_WORKBENCH_LINT_H_
#define TOOLS_WORKBENCH_LINT_H_

#include <vector>

#include "diagnostic.h"
#include "host.h"
#include "json_source.h"
#include "reader.h"

namespace kelv::workbench {

// The findings about `file`, as {"findings": [...], "summary": {"errors",
// "warnings"}, "fatal_reports": [...]}; the fatal reports are those `host`
// holds and those made meanwhile. `job` are the findings about a job file
// (its errors, or the warnings about its values), listed after the rule
// set's, in their order. Pre: when the file has no errors, its rules are
// committed into `host` (one with errors commits nothing).
Json Lint(Host& host, const RuleSetFile& file,
          const std::vector<Diagnostic>& job = {});

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_LINT_H_
