// A message about a place in a rule-set or job file: an error of the reader
// (the file commits nothing) or a finding of lint.
//
// Thread safety: plain value, thread-compatible.

#ifndef TOOLS_WORKBENCH_DIAGNOSTIC_H_
#define TOOLS_WORKBENCH_DIAGNOSTIC_H_

#include <string>
#include <string_view>
#include <vector>

#include "json_source.h"

namespace kelv::workbench {

enum class Severity { kError, kWarning };

struct Diagnostic {
  Severity severity = Severity::kError;
  std::string file;     // as the user named it
  int line = 0;         // 1-based; 0 when unknown
  int column = 0;       // 1-based, for text that is no JSON; 0 otherwise
  std::string pointer;  // JSON pointer of the element; "" is the whole file
  std::string message;
  std::string check;  // lint's name for the finding; empty for the reader's

  friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

// "error" or "warning".
const char* SeverityName(Severity severity);

// One line for people: "file:line: error: /pointer: message", without the
// line when it is unknown and with "(top level)" for the whole file; for
// text that is no JSON "file:line:column: error: /pointer: message", the
// pointer only when the parser was inside an element.
std::string Format(const Diagnostic& diagnostic);

// A diagnostic as JSON: {"severity", "check" (lint's findings only),
// "file", "line", "column" (text that is no JSON only), "pointer",
// "message"}.
Json DiagnosticJson(const Diagnostic& diagnostic);

// The diagnostic `json` holds. Pre: `json` came from DiagnosticJson().
Diagnostic DiagnosticFromJson(const Json& json);

// `text` with every control character (C0, DEL and the C1 controls U+0080
// to U+009F) and every byte that is no part of well-formed UTF-8 written as
// \xNN, byte by byte, so that text from a file cannot forge lines or steer a
// terminal when it is printed.
std::string Printable(std::string_view text);

// Printable(`text`) with `&`, `<` and `>` as character references, and
// with `quotes` both quote characters too: text for an element's content or
// a quoted attribute value in HTML or XML, shown as text and never read as
// markup.
std::string MarkupText(std::string_view text, bool quotes);

// True when one of `diagnostics` is an error.
bool HasErrors(const std::vector<Diagnostic>& diagnostics);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_DIAGNOSTIC_H_
