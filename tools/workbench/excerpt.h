// Texts from a file as messages show them. A file may hold a name or a
// symbol of any size; a message quotes at most its beginning and says how
// long it is, so that what the workbench prints stays readable and grows
// with the number of findings, not with the size of what they are about.
//
// Thread safety: free functions over values; thread-safe.

#ifndef TOOLS_WORKBENCH_EXCERPT_H_
#define TOOLS_WORKBENCH_EXCERPT_H_

#include <string>
#include <string_view>

namespace kelv::workbench {

// `text` when it is at most 100 bytes long; otherwise its first 60 bytes
// (whole UTF-8 characters), "..." and its size: "aaaa... (52428800 bytes)".
std::string Excerpt(std::string_view text);

// `text` in double quotes, cut as Excerpt() cuts it, the size after the
// closing quote: "\"staple\"", "\"aaaa...\" (52428800 bytes)".
std::string Quoted(std::string_view text);

// A JSON pointer with each of its segments cut as Excerpt() cuts it.
std::string ReadablePointer(std::string_view pointer);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_EXCERPT_H_
