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

#include <string>

#include "json_source.h"
#include "model.h"

namespace kelv::workbench {

Json ToJson(const RuleSet& rules);
Json ToJson(const Job& job);

// A value as a job file spells it: a string or an integer.
Json ToJson(const Value& value);

// A range as the files spell it: [lower, upper].
Json ToJson(const Interval& range);

// The text of a file: `json` indented by two spaces, with a final newline.
std::string FileText(const Json& json);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_WRITER_H_
