#include "json_source.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "excerpt.h"

namespace kelv::workbench {
namespace {

// How deep arrays and objects may nest.
constexpr std::size_t kMostDepth = 100;

// Reads the text one byte at a time for the parser and notes the last byte
// it handed out, so that the SAX events know how far the parser got.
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

// The line and column of the byte at `offset` (0-based) of `text`.
void Place(std::string_view text, std::size_t offset, int& line, int& column) {
  const std::size_t end = std::min(offset, text.size());
  line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  column = static_cast<int>(end - lineStart) + 1;
}

// The parser's explanation, without its "[json.exception...] parse error at
// line L, column C: " prefix, and with the text it last read cut to a
// readable length.
std::string Explanation(const std::string& what) {
  std::string text = what;
  const std::size_t column = text.find("column ");
  if (column != std::string::npos) {
    const std::size_t colon = text.find(": ", column);
    if (colon != std::string::npos) {
      text.erase(0, colon + 2);
    }
  } else if (const std::size_t prefix = text.find("] ");
             prefix != std::string::npos) {
    text.erase(0, prefix + 2);
  }
  constexpr std::string_view kLastRead = "; last read: '";
  const std::size_t read = text.find(kLastRead);
  const std::size_t close = text.rfind('\'');
  if (read != std::string::npos && close != std::string::npos &&
      close >= read + kLastRead.size()) {
    const std::size_t start = read + kLastRead.size();
    text.replace(start, close - start,
                 Excerpt(std::string_view(text).substr(start, close - start)));
  }
  return text;
}

std::string OutOfRange(std::string_view number) {
  return Excerpt(number) + " is out of range: integers run from " +
         std::to_string(std::numeric_limits<std::int32_t>::min()) + " to " +
         std::to_string(std::numeric_limits<std::int32_t>::max());
}

}  // namespace

// Builds the document and its tree of lines from the parser's SAX events.
class SourceBuilder : public nlohmann::json_sax<Json> {
 public:
  SourceBuilder(std::string_view text, JsonSource& source,
                JsonSource::SyntaxError& error)
      : text_(text), mark_(text.data()), source_(source), error_(error) {}

  const char** mark() { return &mark_; }

  bool null() override { return value(Json(nullptr)); }
  bool boolean(bool b) override { return value(Json(b)); }
  bool number_integer(number_integer_t n) override { return value(Json(n)); }
  bool number_unsigned(number_unsigned_t n) override { return value(Json(n)); }
  bool number_float(number_float_t n, const string_t& /*text*/) override {
    return value(Json(n));
  }
  bool string(string_t& s) override { return value(Json(std::move(s))); }
  bool binary(binary_t& b) override {
    return value(Json::binary(std::move(b)));
  }

  bool start_object(std::size_t /*size*/) override {
    return open(JsonSource::Shape::kObject);
  }
  bool start_array(std::size_t /*size*/) override {
    return open(JsonSource::Shape::kArray);
  }

  bool key(string_t& key) override {
    Frame& frame = frames_.back();
    frame.key = static_cast<std::uint32_t>(source_.keys_.size());
    frame.keyLine = line();
    frame.inMember = true;
    source_.keys_.push_back(std::move(key));
    return true;
  }

  bool end_object() override {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    closeObject(frame);
    return attach(std::move(frame.value), frame.node);
  }

  bool end_array() override {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    JsonSource::Node& node = source_.nodes_[frame.node];
    node.first = static_cast<std::uint32_t>(source_.children_.size());
    node.count = static_cast<std::uint32_t>(frame.children.size());
    node.repeats = frame.repeats;
    source_.children_.insert(source_.children_.end(), frame.children.begin(),
                             frame.children.end());
    return attach(std::move(frame.value), frame.node);
  }

  bool parse_error(std::size_t position, const std::string& lastToken,
                   const nlohmann::detail::exception& e) override {
    // `position` counts the bytes read, the offending one included.
    Place(text_, position == 0 ? 0 : position - 1, error_.line, error_.column);
    error_.pointer = innermost();
    error_.message = e.id == 406 ? OutOfRange(lastToken)
                                 : "invalid JSON: " + Explanation(e.what());
    return false;
  }

 private:
  struct Member {
    std::uint32_t key = 0;  // in keys_
    std::uint32_t node = 0;
    Json value;
  };

  struct Frame {
    std::uint32_t node = 0;
    JsonSource::Shape shape = JsonSource::Shape::kArray;
    Json value;                           // an array's elements so far
    std::vector<std::uint32_t> children;  // an array's nodes
    std::vector<Member> members;          // an object's, in input order
    std::uint32_t key = 0;                // the current member's key
    int keyLine = 0;
    bool inMember = false;  // a key read, its value not yet complete
    bool repeats = false;
  };

  // A new node for the element the parser has reached: the root, the next
  // element of the innermost array or the value of the current member.
  std::uint32_t node(JsonSource::Shape shape) {
    JsonSource::Node n;
    n.shape = shape;
    n.line = line();
    if (!frames_.empty()) {
      const Frame& parent = frames_.back();
      n.parent = parent.node;
      if (parent.shape == JsonSource::Shape::kObject) {
        n.place = parent.key;
        n.line = parent.keyLine;
      } else {
        n.place = static_cast<std::uint32_t>(parent.children.size());
      }
    }
    const auto id = static_cast<std::uint32_t>(source_.nodes_.size());
    source_.nodes_.push_back(n);
    return id;
  }

  bool value(Json v) {
    const std::uint32_t id = node(JsonSource::Shape::kScalar);
    return attach(std::move(v), id);
  }

  bool open(JsonSource::Shape shape) {
    if (frames_.size() == kMostDepth) {
      const auto offset = static_cast<std::size_t>(mark_ - text_.data());
      Place(text_, offset, error_.line, error_.column);
      error_.pointer = innermost();
      error_.message = "arrays and objects nest more than " +
                       std::to_string(kMostDepth) +
                       " deep here; rule-set and job files need seven levels";
      return false;
    }
    Frame frame;
    frame.node = node(shape);
    frame.shape = shape;
    if (shape == JsonSource::Shape::kArray) {
      frame.value = Json::array();
    }
    frames_.push_back(std::move(frame));
    return true;
  }

  // Puts the complete value of node `child` in its parent, or makes it the
  // root.
  bool attach(Json v, std::uint32_t child) {
    if (frames_.empty()) {
      source_.root_ = std::move(v);
      return true;
    }
    Frame& parent = frames_.back();
    if (parent.shape == JsonSource::Shape::kObject) {
      parent.members.push_back({parent.key, child, std::move(v)});
      parent.inMember = false;
    } else {
      parent.value.push_back(std::move(v));
      parent.children.push_back(child);
    }
    parent.repeats = parent.repeats || source_.nodes_[child].repeats;
    return true;
  }

  // Orders an object's members by key to find the repeated ones, then
  // builds its value: each key once, at its first place, with its last
  // value.
  void closeObject(Frame& frame) {
    std::vector<Member>& members = frame.members;
    const std::vector<std::string>& keys = source_.keys_;
    std::vector<std::uint32_t> order(members.size());
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) {
                       return keys[members[a].key] < keys[members[b].key];
                     });
    // Per member, the member whose value counts: the last of its key.
    std::vector<std::uint32_t> kept(members.size());
    std::vector<bool> first(members.size(), false);
    JsonSource::Node& node = source_.nodes_[frame.node];
    node.first = static_cast<std::uint32_t>(source_.children_.size());
    for (std::size_t i = 0; i < order.size();) {
      std::size_t end = i + 1;
      while (end < order.size() &&
             keys[members[order[end]].key] == keys[members[order[i]].key]) {
        ++end;
      }
      const std::uint32_t last = order[end - 1];
      first[order[i]] = true;
      kept[order[i]] = last;
      for (std::size_t r = i + 1; r < end; ++r) {
        const Member& repeat = members[order[r]];
        source_.repeats_.push_back({frame.node, repeat.node, repeat.key,
                                    source_.nodes_[repeat.node].line});
        frame.repeats = true;
      }
      source_.children_.push_back(members[last].node);
      i = end;
    }
    node.count =
        static_cast<std::uint32_t>(source_.children_.size()) - node.first;
    node.repeats = frame.repeats;

    frame.value = Json::object();
    auto& object = frame.value.get_ref<Json::object_t&>();
    object.reserve(node.count);
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (first[i]) {
        // Straight into the underlying vector: each key is new here, which
        // the map's own emplace would search for.
        object.Container::emplace_back(keys[members[i].key],
                                       std::move(members[kept[i]].value));
      }
    }
  }

  // The pointer of the element the parser is in: the current member or the
  // next array element of the innermost container, or the container itself
  // before the first key.
  std::string innermost() const {
    if (frames_.empty()) {
      return "";
    }
    const Frame& frame = frames_.back();
    std::string pointer = source_.readablePointerOf(frame.node);
    if (frame.shape == JsonSource::Shape::kArray) {
      return PointerTo(pointer, frame.children.size());
    }
    return frame.inMember
               ? PointerTo(pointer, Excerpt(source_.keys_[frame.key]))
               : pointer;
  }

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
  std::vector<Frame> frames_;
  JsonSource& source_;
  JsonSource::SyntaxError& error_;
};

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
  SourceBuilder builder(text, source, error);
  const MarkingIterator first(text.data(), builder.mark());
  const MarkingIterator last(text.data() + text.size(), builder.mark());
  if (!Json::sax_parse(first, last, &builder)) {
    return std::nullopt;
  }
  // Objects note their repeated keys as they close, inner ones first.
  std::sort(
      source.repeats_.begin(), source.repeats_.end(),
      [](const Repeat& a, const Repeat& b) { return a.member < b.member; });
  return source;
}

std::uint32_t JsonSource::nodeAt(std::string_view pointer, bool& exact) const {
  std::uint32_t at = 0;
  exact = true;
  std::string segment;
  while (!pointer.empty()) {
    // Each segment follows a '/'; "~1" stands for '/', "~0" for '~'.
    std::size_t end = pointer.find('/', 1);
    if (end == std::string_view::npos) {
      end = pointer.size();
    }
    segment.clear();
    for (std::size_t i = 1; i < end; ++i) {
      if (pointer[i] == '~' && i + 1 < end &&
          (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
        segment += pointer[i + 1] == '0' ? '~' : '/';
        ++i;
      } else {
        segment += pointer[i];
      }
    }
    pointer.remove_prefix(end);

    const Node& node = nodes_[at];
    const auto children = std::next(children_.begin(), node.first);
    std::optional<std::uint32_t> child;
    if (node.shape == Shape::kArray) {
      std::uint64_t index = 0;
      const bool digits =
          !segment.empty() && segment.size() <= 10 &&
          (segment == "0" || segment[0] != '0') &&
          std::all_of(segment.begin(), segment.end(),
                      [](char c) { return c >= '0' && c <= '9'; });
      if (digits) {
        index = std::stoull(segment);
      }
      if (digits && index < node.count) {
        child = children[static_cast<std::ptrdiff_t>(index)];
      }
    } else if (node.shape == Shape::kObject) {
      const auto end = std::next(children, node.count);
      const auto it = std::lower_bound(
          children, end, segment,
          [this](std::uint32_t member, const std::string& key) {
            return keys_[nodes_[member].place] < key;
          });
      if (it != end && keys_[nodes_[*it].place] == segment) {
        child = *it;
      }
    }
    if (!child) {
      exact = false;
      return at;
    }
    at = *child;
  }
  return at;
}

std::string JsonSource::readablePointerOf(std::uint32_t node) const {
  std::vector<std::uint32_t> chain;
  for (std::uint32_t at = node; at != 0; at = nodes_[at].parent) {
    chain.push_back(at);
  }
  std::string pointer;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node& n = nodes_[*it];
    if (nodes_[n.parent].shape == Shape::kObject) {
      pointer = PointerTo(pointer, Excerpt(keys_[n.place]));
    } else {
      pointer = PointerTo(pointer, std::size_t{n.place});
    }
  }
  return pointer;
}

int JsonSource::lineOf(std::string_view pointer) const {
  if (nodes_.empty()) {
    return 0;
  }
  bool exact = false;
  return nodes_[nodeAt(pointer, exact)].line;
}

bool JsonSource::repeatsKeys(std::string_view pointer) const {
  if (nodes_.empty()) {
    return false;
  }
  bool exact = false;
  const std::uint32_t at = nodeAt(pointer, exact);
  return exact && nodes_[at].repeats;
}

JsonSource::RepeatedKey JsonSource::repeatedKey(std::size_t i) const {
  const Repeat& repeat = repeats_[i];
  RepeatedKey key;
  key.key = keys_[repeat.key];
  key.pointer = PointerTo(readablePointerOf(repeat.object), Excerpt(key.key));
  key.line = repeat.line;
  return key;
}

}  // namespace kelv::workbench
