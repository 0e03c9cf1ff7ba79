#include "diagnostic.h"

#include <algorithm>
#include <string>

namespace kelv::workbench {

const char* SeverityName(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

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
  if (diagnostic.column == 0) {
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

bool HasErrors(const std::vector<Diagnostic>& diagnostics) {
  return std::any_of(
      diagnostics.begin(), diagnostics.end(),
      [](const Diagnostic& d) { return d.severity == Severity::kError; });
}

}  // namespace kelv::workbench
