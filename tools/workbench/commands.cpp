/*
 * Turns filled options into exit codes. Apart from the generator, a command here opens a
 * Workspace, returns early when its files or arguments are bad, and only then calls start() for
 * the Host it queries. The answers are gathered in one Json that begins as the workspace's header;
 * Print() shows it as JSON or through a table, and the report hands it to the HTML writer instead.
 * Check, resolve, explain and report share AskAboutDeliverSets(), where a Question picks the
 * differences and the exit code follows from the statuses counted over the entries.
 */
#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "examine.h"
#include "html_report.h"
#include "lint.h"
#include "output.h"
#include "tables.h"
#include "test_command.h"
#include "vocabulary.h"
#include "workspace.h"
#include "writer.h"

namespace kelv::workbench {
namespace {

// "unknown attribute ..." with the likely one meant, or nothing when `name`
// is one of the attribute map.
std::optional<std::string> UnknownAttribute(const std::string& name) {
  if (FindAttribute(name) != nullptr) {
    return std::nullopt;
  }
  std::string message = "unknown attribute \"" + name + "\"";
  // When Closest() has nothing to offer, the message ends after the quoted name.
  if (const auto near = Closest(name, AttributeNames())) {
    message += " (did you mean \"" + *near + "\"?)";
  }
  return message;
}

// The values left open in one deliver set: `values -s NAME`.
int RunOpenValues(const CommandOptions& options) {
  Workspace work(options, Workspace::Files::kRulesAndJob);
  if (!work.ok()) {
    return work.badInput();
  }
  // RunValues() comes here only with a non-empty name, so the selection is that one set, which
  // front() reads below.
  const auto sets = work.select({options.set});
  if (!sets) {
    return kExitBadInput;
  }
  std::vector<std::string> asked;
  for (const std::string& name : options.attributes) {
    // Two checks in this order: a name outside the attribute map gets a suggestion, while a known
    // one that the rule set does not declare is reported with the rule file's name. Both come
    // before start(), so a bad argument ends the command before the host is used.
    if (const std::optional<std::string> unknown = UnknownAttribute(name)) {
      return BadArgument(*unknown);
    }
    if (work.rules().rules.find(name) == nullptr) {
      return BadArgument("attribute \"" + name + "\" is not declared in " +
                         work.rules().source.file);
    }
    asked.push_back(name);
  }
  // No attribute named means all that the rule set declares, in the order of its list.
  if (asked.empty()) {
    for (const AttributeDecl& decl : work.rules().rules.attributes) {
      asked.push_back(decl.name);
    }
  }
  Host& host = work.start();
  Json result = work.header();
  // Filled before the Examiner runs, so this member holds what was reported up to here and nothing
  // that the question below may cause.
  result["fatal_reports"] = ReportsJson(host.takeReports());
  result["deliver_set"] = Examiner(host, work.rules().rules, work.warnings())
                              .values(*sets->front(), asked);
  Print(result, options.json, &OpenValuesTable);
  return kExitClean;
}

// {"deliver_sets": n, <outcome>: how many of `entries` have it...}.
Json Summary(const Json& entries, std::initializer_list<const char*> outcomes) {
  Json summary = Json::object();
  summary["deliver_sets"] = entries.size();
  for (const char* outcome : outcomes) {
    // An outcome that no entry has is still written, as 0. Statuses clean, clean and left, counted
    // for resolve, give deliver_sets 3, clean 2, resolved 0, left 1 and unresolvable 0.
    summary[outcome] = std::count_if(
        entries.begin(), entries.end(),
        [outcome](const Json& e) { return e["status"] == outcome; });
  }
  return summary;
}

// No deliver set of `summary` has contradictions left, or none resolvable.
bool AllClear(const Json& summary) {
  // A summary of check has only the first of these keys and the other questions' only the last
  // two, so a missing key counts as 0. Resolved sets do not count against the result: clean 1 and
  // resolved 2 is all clear, but a single set left makes it false.
  return summary.value("contradictions", 0) + summary.value("left", 0) +
             summary.value("unresolvable", 0) ==
         0;
}

// Writes `text` to the file at `path`, replacing it. Returns false, with
// errno telling why, when the file cannot be written whole.
bool WriteFile(const std::string& path, const std::string& text) {
  // Cleared first, so that a value from an earlier call is not taken for the reason of a failure
  // here.
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the state is tested, because buffered text may be written only now and can still
  // fail. A failed open leaves the stream failed too, so the one test below covers open, write and
  // close.
  out.close();
  // A stream may fail without setting errno. Callers pass errno to strerror(), which would
  // otherwise describe the failure as a success.
  if (!out && errno == 0) {
    errno = EIO;
  }
  return static_cast<bool>(out);
}

// What lint says about the job of `work`: its errors, or the warnings about
// its values.
std::vector<Diagnostic> JobFindings(const Workspace& work) {
  std::vector<Diagnostic> findings = work.job().diagnostics;
  for (const ValueWarning& w : work.warnings()) {
    findings.push_back(w.diagnostic);
  }
  return findings;
}

// The commands that ask about deliver sets; the report asks what resolve and
// explain do, and writes the page instead of printing.
enum class Question { kCheck, kResolve, kExplain, kReport };

// The page's entry of a deliver set: `resolve`'s, with the set's own
// settings and `explain`'s account of the changes or of no resolution.
Json ReportEntry(Examiner& examiner, const DeliverSetEntry& given) {
  Json entry = examiner.resolve(given);
  entry["settings"] = ToJson(given.settings);
  entry["queried"] = given.queried;
  Json explained = examiner.explain(given);
  // Only these two members are taken over, so the status that Summary() counts stays the one
  // resolve() gave. Either may be absent, and the entry then lacks that key.
  for (const char* key : {"undo", "core"}) {
    if (explained.contains(key)) {
      entry[key] = std::move(explained[key]);
    }
  }
  return entry;
}

// Writes the page of `report` to `path`. Returns the exit code: the
// deliver sets' (AllClear), or 1 for lint findings or an expectation that
// fails, or a bad argument when the page cannot be written.
int WriteReport(const Json& report, const std::string& path) {
  // The page is made in full before WriteFile() opens the path, so an exception while making it
  // leaves an existing file as it was.
  if (!WriteFile(path, HtmlReport(report))) {
    return BadArgument("cannot write " + path + ": " + std::strerror(errno));
  }
  const Json& lint = report["lint"]["summary"];
  // The type of the tests member is checked first, since without a test section there is no
  // summary to read. One lint warning is enough for exit code 1 even when all sets are clean; lint
  // errors also give 1 here, where RunLint() gives 2.
  const bool findings =
      lint["errors"].get<int>() + lint["warnings"].get<int>() > 0 ||
      (report["tests"].is_object() &&
       report["tests"]["summary"]["failed"].get<int>() > 0);
  return AllClear(report["summary"]) && !findings ? kExitClean
                                                  : kExitContradictions;
}

// Puts one question to each selected set in turn and collects one entry per set. A check that
// finds one contradictory set among three returns 1; a resolve that ends with that set resolved
// returns 0.
int AskAboutDeliverSets(const CommandOptions& options, Question question) {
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
  if (question == Question::kReport) {
    result["rule_set"] = ToJson(work.rules().rules);
    // With the commit's reports, and the warnings about the job's values.
    result["lint"] = Lint(host, work.rules(), JobFindings(work));
  } else {
    result["fatal_reports"] = ReportsJson(host.takeReports());
  }

  Examiner examiner(host, work.rules().rules, work.warnings());
  Json entries = Json::array();
  for (const DeliverSetEntry* given : *sets) {
    switch (question) {
      case Question::kCheck:
        entries.push_back(examiner.check(*given));
        break;
      case Question::kResolve:
        entries.push_back(examiner.resolve(*given));
        break;
      case Question::kExplain:
        entries.push_back(examiner.explain(*given));
        break;
      case Question::kReport:
        entries.push_back(ReportEntry(examiner, *given));
        break;
    }
  }
  // Counted before the entries are moved into the result, as a moved-from list can no longer be
  // counted. Check knows two outcomes; the other questions also tell how a contradictory set
  // ended.
  Json summary =
      question == Question::kCheck
          ? Summary(entries, {"clean", "contradictions"})
          : Summary(entries, {"clean", "resolved", "left", "unresolvable"});
  result["deliver_sets"] = std::move(entries);
  result["summary"] = std::move(summary);

  // WriteReport() reads the summary, lint and tests members, so all three must be set before it is
  // called.
  if (question == Question::kReport) {
    // The expectations' results; none: no test section.
    result["tests"] =
        PageTests(HoldExpectations(host, work.job(), *sets, false));
    return WriteReport(result, options.html);
  }
  // The report has returned above, so the last case can only be explain.
  const Table table = question == Question::kCheck     ? &CheckTable
                      : question == Question::kResolve ? &ResolveTable
                                                       : &ExplainTable;
  Print(result, options.json, table);
  return AllClear(result["summary"]) ? kExitClean : kExitContradictions;
}

}  // namespace

// Needs no job, so only the rules are opened. The reports are taken after getNames(), so they can
// include what that call caused.
int RunNames(const CommandOptions& options) {
  Workspace work(options, Workspace::Files::kRules);
  if (!work.ok()) {
    return work.badInput();
  }
  Host& host = work.start();
  Json result = work.header();
  result["names"] = host.session().getNames();
  result["fatal_reports"] = ReportsJson(host.takeReports());
  Print(result, options.json, &NamesTable);
  return kExitClean;
}

// With a set, RunOpenValues() answers from the job; without one, the catalog is asked in a single
// getValues() call. The attributes are marked first and then read back from the reply one by one,
// in the order asked. A name given twice is listed twice.
int RunValues(const CommandOptions& options) {
  if (!options.set.empty()) {
    return RunOpenValues(options);
  }
  Workspace work(options, Workspace::Files::kRules);
  if (!work.ok()) {
    return work.badInput();
  }
  std::vector<const AttributeInfo*> asked;
  for (const std::string& name : options.attributes) {
    if (const std::optional<std::string> unknown = UnknownAttribute(name)) {
      return BadArgument(*unknown);
    }
    asked.push_back(FindAttribute(name));
  }
  if (asked.empty()) {
    for (const AttributeDecl& decl : work.rules().rules.attributes) {
      asked.push_back(FindAttribute(decl.name));
    }
  }
  Host& host = work.start();
  ch::DeliverSetAttributes marks;
  for (const AttributeInfo* info : asked) {
    info->mark(marks, true);
  }
  const ch::DeliverSetValues values = host.session().getValues(marks);
  Json list = Json::array();
  for (const AttributeInfo* info : asked) {
    Json entry = Json::object();
    entry["attribute"] = info->name;
    // An attribute without values in the reply still gets an entry, with in_catalog false, so
    // nothing asked for silently drops out.
    if (const std::optional<AllowedValues> allowed =
            ReadValues(values, *info)) {
      // Symbolic attributes give symbols and other kinds give ranges; an entry has one of the two
      // keys, not both.
      if (allowed->kind == Kind::kSymbolic) {
        entry["symbols"] = allowed->symbols;
      } else {
        Json ranges = Json::array();
        for (const Interval& r : allowed->ranges) {
          ranges.push_back(ToJson(r));
        }
        entry["ranges"] = std::move(ranges);
      }
    } else {
      entry["in_catalog"] = false;
    }
    list.push_back(std::move(entry));
  }
  Json result = work.header();
  result["values"] = std::move(list);
  result["fatal_reports"] = ReportsJson(host.takeReports());
  Print(result, options.json, &ValuesTable);
  return kExitClean;
}

int RunCheck(const CommandOptions& options) {
  return AskAboutDeliverSets(options, Question::kCheck);
}

int RunResolve(const CommandOptions& options) {
  return AskAboutDeliverSets(options, Question::kResolve);
}

int RunExplain(const CommandOptions& options) {
  return AskAboutDeliverSets(options, Question::kExplain);
}

// Goes by source.json where the other commands go by ok(), so that a file with errors still
// reaches Lint(). The worst finding sets the exit code: three warnings give 1, and one error gives
// 2 whatever the warnings.
int RunLint(const CommandOptions& options) {
  Workspace work(options, Workspace::Files::kRulesAndNamedJob);
  // Lint reports the errors of files that are JSON among its findings.
  if (!work.rules().source.json ||
      (work.readsJob() && !work.job().source.json)) {
    return work.badInput();
  }
  Host& host = work.start();
  Json result = work.header();
  // Merges Lint()'s members in beside the header's, so the summary is at the top level here, while
  // the report keeps it under lint.
  result.update(Lint(host, work.rules(), JobFindings(work)));
  Print(result, options.json, &LintTable);
  if (result["summary"]["errors"].get<int>() > 0) {
    return kExitBadInput;
  }
  return result["summary"]["warnings"].get<int>() > 0 ? kExitContradictions
                                                      : kExitClean;
}

int RunReport(const CommandOptions& options) {
  return AskAboutDeliverSets(options, Question::kReport);
}

// Works without a workspace or host. Pre: the mix is a name ParseMix() takes, since its result is
// dereferenced at once. The rules are written first and stay on disk if the job then cannot be
// written.
int RunGenerate(const CommandOptions& options) {
  const CommandOptions::Generate& command = options.generate;
  GeneratorOptions generator = command.generator;
  generator.mix = *ParseMix(command.mix);
  const Generated generated = Generate(generator);
  if (!WriteFile(command.rulesOut, FileText(ToJson(generated.rules)))) {
    return BadArgument("cannot write " + command.rulesOut + ": " +
                       std::strerror(errno));
  }
  if (!WriteFile(command.jobOut, FileText(ToJson(generated.job)))) {
    return BadArgument("cannot write " + command.jobOut + ": " +
                       std::strerror(errno));
  }
  // A count above 0 marks a set with contradictions. Counts of 0, 2 and 1 give dirty 2 and, below,
  // clean 3 - 2 = 1.
  const auto dirty = std::count_if(generated.contradictionCounts.begin(),
                                   generated.contradictionCounts.end(),
                                   [](int n) { return n > 0; });
  Json result = Json::object();
  result["rules_file"] = command.rulesOut;
  result["job_file"] = command.jobOut;
  result["contradictions"] = generated.rules.contradictions.size();
  result["mix"] = MixName(generator.mix);
  result["seed"] = generator.seed;
  result["deliver_sets"] = generated.job.deliverSets.size();
  // size() is unsigned while count_if() gives a signed number; the cast keeps the subtraction
  // signed.
  result["clean"] =
      static_cast<std::int64_t>(generated.job.deliverSets.size()) - dirty;
  result["dirty"] = dirty;
  Print(result, options.json, &GenerateTable);
  return kExitClean;
}

}  // namespace kelv::workbench
