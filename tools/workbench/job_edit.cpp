#include "job_edit.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kelv::workbench {
namespace {

// The column up to which new text is filled.
constexpr std::size_t kWidth = 100;

// A member of an object: where its key starts and where its value starts and
// ends (one past its last byte).
struct Member {
  std::string key;
  std::size_t keyBegin = 0;
  std::size_t valueBegin = 0;
  std::size_t valueEnd = 0;
};

// Finds the elements of a JSON text. The text has been parsed before, so
// the scanner only follows the structure; it still returns nothing rather
// than read past the end of a text that is not what it expects.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  // The first byte at or after `at` that is no white space.
  std::size_t space(std::size_t at) const {
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '\t' ||
                                 text_[at] == '\n' || text_[at] == '\r')) {
      ++at;
    }
    return at;
  }

  // One past the end of the value that starts at `at`.
  std::optional<std::size_t> skip(std::size_t at) const {
    if (at >= text_.size()) {
      return std::nullopt;
    }
    if (text_[at] == '"') {
      return skipString(at);
    }
    if (text_[at] != '{' && text_[at] != '[') {
      while (at < text_.size() &&
             std::string_view(",]} \t\r\n").find(text_[at]) ==
                 std::string_view::npos) {
        ++at;
      }
      return at;
    }
    int depth = 0;
    while (at < text_.size()) {
      const char c = text_[at];
      if (c == '"') {
        const std::optional<std::size_t> end = skipString(at);
        if (!end) {
          return std::nullopt;
        }
        at = *end;
        continue;
      }
      depth += (c == '{' || c == '[') ? 1 : (c == '}' || c == ']') ? -1 : 0;
      ++at;
      if (depth == 0) {
        return at;
      }
    }
    return std::nullopt;
  }

  // The members of the object that starts at `at`, in text order.
  std::optional<std::vector<Member>> members(std::size_t at) const {
    if (at >= text_.size() || text_[at] != '{') {
      return std::nullopt;
    }
    std::vector<Member> members;
    at = space(at + 1);
    while (at < text_.size() && text_[at] == '"') {
      Member member;
      member.keyBegin = at;
      const std::optional<std::size_t> keyEnd = skipString(at);
      if (!keyEnd) {
        return std::nullopt;
      }
      const Json key = Json::parse(text_.substr(at, *keyEnd - at), nullptr,
                                   /*allow_exceptions=*/false);
      at = space(*keyEnd);
      if (!key.is_string() || at >= text_.size() || text_[at] != ':') {
        return std::nullopt;
      }
      member.key = key.get<std::string>();
      member.valueBegin = space(at + 1);
      const std::optional<std::size_t> end = skip(member.valueBegin);
      if (!end) {
        return std::nullopt;
      }
      member.valueEnd = *end;
      members.push_back(std::move(member));
      at = space(*end);
      if (at < text_.size() && text_[at] == ',') {
        at = space(at + 1);
      }
    }
    return members;
  }

  // Where each element of the array that starts at `at` starts.
  std::optional<std::vector<std::size_t>> elements(std::size_t at) const {
    if (at >= text_.size() || text_[at] != '[') {
      return std::nullopt;
    }
    std::vector<std::size_t> starts;
    at = space(at + 1);
    while (at < text_.size() && text_[at] != ']') {
      starts.push_back(at);
      const std::optional<std::size_t> end = skip(at);
      if (!end) {
        return std::nullopt;
      }
      at = space(*end);
      if (at < text_.size() && text_[at] == ',') {
        at = space(at + 1);
      }
    }
    return starts;
  }

  // The white space that begins the line of `at` when nothing else stands
  // before `at` on it; nothing otherwise.
  std::optional<std::string> indentOf(std::size_t at) const {
    std::size_t start = at;
    while (start > 0 && (text_[start - 1] == ' ' || text_[start - 1] == '\t')) {
      --start;
    }
    if (start == 0 || text_[start - 1] != '\n') {
      return std::nullopt;
    }
    return std::string(text_.substr(start, at - start));
  }

 private:
  std::optional<std::size_t> skipString(std::size_t at) const {
    for (++at; at < text_.size(); ++at) {
      if (text_[at] == '\\') {
        ++at;
      } else if (text_[at] == '"') {
        return at + 1;
      }
    }
    return std::nullopt;
  }

  std::string_view text_;
};

std::string Dumped(const Json& scalar) {
  return scalar.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The items of an array or object as they stand in it: "value", or
// "\"key\": value" with `value` laid out by `layout`.
template <typename Layout>
std::vector<std::string> Items(const Json& value, Layout layout) {
  std::vector<std::string> items;
  for (const auto& item : value.items()) {
    std::string prefix =
        value.is_object() ? Dumped(Json(item.key())) + ": " : std::string();
    items.push_back(prefix + layout(item.value(), prefix.size()));
  }
  return items;
}

// `value` on one line, with a space after each colon and comma.
std::string OneLine(const Json& value) {
  if (!value.is_structured()) {
    return Dumped(value);
  }
  std::string text;
  for (const std::string& item :
       Items(value, [](const Json&v, std::size_t) { return OneLine(v); })) {
    text += (text.empty() ? "" : ", ") + item;
  }
  return value.is_object() ? "{" + text + "}" : "[" + text + "]";
}

// `value` laid out to start at `column` of a line indented by `indent`:
// on one line when it fits, else its items on lines of their own, one a
// line when some are arrays or objects, else filled up to kWidth.
std::string Fitted(const Json& value, const std::string& indent,
                   std::size_t column, const std::string& newline) {
  const std::string one = OneLine(value);
  if (!value.is_structured() || value.empty() ||
      column + one.size() + 1 <= kWidth) {
    return one;
  }
  const std::string inner = indent + "  ";
  const bool nested =
      std::any_of(value.begin(), value.end(),
                  [](const Json& v) { return v.is_structured(); });
  const std::vector<std::string> items =
      Items(value, [&](const Json& v, std::size_t prefix) {
        return Fitted(v, inner, inner.size() + prefix, newline);
      });
  std::string text = value.is_object() ? "{" : "[";
  std::string line;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string piece = items[i] + (i + 1 < items.size() ? "," : "");
    if (!line.empty() &&
        (nested || inner.size() + line.size() + 1 + piece.size() > kWidth)) {
      text += newline + inner + line;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + piece;
  }
  text += newline + inner + line + newline + indent;
  return text + (value.is_object() ? "}" : "]");
}

// The member `key` of `members`, or null.
const Member* Find(const std::vector<Member>& members, std::string_view key) {
  const auto it = std::find_if(members.begin(), members.end(),
                               [key](const Member& m) { return m.key == key; });
  return it != members.end() ? &*it : nullptr;
}

struct Edit {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;
};

// The edit that sets the "expect" member of the deliver set `members` to
// `expect`.
Edit ExpectEdit(const Scanner& scanner, const std::vector<Member>& members,
                const Json& expect, const std::string& newline) {
  constexpr std::string_view kKey = "\"expect\": ";
  if (const Member* old = Find(members, "expect")) {
    const std::optional<std::string> indent = scanner.indentOf(old->keyBegin);
    const std::size_t column =
        indent ? indent->size() + (old->valueBegin - old->keyBegin) : 0;
    return {
        old->valueBegin, old->valueEnd,
        indent ? Fitted(expect, *indent, column, newline) : OneLine(expect)};
  }
  const Member& last = members.back();
  const std::optional<std::string> indent = scanner.indentOf(last.keyBegin);
  std::string text = ",";
  // Appended piece by piece: g++ 12 at -O3 misreads " " + std::string as
  // an overlapping copy (-Wrestrict).
  if (indent) {
    text += newline;
    text += *indent;
    text += kKey;
    text += Fitted(expect, *indent, indent->size() + kKey.size(), newline);
  } else {
    text += ' ';
    text += kKey;
    text += OneLine(expect);
  }
  return {last.valueEnd, last.valueEnd, std::move(text)};
}

}  // namespace

std::optional<std::string> WithExpectations(
    std::string_view text, const std::map<std::size_t, Json>& expectations) {
  const Scanner scanner(text);
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::size_t start = scanner.space(
      text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0);
  const std::optional<std::vector<Member>> root = scanner.members(start);
  const Member* list = root ? Find(*root, "deliver_sets") : nullptr;
  const std::optional<std::vector<std::size_t>> sets =
      list != nullptr ? scanner.elements(list->valueBegin) : std::nullopt;
  if (!sets) {
    return std::nullopt;
  }
  const std::string newline =
      text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::vector<Edit> edits;
  for (const auto& [index, expect] : expectations) {
    const std::optional<std::vector<Member>> members =
        index < sets->size() ? scanner.members((*sets)[index]) : std::nullopt;
    if (!members || members->empty()) {
      return std::nullopt;
    }
    edits.push_back(ExpectEdit(scanner, *members, expect, newline));
  }
  // From the back, so that the places of the edits before stay valid.
  std::sort(edits.begin(), edits.end(),
            [](const Edit& a, const Edit& b) { return a.begin > b.begin; });
  std::string result(text);
  for (const Edit& edit : edits) {
    result.replace(edit.begin, edit.end - edit.begin, edit.text);
  }
  return result;
}

}  // namespace kelv::workbench
