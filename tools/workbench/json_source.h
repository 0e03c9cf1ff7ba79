// A JSON document parsed from text, with the line on which each element
// stands, so that a message about an element can name its line as well as
// its JSON pointer.
//
// Parsing is nlohmann-json's, through its SAX interface: the document is
// built here, beside a tree of the elements' lines, and the parse stops at
// the first element nested more than 100 deep (rule-set and job files need
// seven levels). Time and memory grow with the size of the text, whatever
// its shape. While it parses, the reader notes which input byte the parser
// has reached at each element; the line of a member is the line of its key,
// the line of an array element the line where its value starts (or, for a
// number, ends). Keys that appear twice in one object are noted; the
// document keeps the later value, at the place of the first key, and the
// lines are those of the later key and value.
//
// Thread safety: thread-compatible; a parsed source is an immutable value.

#ifndef TOOLS_WORKBENCH_JSON_SOURCE_H_
#define TOOLS_WORKBENCH_JSON_SOURCE_H_

#include <cstddef>
#include <cstdint>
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
  // Where and why the text is no JSON document the workbench can read.
  struct SyntaxError {
    int line = 0;
    int column = 0;
    // The innermost element the parser had entered, "" at the top level;
    // segments longer than a readable length are cut (ReadablePointer()).
    std::string pointer;
    // "invalid JSON: " and the parser's words without its prefix, or what
    // else stops the parse (a nesting too deep, a number out of range).
    std::string message;
  };

  // A key that appears again in the same object.
  struct RepeatedKey {
    std::string pointer;   // of the member, cut as ReadablePointer() cuts
    std::string_view key;  // valid as long as the source
    int line = 0;          // of the repeated key
  };

  // Parses `text`. Returns nothing and fills `error` when it is no valid
  // JSON document, nests more than 100 deep, or holds a number too large
  // for any number type.
  static std::optional<JsonSource> Parse(std::string_view text,
                                         SyntaxError& error);

  const Json& root() const { return root_; }

  // The line of the element at `pointer`, 1-based. An element that is not in
  // the document (a missing member) gets the line of its nearest enclosing
  // element.
  int lineOf(std::string_view pointer) const;

  // True when a key appears twice in one object of the element at `pointer`
  // (the element itself or one inside it, a discarded value included);
  // false for an element that is not in the document.
  bool repeatsKeys(std::string_view pointer) const;

  // The keys that appear again in their object, in input order: the second
  // and later ones of each.
  std::size_t repeatedKeyCount() const { return repeats_.size(); }
  // Pre: i < repeatedKeyCount().
  RepeatedKey repeatedKey(std::size_t i) const;

 private:
  friend class SourceBuilder;

  enum class Shape : std::uint8_t { kScalar, kArray, kObject };

  // One element, a value of the document or one its object discarded.
  struct Node {
    int line = 0;
    std::uint32_t parent = 0;  // the root is its own parent
    std::uint32_t place = 0;   // in an array its index; in an object its key
    std::uint32_t first = 0;   // its children's entries in children_
    std::uint32_t count = 0;
    Shape shape = Shape::kScalar;
    bool repeats = false;  // as repeatsKeys() tells
  };

  struct Repeat {
    std::uint32_t object = 0;  // the node of the object
    std::uint32_t member = 0;  // the node of the repeated member
    std::uint32_t key = 0;     // in keys_
    int line = 0;
  };

  JsonSource() = default;

  // The node at `pointer`, or its nearest enclosing one with `exact` false.
  // Pre: nodes_ is not empty.
  std::uint32_t nodeAt(std::string_view pointer, bool& exact) const;
  // The pointer of `node`, cut as ReadablePointer() cuts.
  std::string readablePointerOf(std::uint32_t node) const;

  Json root_;
  std::vector<Node> nodes_;  // in input order; the root first
  // Per container, its kept children: an array's by index, an object's
  // ordered by key.
  std::vector<std::uint32_t> children_;
  std::vector<std::string> keys_;  // every member's key, in input order
  std::vector<Repeat> repeats_;
};

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_JSON_SOURCE_H_
