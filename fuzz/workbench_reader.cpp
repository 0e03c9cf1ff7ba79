// Fuzzes the workbench's reader of rule-set and job files with outside text:
// the first byte picks a rule set, a job, or both (split at the first NUL
// byte) with the job's values checked against the rule set.
//
// Beside the sanitizers' findings it checks what the reader promises: every
// diagnostic is at a place of the file (a pointer that is "" or starts with
// "/", a line that is not negative), prints as one line of a bounded length
// without control characters, and survives the way to JSON and back; a file
// shows at most 100 errors and one line about the rest; a file is good
// exactly when it has no error, and a good file's model, written and read
// again, is the same model; every warning about a job's value is a warning
// at a setting or queried entry of its deliver set.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic.h"
#include "fuzz_support.h"
#include "job_checks.h"
#include "reader.h"
#include "writer.h"

namespace kelv::fuzzing {
namespace {

namespace wb = ::kelv::workbench;

// The longest line a diagnostic may print: a pointer of 100 cut segments and
// a message quoting a few cut texts.
constexpr std::size_t kLongestLine = 32 * 1024;

void CheckDiagnostics(const std::vector<wb::Diagnostic>& diagnostics) {
  std::size_t errors = 0;
  for (const wb::Diagnostic& d : diagnostics) {
    FUZZ_CHECK(d.pointer.empty() || d.pointer.front() == '/');
    FUZZ_CHECK(d.line >= 0 && d.column >= 0);
    const std::string line = wb::Format(d);
    FUZZ_CHECK(line.size() < kLongestLine);
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      FUZZ_CHECK(byte >= 0x20 && byte != 0x7f);
    }
    FUZZ_CHECK(wb::DiagnosticFromJson(wb::DiagnosticJson(d)) == d);
    errors += d.severity == wb::Severity::kError ? 1 : 0;
  }
  FUZZ_CHECK(errors <= 101);
}

// The model without the pointers, which name the elements of the file it
// was read from.
wb::RuleSet WithoutPlaces(wb::RuleSet rules) {
  for (wb::AttributeDecl& a : rules.attributes) {
    a.pointer.clear();
  }
  for (wb::ContradictionDecl& c : rules.contradictions) {
    c.pointer.clear();
    for (wb::PredicateDecl& p : c.predicates) {
      p.pointer.clear();
    }
  }
  return rules;
}

wb::Job WithoutPlaces(wb::Job job) {
  for (wb::DeliverSetEntry& given : job.deliverSets) {
    given.pointer.clear();
  }
  return job;
}

// Reads `text` with `read` and checks its diagnostics and, for a good file,
// that its model (File::*model), written and read again, is the same.
template <typename File, typename Model>
File CheckFile(std::string_view text,
               File (*read)(std::string_view, const std::string&),
               Model File::*model) {
  File file = read(text, "input.json");
  CheckDiagnostics(file.diagnostics);
  FUZZ_CHECK(file.ok() == !wb::HasErrors(file.diagnostics));
  if (file.ok()) {
    const File again = read(wb::FileText(wb::ToJson(file.*model)), "again");
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(WithoutPlaces(again.*model) == WithoutPlaces(file.*model));
  }
  return file;
}

wb::RuleSetFile CheckRuleSet(std::string_view text) {
  return CheckFile(text, &wb::ReadRuleSet, &wb::RuleSetFile::rules);
}

wb::JobFile CheckJob(std::string_view text) {
  return CheckFile(text, &wb::ReadJob, &wb::JobFile::job);
}

void CheckJobValues(const wb::RuleSetFile& rules, const wb::JobFile& job) {
  if (!rules.ok() || !job.ok()) {
    return;
  }
  std::vector<wb::Diagnostic> diagnostics;
  for (const wb::ValueWarning& w : wb::CheckJobValues(rules.rules, job)) {
    FUZZ_CHECK(w.diagnostic.severity == wb::Severity::kWarning);
    const std::string settings = w.deliverSet + "/settings/";
    const std::string queried = w.deliverSet + "/queried/";
    FUZZ_CHECK(w.diagnostic.pointer.starts_with(settings) ||
               w.diagnostic.pointer.starts_with(queried));
    FUZZ_CHECK(rules.rules.find(w.attribute) == nullptr ||
               w.diagnostic.pointer == settings + w.attribute);
    diagnostics.push_back(w.diagnostic);
  }
  CheckDiagnostics(diagnostics);
}

}  // namespace
}  // namespace kelv::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace ::kelv::fuzzing;
  if (size == 0) {
    return 0;
  }
  const std::string_view text(reinterpret_cast<const char*>(data) + 1,
                              size - 1);
  switch (data[0] % 3) {
    case 0:
      CheckRuleSet(text);
      break;
    case 1:
      CheckJob(text);
      break;
    default: {
      const std::size_t split = std::min(text.find('\0'), text.size());
      const auto rules = CheckRuleSet(text.substr(0, split));
      const auto job = CheckJob(text.substr(std::min(split + 1, text.size())));
      CheckJobValues(rules, job);
      break;
    }
  }
  return 0;
}
