/*
 * Gathers the findings about a rule-set file from three sources: the diagnostics the file already
 * carries, the checks of LintRules and, when the file has no errors, a trial resolution of a
 * witness for each contradiction that has one. Lint sorts these by line, puts the job's findings
 * behind them, counts errors and warnings and returns everything as JSON. The trial uses the
 * host's session, so the rules must be committed there first.
 */
#include "lint.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "brel_reports.h"
#include "examine.h"
#include "lint_checks.h"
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

// The unresolvable check, for every contradiction that can hold.
void Unresolvable(Host& host, const RuleSetFile& file,
                  std::vector<Diagnostic>& findings,
                  std::vector<log::Entry>& reports) {
  for (const ContradictionDecl& c : file.rules.contradictions) {
    const std::optional<DeliverSetEntry> witness = Witness(file.rules, c);
    if (!witness) {
      continue;  // never-holds says why
    }
    Resolution r = Resolve(host, host.session(), ToRecords(*witness));
    // That no resolution was found is this check's finding, not news.
    for (log::Entry& e : r.reports) {
      // The whole text must match for a report to be dropped; the others are moved out of r, which
      // is why r is not const.
      if (e.text != dorvani::brel::kUnresolvedReport) {
        reports.push_back(std::move(e));
      }
    }
    std::string message;
    if (r.status == Resolution::Status::kUnresolvable) {
      message = "the resolve defaults cannot resolve it: no resolution for " +
                SettingsText(*witness) + ", which makes it hold";
    } else if (r.status == Resolution::Status::kLeft) {
      std::string labels;
      for (const ch::Contradiction& left : r.left) {
        labels += (labels.empty() ? "" : ", ") + left.getLabel();
      }
      message = "the resolve defaults do not clear it: the resolution of " +
                SettingsText(*witness) + ", which makes it hold, leaves " +
                labels;
    } else {
      continue;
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
    // Taken before the check runs, so that reports the host already held come first. For a file
    // with errors the list stays empty and the host keeps what it holds.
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
  // Added after the sort because their lines belong to another file; they keep the caller's order.
  findings.insert(findings.end(), job.begin(), job.end());
  Json list = Json::array();
  int errors = 0;
  int warnings = 0;
  // Whatever is not an error counts as a warning, so the two sums add up to the number of
  // findings.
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
