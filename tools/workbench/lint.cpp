#include "lint.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "examine.h"
#include "iface/log/log.h"
#include "lint_checks.h"
#include "lint_resolvable.h"
#include "lint_rules.h"

namespace kelv::workbench {
namespace {

namespace log = ::kelv::iface::log;

std::string SettingsText(const DeliverSetEntry& given) {
  std::string text;
  for (const auto& [name, value] : given.settings) {
    text += (text.empty() ? "" : ", ") + name + "=" + ToText(value);
  }
  return "{" + text + "}";
}

// The unresolvable check, for every contradiction that can hold. With the
// module's traces on, each witness is resolved in turn, so that the traces
// show every resolution as the rules come.
void Unresolvable(Host& host, const RuleSetFile& file,
                  std::vector<Diagnostic>& findings,
                  std::vector<log::Entry>& reports) {
  WitnessOutcomes checked = log::GetTraceLevel() > 0
                                ? CheckEachWitness(host, file.rules)
                                : CheckWitnesses(host, file.rules);
  for (std::size_t i = 0; i < checked.outcomes.size(); ++i) {
    if (!checked.outcomes[i]) {
      continue;  // never-holds says why
    }
    WitnessOutcome& outcome = *checked.outcomes[i];
    std::move(outcome.reports.begin(), outcome.reports.end(),
              std::back_inserter(reports));
    if (outcome.status != Resolution::Status::kUnresolvable &&
        outcome.status != Resolution::Status::kLeft) {
      continue;
    }
    const ContradictionDecl& c = file.rules.contradictions[i];
    const std::string settings = SettingsText(*Witness(file.rules, c));
    std::string message;
    if (outcome.status == Resolution::Status::kUnresolvable) {
      message = "the resolve defaults cannot resolve it: no resolution for " +
                settings + ", which makes it hold";
    } else {
      std::string labels;
      for (const std::string& left : outcome.left) {
        labels += (labels.empty() ? "" : ", ") + left;
      }
      message = "the resolve defaults do not clear it: the resolution of " +
                settings + ", which makes it hold, leaves " + labels;
    }
    findings.push_back(Finding(file.source, c.pointer, LintCheck::kUnresolvable,
                               std::move(message)));
  }
}

}  // namespace

Json Lint(Host& host, const RuleSetFile& file,
          const std::vector<Diagnostic>& job) {
  std::vector<Diagnostic> findings = file.diagnostics;
  std::vector<Diagnostic> more = LintRules(file.rules, file.source, file.ok());
  std::vector<log::Entry> reports;
  if (file.ok()) {
    reports = host.takeReports();
    Unresolvable(host, file, more, reports);
  }
  findings.insert(findings.end(), more.begin(), more.end());
  // In file order; what has no line (how many errors were not shown) last.
  const auto order = [](const Diagnostic& d) {
    return d.line > 0 ? d.line : std::numeric_limits<int>::max();
  };
  std::stable_sort(findings.begin(), findings.end(),
                   [&order](const Diagnostic& a, const Diagnostic& b) {
                     return order(a) < order(b);
                   });
  findings.insert(findings.end(), job.begin(), job.end());
  Json list = Json::array();
  int errors = 0;
  int warnings = 0;
  for (const Diagnostic& d : findings) {
    (d.severity == Severity::kError ? errors : warnings) += 1;
    list.push_back(DiagnosticJson(d));
  }
  Json result = Json::object();
  result["findings"] = std::move(list);
  Json summary = Json::object();
  summary["errors"] = errors;
  summary["warnings"] = warnings;
  result["summary"] = std::move(summary);
  result["fatal_reports"] = ReportsJson(reports);
  return result;
}

}  // namespace kelv::workbench
