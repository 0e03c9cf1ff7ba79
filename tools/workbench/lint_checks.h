// The kinds of lint's findings. Each finding is a warning at the element it
// is about and carries its kind's name (in brackets after the message, as
// "check" in JSON); the help of `lint` is made from this list, so that what
// it promises and what lint finds stay one list. Most are about a rule set;
// the job kinds are about a job's values against it, which every command
// that reads a job warns about (job_checks.h).
//
// Thread safety: constant data and free functions; thread-safe.

#ifndef TOOLS_WORKBENCH_LINT_CHECKS_H_
#define TOOLS_WORKBENCH_LINT_CHECKS_H_

#include <span>
#include <string>
#include <string_view>

#include "diagnostic.h"
#include "reader.h"

namespace kelv::workbench {

enum class LintCheck {
  kNeverHolds,
  kUndeclaredSymbol,
  kRepeatedAttribute,
  kDuplicate,
  kSubsumed,
  kRepeatedLabel,
  kDisabledEscape,
  kUnusedAttribute,
  kUnresolvable,
  // About a job against the rule set.
  kUndeclaredAttribute,
  kUndeclaredValue,
  kDisabledValue,
  kOutOfRange,
};

// What a kind of finding is about.
enum class LintSubject { kRuleSet, kJob };

struct LintCheckInfo {
  LintCheck check;
  LintSubject subject;
  std::string_view name;     // as a finding carries it: "never-holds"
  std::string_view summary;  // a few words for the command's one-line help
  std::string_view meaning;  // what the finding tells about the rule set
};

// Every kind, in the order of the enumeration. The views point to static
// text.
std::span<const LintCheckInfo> LintChecks();

// The name of `check`, pointing to static text.
std::string_view NameOf(LintCheck check);

// A finding of kind `check` about the element at `pointer` of `source`.
Diagnostic Finding(const SourceFile& source, const std::string& pointer,
                   LintCheck check, std::string message);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_LINT_CHECKS_H_
