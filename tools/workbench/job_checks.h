// A job's values against the rule set it is asked about: settings and
// queried entries of attributes the rule set does not declare, symbols it
// does not declare or disables, and numbers outside the declared range.
// Each is a warning at its place in the job file, of a job kind of
// lint_checks.h; every command that reads a job shows them (errors with
// --strict), and a warning does not change a deliver set's outcome.
//
// Thread safety: free functions over values; thread-safe.

#ifndef TOOLS_WORKBENCH_JOB_CHECKS_H_
#define TOOLS_WORKBENCH_JOB_CHECKS_H_

#include <string>
#include <vector>

#include "diagnostic.h"
#include "model.h"
#include "reader.h"

namespace kelv::workbench {

// A warning about one value of one deliver set.
struct ValueWarning {
  std::string deliverSet;  // the set's pointer in the job file
  std::string attribute;   // the attribute whose value it is about
  Diagnostic diagnostic;   // a warning at the setting or queried entry
};

// The warnings about the values of `job` against `rules`, in job order.
// Pre: both files read without errors; `job.source` holds its document.
std::vector<ValueWarning> CheckJobValues(const RuleSet& rules,
                                         const JobFile& job);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_JOB_CHECKS_H_
