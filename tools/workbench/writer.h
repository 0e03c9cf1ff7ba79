// Writing the model as rule-set and job files, in the formats the readers
// take (reader.h): reading what is written gives the same model, but for the
// pointers, which then name the written elements.
//
// Optional keys are written only when they differ from their defaults
// ("type" 0, empty "description", "note", "disabled" and "queried").
//
// Thread safety: free functions over values; thread-safe.

#ifndef TOOLS_WORKBENCH_WRITER_H_
#define TOOLS_WORKBENCH_WRITER_H_

#include <map>
#include <string>

#include "json_source.h"
#include "model.h"

namespace kelv::workbench {

Json ToJson(const RuleSet& rules);
Json ToJson(const Job& job);

// A predicate as a rule-set file spells it: {"attribute", "symbols"} or
// {"attribute", "ranges"}.
Json ToJson(const PredicateDecl& predicate);

// A value as a job file spells it: a string or an integer.
Json ToJson(const Value& value);

// The settings of a deliver set as a job file spells them: an object.
Json ToJson(const std::map<std::string, Value>& settings);

// An expectation as a job file spells it: {"outcome", "contradictions",
// "values"}, the parts it states, in that order.
Json ToJson(const Expectation& expect);

// A range as the files spell it: [lower, upper].
Json ToJson(const Interval& range);

// The text of a file or of `--json` output: `json` indented by two spaces,
// with a final newline; text that is no UTF-8 is written with replacement
// characters.
std::string FileText(const Json& json);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_WRITER_H_
