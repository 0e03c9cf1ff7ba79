// Reading rule-set and job files (formats in README.md) into the model, with
// validation of the whole file before anything uses it.
//
// A reader checks everything a rule author can get wrong: unknown keys and
// attributes, values of the wrong JSON type, kinds that differ from the
// attribute map's, symbols the symbol table lacks or that are no values of
// the attribute (letter case included), empty and inverted ranges,
// predicates on undeclared attributes, contradictions without predicates,
// repeated declarations, names and keys. Every error names the file, the
// JSON pointer of the element and its line. The model holds the entries
// that passed; an entry with an error is left out, so a caller must not
// commit or run a model whose file has errors (ok() is false). Lint looks at
// what passed all the same.
//
// Thread safety: free functions over values; thread-safe.

#ifndef TOOLS_WORKBENCH_READER_H_
#define TOOLS_WORKBENCH_READER_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "json_source.h"
#include "model.h"

namespace kelv::workbench {

// The text of a file and the name the user gave it.
struct SourceFile {
  std::string file;
  std::optional<JsonSource> json;  // empty when the text is no JSON

  // The line of `pointer`, 0 when unknown.
  int lineOf(const std::string& pointer) const;
  // A diagnostic at `pointer` of this file.
  Diagnostic at(const std::string& pointer, std::string message,
                Severity severity = Severity::kError) const;
};

struct RuleSetFile {
  SourceFile source;
  RuleSet rules;
  std::vector<Diagnostic> diagnostics;  // the reader's errors, in file order
  bool ok() const { return !HasErrors(diagnostics); }
};

struct JobFile {
  SourceFile source;
  Job job;
  std::vector<Diagnostic> diagnostics;
  bool ok() const { return !HasErrors(diagnostics); }
};

// Reads a rule set from `text`; `file` names it in diagnostics.
RuleSetFile ReadRuleSet(std::string_view text, const std::string& file);

// Reads a job from `text`; `file` names it in diagnostics.
JobFile ReadJob(std::string_view text, const std::string& file);

// The contents of the file at `path`, or nothing with `error` set.
std::optional<std::string> ReadTextFile(const std::string& path,
                                        std::string& error);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_READER_H_
