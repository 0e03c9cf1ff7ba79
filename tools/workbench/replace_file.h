// Writing a file so that a failure never leaves half of it: the text goes
// to a new file beside it, which then takes the old one's place in one step.
//
// Thread safety: free function; calls for different paths may run at once.

#ifndef TOOLS_WORKBENCH_REPLACE_FILE_H_
#define TOOLS_WORKBENCH_REPLACE_FILE_H_

#include <string>
#include <string_view>

namespace kelv::workbench {

// Writes `text` as the file at `path`, replacing the file there (through a
// symbolic link, the file it names), which keeps its permissions; a new file
// gets those of a file the process creates. Returns true when the file holds
// `text`; otherwise leaves the file at `path` as it was, removes what it
// wrote and sets `error` to the reason.
bool ReplaceFile(const std::string& path, std::string_view text,
                 std::string& error);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_REPLACE_FILE_H_
