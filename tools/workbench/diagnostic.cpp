/*
 * Turns diagnostics into readable text, and into JSON and back. Printable() is the base: it walks
 * the text one UTF-8 character at a time, with CharacterLength() as the judge, and escapes
 * malformed bytes and control characters. Format() and MarkupText() build on it, while the JSON
 * functions keep strings as they are and leave escaping to whoever shows them.
 */
#include "diagnostic.h"

#include <algorithm>
#include <string>

namespace kelv::workbench {

const char* SeverityName(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

namespace {

// Writes the high half of the byte first: 0x1b becomes \x1b.
void Escape(unsigned char byte, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

// The length of the well-formed UTF-8 character at the start of `text`, 0
// when there is none there.
std::size_t CharacterLength(std::string_view text) {
  const auto byte = [&text](std::size_t i) {
    return static_cast<unsigned char>(text[i]);
  };
  // Pre: the text is not empty, which the loop in Printable() ensures.
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte
  unsigned char high = 0xbf;
  if (lead < 0x80) {
    return 1;
  } else if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    low = lead == 0xe0 ? 0xa0 : 0x80;   // no overlong form
    high = lead == 0xed ? 0x9f : 0xbf;  // no surrogate
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    low = lead == 0xf0 ? 0x90 : 0x80;
    high = lead == 0xf4 ? 0x8f : 0xbf;  // nothing above U+10FFFF
  } else {
    // 0x80 to 0xc1 and 0xf5 to 0xff start no character: they are continuation bytes, leads of
    // overlong two-byte forms, or leads of values beyond Unicode.
    return 0;
  }
  // The size is tested first, so byte(1) is not read past the end. 0xe0 0x80 0xaf is refused here,
  // because 0x80 is below the 0xa0 that this lead requires.
  if (text.size() < length || byte(1) < low || byte(1) > high) {
    return 0;
  }
  // Only the second byte has a range that depends on the lead; later ones take the plain 0x80 to
  // 0xbf.
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) {
      return 0;
    }
  }
  return length;
}

}  // namespace

// Newline and tab are escaped like other control characters, so the result stays on one line.
std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = CharacterLength(text);
    // C0 and DEL; C1 is U+0080 to U+009F, 0xc2 0x80 to 0xc2 0x9f.
    const bool control = (length == 1 && (lead < 0x20 || lead == 0x7f)) ||
                         (length == 2 && lead == 0xc2 &&
                          static_cast<unsigned char>(text[1]) < 0xa0);
    if (length == 0 || control) {
      // A malformed start has length 0 but uses up one byte, so the loop advances and a good
      // character right after it is kept: 0xe2 0x41 gives \xe2A. A C1 control has both its bytes
      // escaped.
      for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) {
        Escape(static_cast<unsigned char>(text[i]), out);
      }
      text.remove_prefix(std::max<std::size_t>(length, 1));
    } else {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return out;
}

// Testing single bytes is enough, since the bytes of longer UTF-8 characters are all 0x80 or
// above. Quotes need replacing where the text goes inside a quoted attribute value.
std::string MarkupText(std::string_view text, bool quotes) {
  const std::string printable = Printable(text);
  std::string out;
  out.reserve(printable.size());
  for (const char c : printable) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += quotes ? "&quot;" : "\"";
        break;
      case '\'':
        out += quotes ? "&#39;" : "'";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Format(const Diagnostic& diagnostic) {
  std::string text = Printable(diagnostic.file);
  // Appended piece by piece: g++ 12 at -O3 misreads ":" + std::to_string(n)
  // as an overlapping copy (-Wrestrict).
  if (diagnostic.line > 0) {
    text += ':';
    text += std::to_string(diagnostic.line);
  }
  if (diagnostic.column > 0) {
    text += ':';
    text += std::to_string(diagnostic.column);
  }
  text += ": ";
  text += SeverityName(diagnostic.severity);
  text += ": ";
  // Text that is no JSON has its place in line and column; the pointer
  // then names the element the parser was in, when it was in one.
  if (diagnostic.column == 0 || !diagnostic.pointer.empty()) {
    text += diagnostic.pointer.empty() ? "(top level)"
                                       : Printable(diagnostic.pointer);
    text += ": ";
  }
  text += Printable(diagnostic.message);
  if (!diagnostic.check.empty()) {
    text += " [" + diagnostic.check + "]";
  }
  return text;
}

// An empty check and a column of 0 mean unset and get no key; the other members are written even
// when empty.
Json DiagnosticJson(const Diagnostic& d) {
  Json entry = Json::object();
  entry["severity"] = SeverityName(d.severity);
  if (!d.check.empty()) {
    entry["check"] = d.check;
  }
  entry["file"] = d.file;
  entry["line"] = d.line;
  if (d.column > 0) {
    entry["column"] = d.column;
  }
  entry["pointer"] = d.pointer;
  entry["message"] = d.message;
  return entry;
}

// Reverses DiagnosticJson(): a missing check or column returns to its unset value. Pre: the other
// keys are present. A severity other than "error" reads as a warning.
Diagnostic DiagnosticFromJson(const Json& json) {
  Diagnostic d;
  d.severity = json["severity"] == SeverityName(Severity::kError)
                   ? Severity::kError
                   : Severity::kWarning;
  d.check = json.value("check", "");
  d.file = json["file"].get<std::string>();
  d.line = json["line"].get<int>();
  d.column = json.value("column", 0);
  d.pointer = json["pointer"].get<std::string>();
  d.message = json["message"].get<std::string>();
  return d;
}

// False for an empty list or one of warnings alone.
bool HasErrors(const std::vector<Diagnostic>& diagnostics) {
  return std::any_of(
      diagnostics.begin(), diagnostics.end(),
      [](const Diagnostic& d) { return d.severity == Severity::kError; });
}

}  // namespace kelv::workbench
