// Writing expectations into the text of a job file in place, as an author
// accepts what came: a deliver set's "expect" value is replaced where it has
// one, and the member is added after its last one otherwise. Every other
// byte of the text stays as it was, so the file keeps its key order, its
// layout and its line ends; the new text follows the set's own layout (one
// member a line, or all on one line) and wraps at 100 columns.
//
// Thread safety: free functions over values; thread-safe.

#ifndef TOOLS_WORKBENCH_JOB_EDIT_H_
#define TOOLS_WORKBENCH_JOB_EDIT_H_

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json_source.h"

namespace kelv::workbench {

// The text of the job file `text` with the "expect" member of each deliver
// set `expectations` names by index set to its value. Returns nothing when
// `text` is no JSON object whose "deliver_sets" is an array holding a
// non-empty object at each of those indices.
std::optional<std::string> WithExpectations(
    std::string_view text, const std::map<std::size_t, Json>& expectations);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_JOB_EDIT_H_
