/*
 * Parses JSON text and records, per JSON pointer, the line where the element stands. Parse hands
 * the parser a pair of MarkingIterators, which store the address of each byte read in the
 * Tracker's mark. The parse callback passes every event to that Tracker, whose stack of open
 * containers gives the element's pointer and whose mark gives its line. Both results go straight
 * into the JsonSource being built, which the Tracker holds by reference. Afterwards lineOf looks
 * pointers up, climbing to the parent when one is missing.
 */
#include "json_source.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <set>
#include <string>
#include <utility>

namespace kelv::workbench {
namespace {

// Reads the text one byte at a time for the parser and notes the last byte
// it handed out, so that the parse callback knows how far the parser got.
class MarkingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  MarkingIterator() = default;
  MarkingIterator(const char* position, const char** mark)
      : position_(position), mark_(mark) {}

  // Copies of an iterator share one mark, so it does not matter which copy the parser reads
  // through. A default-constructed iterator has no mark and must not be dereferenced.
  reference operator*() const {
    *mark_ = position_;
    return *position_;
  }
  MarkingIterator& operator++() {
    ++position_;
    return *this;
  }
  MarkingIterator operator++(int) {
    MarkingIterator before = *this;
    ++position_;
    return before;
  }
  friend bool operator==(const MarkingIterator& a, const MarkingIterator& b) {
    return a.position_ == b.position_;
  }

 private:
  const char* position_ = nullptr;
  const char** mark_ = nullptr;
};

// Follows the parser's events to know the pointer of each element.
class Tracker {
 public:
  Tracker(std::string_view text, std::map<std::string, int>& lines,
          std::vector<std::string>& repeated)
      : text_(text), mark_(text.data()), lines_(lines), repeated_(repeated) {}

  const char** mark() { return &mark_; }

  bool onEvent(Json::parse_event_t event, const Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
      case Json::parse_event_t::array_start: {
        Frame frame;
        // Taken before the push, while the top frame is still the parent. In {"a":[{"b":1}]} the
        // inner object finds the array's frame on top, with pointer "/a" and index 0, and becomes
        // "/a/0".
        frame.pointer = childPointer();
        frame.array = event == Json::parse_event_t::array_start;
        note(frame.pointer);
        stack_.push_back(std::move(frame));
        break;
      }
      case Json::parse_event_t::key: {
        Frame& frame = stack_.back();
        frame.key = parsed.get<std::string>();
        const std::string pointer = PointerTo(frame.pointer, frame.key);
        // The set holds the keys already met in this object alone, so the same key in a sibling or
        // nested object is no repeat.
        if (!frame.keys.insert(frame.key).second) {
          repeated_.push_back(pointer);
          lines_[pointer] = line();  // the repeat is what a message names
        } else {
          note(pointer);
        }
        break;
      }
      case Json::parse_event_t::value:
        note(childPointer());
        endElement();
        break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        // The pop must come first: endElement then advances the index of the enclosing array, not
        // of the container that just closed.
        stack_.pop_back();
        endElement();
        break;
    }
    return true;  // keep everything
  }

 private:
  struct Frame {
    std::string pointer;
    bool array = false;
    std::size_t index = 0;  // arrays: the next element's
    std::string key;        // objects: the current member's
    std::set<std::string> keys;
  };

  std::string childPointer() const {
    if (stack_.empty()) {
      return {};
    }
    const Frame& frame = stack_.back();
    return frame.array ? PointerTo(frame.pointer, frame.index)
                       : PointerTo(frame.pointer, frame.key);
  }

  // Only arrays need a step here; in an object the next key event replaces the current key.
  void endElement() {
    if (!stack_.empty() && stack_.back().array) {
      ++stack_.back().index;
    }
  }

  // emplace keeps an existing entry, so a member stays on the line of its key even when its value
  // starts on a later one.
  void note(const std::string& pointer) { lines_.emplace(pointer, line()); }

  // The line of the last byte read; the mark only moves forward.
  int line() {
    // Counting resumes where the last call stopped, so the whole text is scanned once at most. The
    // marked byte itself is not counted: the parser must read one byte past a number to see its
    // end, and if that byte is a newline, the number still gets its own line.
    const auto offset = static_cast<std::size_t>(mark_ - text_.data());
    for (; counted_ < offset && counted_ < text_.size(); ++counted_) {
      if (text_[counted_] == '\n') {
        ++line_;
      }
    }
    return line_;
  }

  std::string_view text_;
  const char* mark_;
  std::size_t counted_ = 0;  // bytes whose newlines are in line_
  int line_ = 1;
  std::vector<Frame> stack_;
  std::map<std::string, int>& lines_;
  std::vector<std::string>& repeated_;
};

// The parser's explanation, without its "[json.exception...] parse error at
// line L, column C: " prefix.
std::string Explanation(const std::string& what) {
  const std::size_t column = what.find("column ");
  if (column != std::string::npos) {
    const std::size_t colon = what.find(": ", column);
    if (colon != std::string::npos) {
      return what.substr(colon + 2);
    }
  }
  // Without a column part only the bracketed tag is cut; a text that lacks this too is returned
  // whole.
  const std::size_t prefix = what.find("] ");
  return prefix != std::string::npos ? what.substr(prefix + 2) : what;
}

}  // namespace

// Escapes the key, so "a/b~c" becomes "/a~1b~0c". Every '/' left in a pointer is then a separator,
// which lineOf relies on when it cuts off the last part.
std::string PointerTo(const std::string& parent, std::string_view key) {
  std::string pointer = parent;
  pointer += '/';
  for (const char c : key) {
    if (c == '~') {
      pointer += "~0";
    } else if (c == '/') {
      pointer += "~1";
    } else {
      pointer += c;
    }
  }
  return pointer;
}

std::string PointerTo(const std::string& parent, std::size_t index) {
  return parent + "/" + std::to_string(index);
}

std::optional<JsonSource> JsonSource::Parse(std::string_view text,
                                            SyntaxError& error) {
  JsonSource source;
  Tracker tracker(text, source.lines_, source.repeatedKeys_);
  const MarkingIterator first(text.data(), tracker.mark());
  const MarkingIterator last(text.data() + text.size(), tracker.mark());
  try {
    source.root_ = Json::parse(
        first, last,
        [&tracker](int /*depth*/, Json::parse_event_t event, Json& parsed) {
          return tracker.onEvent(event, parsed);
        });
  } catch (const Json::parse_error& e) {
    // e.byte counts the bytes read, the offending one included.
    const std::size_t end = std::min(e.byte, text.size());
    error.line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i + 1 < end; ++i) {
      if (text[i] == '\n') {
        ++error.line;
        lineStart = i + 1;
      }
    }
    error.column = static_cast<int>(end - lineStart);
    error.message = Explanation(e.what());
    return std::nullopt;
  }
  return source;
}

// The pointer must be empty or contain a '/' before each part, as PointerTo builds it, since erase
// throws when rfind finds none. If "/a/0/b" is missing, "/a/0", "/a" and then the root "" are
// tried; 0 comes back only when even the root has no line.
int JsonSource::lineOf(const std::string& pointer) const {
  std::string at = pointer;
  while (true) {
    const auto it = lines_.find(at);
    if (it != lines_.end()) {
      return it->second;
    }
    if (at.empty()) {
      return 0;
    }
    at.erase(at.rfind('/'));
  }
}

}  // namespace kelv::workbench
