#include "diagnostic.h"

#include <algorithm>
#include <string>

namespace kelv::workbench {

const char* SeverityName(Severity severity) {
  return severity == Severity::kError ? "error" : "warning";
}

std::string Format(const Diagnostic& diagnostic) {
  std::string text = diagnostic.file;
  if (diagnostic.line > 0) {
    text += ":" + std::to_string(diagnostic.line);
  }
  if (diagnostic.column > 0) {
    text += ":" + std::to_string(diagnostic.column);
  }
  text += ": ";
  text += SeverityName(diagnostic.severity);
  text += ": ";
  if (diagnostic.column == 0) {
    text += diagnostic.pointer.empty() ? "(top level)" : diagnostic.pointer;
    text += ": ";
  }
  text += diagnostic.message;
  if (!diagnostic.check.empty()) {
    text += " [" + diagnostic.check + "]";
  }
  return text;
}

bool HasErrors(const std::vector<Diagnostic>& diagnostics) {
  return std::any_of(
      diagnostics.begin(), diagnostics.end(),
      [](const Diagnostic& d) { return d.severity == Severity::kError; });
}

}  // namespace kelv::workbench
