// `test`: each deliver set with an expectation held against what came of
// it, for people, for scripts (--json), for CI servers (--junit), and the
// outcomes accepted as the new expectations (--update).

#include "test_command.h"

#include <cstddef>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "commands.h"
#include "examine.h"
#include "expectation.h"
#include "job_edit.h"
#include "junit.h"
#include "output.h"
#include "replace_file.h"
#include "tables.h"
#include "vocabulary.h"
#include "workspace.h"
#include "writer.h"

namespace kelv::workbench {
namespace {

// Gathers what an expectation is compared with. The contradictions are those found before the
// resolution, while the settings are taken from its result.
Observed ObservedOf(const Resolution& r) {
  Observed observed;
  observed.outcome = r.status;
  for (const ch::Contradiction& c : r.before) {
    observed.contradictions.insert(c.getLabel());
  }
  observed.written = SettingsOf(r.result);
  return observed;
}

// The index of the deliver set at `pointer` ("/deliver_sets/7") in its job
// file.
std::size_t IndexOf(const std::string& pointer) {
  // Takes what follows the last slash: in "/deliver_sets/7" that slash is at 13, so the text from
  // 14 on, "7", gives 7. std::stoul throws if no number follows.
  return std::stoul(pointer.substr(pointer.rfind('/') + 1));
}

// Writes `accepted` (by deliver set index) as the expectations of the job
// file of `work` in place. Returns the exit code of a failure, said on
// stderr, or nothing when the file holds them.
std::optional<int> Update(const Workspace& work,
                          const std::map<std::size_t, Expectation>& accepted) {
  const std::string& path = work.job().source.file;
  std::string error;
  const std::optional<std::string> text = ReadTextFile(path, error);
  if (!text) {
    return BadArgument("--update: " + path + ": " + error);
  }
  // What is written into is what was tested, not a later edit.
  const Json now = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
  // Parsed documents are compared, not bytes, so a change in spacing alone is let through. The
  // edit below starts from the text just read and not from the one loaded earlier.
  if (now != work.job().source.json->root()) {
    return BadArgument("--update: " + path +
                       " changed while it was tested; nothing is written");
  }
  std::map<std::size_t, Json> members;
  for (const auto& [index, expect] : accepted) {
    members.emplace(index, ToJson(expect));
  }
  const std::optional<std::string> edited = WithExpectations(*text, members);
  // The edited text must read back as the same job with the new
  // expectations before it replaces the file.
  const JobFile check = edited ? ReadJob(*edited, path) : JobFile();
  // The order matters: without an edited text `check` is only a default JobFile, and the loop
  // below may index both lists only once their sizes are known to be equal.
  bool same = edited && check.ok() &&
              check.job.deliverSets.size() == work.job().job.deliverSets.size();
  for (std::size_t i = 0; same && i < check.job.deliverSets.size(); ++i) {
    // Copies, because both entries are adjusted before they are compared. A set that is not in
    // `accepted` must read back with the expectation it had.
    DeliverSetEntry read = check.job.deliverSets[i];
    DeliverSetEntry meant = work.job().job.deliverSets[i];
    if (const auto it = accepted.find(i); it != accepted.end()) {
      meant.expect = it->second;
    }
    if (read.expect && meant.expect) {
      // The pointer says where an expectation stands, not what it expects. Accepted() is given
      // only the observed outcome and no place, so the pointers are made equal before comparing.
      read.expect->pointer = meant.expect->pointer;
    }
    same = read == meant;
  }
  if (!same) {
    std::cerr << "brel_workbench: internal failure: the expectations could "
                 "not be written into "
              << Printable(path) << "; it is unchanged\n";
    return kExitInternal;
  }
  // Reached only after every set has read back as meant; until here the job file has only been
  // read.
  if (!ReplaceFile(path, *edited, error)) {
    return BadArgument("--update: " + error);
  }
  return std::nullopt;
}

}  // namespace

// Resolves the given sets in turn and holds each against its expectation. With `acceptAll` the
// sets without one are resolved too, and every outcome is collected by its index in the job file,
// whether it passed or not.
TestRun HoldExpectations(Host& host, const JobFile& job,
                         const std::vector<const DeliverSetEntry*>& sets,
                         bool acceptAll) {
  TestRun run;
  int passed = 0;
  int failed = 0;
  for (const DeliverSetEntry* given : sets) {
    // A skipped set is not resolved, yet it still counts in the summary as one without
    // expectation.
    if (!given->expect && !acceptAll) {
      continue;
    }
    const Resolution r = Resolve(host, host.session(), ToRecords(*given));
    const Observed observed = ObservedOf(r);
    if (acceptAll) {
      run.accepted.emplace(IndexOf(given->pointer), Accepted(observed));
    }
    // Such a set was resolved only to be accepted; with nothing to compare it gets no entry.
    if (!given->expect) {
      continue;
    }
    Json entry = Json::object();
    entry["name"] = given->name;
    if (!given->note.empty()) {
      entry["note"] = given->note;
    }
    entry["expect"] = given->expect->pointer;
    entry["line"] = job.source.lineOf(given->expect->pointer);
    // Merges the members of the comparison into the entry. "passed" is among them, so this has to
    // come before it is read for the count below.
    entry.update(Compare(*given->expect, observed));
    entry["fatal_reports"] = ReportsJson(r.reports);
    (entry["passed"].get<bool>() ? passed : failed) += 1;
    run.entries.push_back(std::move(entry));
  }
  run.summary["deliver_sets"] = sets.size();
  run.summary["passed"] = passed;
  run.summary["failed"] = failed;
  // What is neither passed nor failed had no expectation: 5 sets with 2 passed and 1 failed leave
  // 2. The cast keeps the subtraction signed.
  run.summary["without_expectation"] =
      static_cast<int>(sets.size()) - passed - failed;
  return run;
}

Json PageTests(const TestRun& run) {
  // Null, rather than an empty object, tells the caller that no set had an expectation.
  if (run.entries.empty()) {
    return nullptr;
  }
  Json entries = Json::array();
  for (const Json& held : run.entries) {
    Json entry = Json::object();
    entry["name"] = held["name"];
    entry["passed"] = held["passed"];
    entry["expected"] = held["expected"];
    // Renames "came" to "actual". The failures are the same lines from Mismatches() that
    // TestTable() prints.
    entry["actual"] = held["came"];
    entry["failures"] = Mismatches(held);
    entries.push_back(std::move(entry));
  }
  Json tests = Json::object();
  tests["summary"] = {{"passed", run.summary["passed"]},
                      {"failed", run.summary["failed"]}};
  tests["deliver_sets"] = std::move(entries);
  return tests;
}

int RunTest(const CommandOptions& options) {
  // Checked before the workspace is opened: without a named job file there would be nothing to
  // write into.
  if (options.update && options.job.empty()) {
    return BadArgument(
        "--update writes the expectations into the job file: name it with "
        "-j FILE");
  }
  Workspace work(options, Workspace::Files::kRulesAndJob);
  if (!work.ok()) {
    return work.badInput();
  }
  const auto sets = work.select(options.sets);
  if (!sets) {
    return kExitBadInput;
  }
  Host& host = work.start();
  Json result = work.header();
  // About the expectations, then about the job's values (job_checks.h).
  Json warnings = Json::array();
  for (const Diagnostic& d :
       ExpectationWarnings(work.rules().rules, work.job())) {
    warnings.push_back(DiagnosticJson(d));
  }
  for (const ValueWarning& w : work.warnings()) {
    warnings.push_back(DiagnosticJson(w.diagnostic));
  }
  result["warnings"] = std::move(warnings);
  // Collected before the first set is resolved, so these belong to the run as a whole. Those of a
  // single set come with its Resolution and go into its entry.
  result["fatal_reports"] = ReportsJson(host.takeReports());

  TestRun run = HoldExpectations(host, work.job(), *sets, options.update);
  // Has to be read before the summary is moved into the result below.
  const bool passed = run.summary["failed"] == 0;
  result["deliver_sets"] = std::move(run.entries);
  result["summary"] = std::move(run.summary);

  // Written before any update, so the report shows how the sets did against the old expectations,
  // even with --update.
  if (!options.junit.empty()) {
    std::string error;
    if (!ReplaceFile(options.junit, JUnitReport(result), error)) {
      return BadArgument("--junit: " + error);
    }
  }
  if (options.update) {
    // A failed update returns before Print(), so no table or JSON claims that the expectations
    // were written.
    if (const std::optional<int> code = Update(work, run.accepted)) {
      return *code;
    }
    Json updated = Json::object();
    updated["file"] = work.job().source.file;
    // `run.accepted` is still whole here, since only the entries and the summary were moved out of
    // `run`.
    updated["deliver_sets"] = run.accepted.size();
    result["updated"] = std::move(updated);
  }
  Print(result, options.json, &TestTable);
  // After a successful update the outcomes are the new expectations, so earlier mismatches no
  // longer make the command fail.
  return passed || options.update ? kExitClean : kExitContradictions;
}

}  // namespace kelv::workbench
