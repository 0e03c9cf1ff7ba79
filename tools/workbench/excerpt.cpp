#include "excerpt.h"

#include <algorithm>
#include <cstddef>

namespace kelv::workbench {
namespace {

// Bytes shown whole; above what a cut text takes, so that a cut text is
// cut no further.
constexpr std::size_t kReadable = 100;
constexpr std::size_t kHead = 60;      // bytes shown of a longer text

// The first bytes of `text`, at most kHead, ending on a whole UTF-8
// character.
std::string_view Head(std::string_view text) {
  std::size_t end = kHead;
  // Back off over continuation bytes (10xxxxxx) to a character's start.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) {
    --end;
  }
  return text.substr(0, end);
}

// Appended piece by piece: g++ 12 at -O3 misreads "x" + std::string as an
// overlapping copy (-Wrestrict).
void AppendSize(std::size_t bytes, std::string& out) {
  out += " (";
  out += std::to_string(bytes);
  out += " bytes)";
}

}  // namespace

std::string Excerpt(std::string_view text) {
  std::string out(text.size() <= kReadable ? text : Head(text));
  if (text.size() > kReadable) {
    out += "...";
    AppendSize(text.size(), out);
  }
  return out;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  out += text.size() <= kReadable ? text : Head(text);
  if (text.size() > kReadable) {
    out += "...\"";
    AppendSize(text.size(), out);
  } else {
    out += '"';
  }
  return out;
}

std::string ReadablePointer(std::string_view pointer) {
  std::string readable;
  readable.reserve(std::min(pointer.size(), std::size_t{1024}));
  while (!pointer.empty()) {
    // A pointer is "" or "/" segment, "/" segment ...
    const std::size_t slash = pointer.find('/', 1);
    const std::size_t end =
        slash == std::string_view::npos ? pointer.size() : slash;
    readable += pointer.substr(0, 1);  // the '/'
    readable += Excerpt(pointer.substr(1, end - 1));
    pointer.remove_prefix(end);
  }
  return readable;
}

}  // namespace kelv::workbench
