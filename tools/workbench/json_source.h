// A JSON document parsed from text, with the line on which each element
// stands, so that a message about an element can name its line as well as
// its JSON pointer.
//
// Parsing is nlohmann-json's. While it parses, the reader notes which input
// byte the parser has reached at each element; the line of a member is the
// line of its key, the line of an array element the line where its value
// starts (or, for a number, ends). Keys that appear twice in one object,
// which the parser would silently merge into the later one, are kept as a
// list.
//
// Thread safety: thread-compatible; a parsed source is an immutable value.

#ifndef TOOLS_WORKBENCH_JSON_SOURCE_H_
#define TOOLS_WORKBENCH_JSON_SOURCE_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kelv::workbench {

using Json = nlohmann::ordered_json;

// The JSON pointer of `key` below `parent` ("/attributes" + "0").
std::string PointerTo(const std::string& parent, std::string_view key);
std::string PointerTo(const std::string& parent, std::size_t index);

class JsonSource {
 public:
  // Where and why the text is no JSON document.
  struct SyntaxError {
    int line = 0;
    int column = 0;
    std::string message;  // the parser's words, without its prefix
  };

  // Parses `text`. Returns nothing and fills `error` when it is no valid
  // JSON document.
  static std::optional<JsonSource> Parse(std::string_view text,
                                         SyntaxError& error);

  const Json& root() const { return root_; }

  // The line of the element at `pointer`, 1-based. An element that is not in
  // the document (a missing member) gets the line of its nearest enclosing
  // element.
  int lineOf(const std::string& pointer) const;

  // The members whose key came earlier in the same object, by pointer, in
  // input order; the document keeps the later value.
  const std::vector<std::string>& repeatedKeys() const { return repeatedKeys_; }

 private:
  JsonSource() = default;

  Json root_;
  std::map<std::string, int> lines_;
  std::vector<std::string> repeatedKeys_;
};

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_JSON_SOURCE_H_
