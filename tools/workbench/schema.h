// The JSON Schemas (draft-07) of the workbench's two file kinds, rule sets
// and jobs, with which editors complete and check the files while they are
// written. Both are built from the vocabulary (vocabulary.h), so they name
// the same 39 attributes with the same values as the reader (reader.h); what
// no schema can say (a predicate on an undeclared attribute, an inverted
// range, a name used twice, an integer written as 2.0) is left to the reader.
//
// Thread safety: free functions building new values; thread-safe.

#ifndef TOOLS_WORKBENCH_SCHEMA_H_
#define TOOLS_WORKBENCH_SCHEMA_H_

#include "json_source.h"

namespace kelv::workbench {

// The schema of a rule-set file.
Json RuleSetSchema();

// The schema of a job file.
Json JobSchema();

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_SCHEMA_H_
