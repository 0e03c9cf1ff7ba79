#include "commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "examine.h"
#include "host.h"
#include "html_report.h"
#include "iface/log/log.h"
#include "json_source.h"
#include "lint.h"
#include "reader.h"
#include "samples.h"
#include "tables.h"
#include "vocabulary.h"
#include "writer.h"

namespace kelv::workbench {
namespace {

using Table = std::string (*)(const Json&);

void Print(const Json& result, bool json, Table table) {
  if (json) {
    std::cout << result.dump(2, ' ', false, Json::error_handler_t::replace)
              << "\n";
  } else {
    std::cout << table(result);
  }
}

// Bad input: the file's errors, for people on stderr, for scripts as
// {"errors": [...]} on stdout.
int BadInput(const std::vector<Diagnostic>& diagnostics, bool json) {
  if (json) {
    Json list = Json::array();
    for (const Diagnostic& d : diagnostics) {
      list.push_back(DiagnosticJson(d));
    }
    Json result = Json::object();
    result["errors"] = std::move(list);
    std::cout << result.dump(2, ' ', false, Json::error_handler_t::replace)
              << "\n";
  } else {
    for (const Diagnostic& d : diagnostics) {
      std::cerr << Format(d) << "\n";
    }
  }
  return kExitBadInput;
}

// Writes `text` to the file at `path`, replacing it. Returns false, with
// errno telling why, when the file cannot be written whole.
bool WriteFile(const std::string& path, const std::string& text) {
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out && errno == 0) {
    errno = EIO;
  }
  return static_cast<bool>(out);
}

int BadArgument(const std::string& message) {
  std::cerr << "brel_workbench: " << message << "\n";
  return kExitBadInput;
}

template <typename File, typename Read>
File Load(const std::string& path, Read read) {
  std::string error;
  const std::optional<std::string> text = ReadTextFile(path, error);
  if (!text) {
    File file;
    file.source.file = path;
    file.diagnostics.push_back(file.source.at("", error));
    return file;
  }
  return read(*text, path);
}

// The file at `path`, or the built-in sample when `path` is empty.
RuleSetFile LoadRules(const std::string& path) {
  if (path.empty()) {
    return ReadRuleSet(SampleRules(), kSampleRulesName);
  }
  return Load<RuleSetFile>(path, &ReadRuleSet);
}

JobFile LoadJob(const std::string& path) {
  if (path.empty()) {
    return ReadJob(SampleJob(), kSampleJobName);
  }
  return Load<JobFile>(path, &ReadJob);
}

Json RulesHeader(const RuleSetFile& file) {
  Json header = Json::object();
  header["file"] = file.source.file;
  header["name"] = file.rules.name;
  header["attributes"] = file.rules.attributes.size();
  header["contradictions"] = file.rules.contradictions.size();
  return header;
}

Json JobHeader(const JobFile& file) {
  Json header = Json::object();
  header["file"] = file.source.file;
  header["deliver_sets"] = file.job.deliverSets.size();
  return header;
}

// The deliver sets of `job` that `names` picks (all when it is empty), in the
// job's order, into `sets`. Returns what is wrong when a name is no set's.
std::optional<std::string> Select(const JobFile& job,
                                  const std::vector<std::string>& names,
                                  std::vector<const DeliverSetEntry*>& sets) {
  for (const DeliverSetEntry& given : job.job.deliverSets) {
    if (names.empty() ||
        std::find(names.begin(), names.end(), given.name) != names.end()) {
      sets.push_back(&given);
    }
  }
  for (const std::string& name : names) {
    if (std::none_of(
            sets.begin(), sets.end(),
            [&name](const DeliverSetEntry* s) { return s->name == name; })) {
      return "--set: no deliver set named \"" + name + "\" in " +
             job.source.file;
    }
  }
  return std::nullopt;
}

// {"deliver_sets": n, <outcome>: how many of `entries` have it...}.
Json Summary(const Json& entries, std::initializer_list<const char*> outcomes) {
  Json summary = Json::object();
  summary["deliver_sets"] = entries.size();
  for (const char* outcome : outcomes) {
    summary[outcome] = std::count_if(
        entries.begin(), entries.end(),
        [outcome](const Json& e) { return e["status"] == outcome; });
  }
  return summary;
}

// No deliver set of `summary` has contradictions left, or none resolvable.
bool AllClear(const Json& summary) {
  return summary.value("contradictions", 0) + summary.value("left", 0) +
             summary.value("unresolvable", 0) ==
         0;
}

// The command's part that asks about deliver sets.
enum class Question { kCheck, kResolve, kExplain };

// Reads the files of `options` into `rules` and `job`, and picks the
// deliver sets `options.sets` names into `sets` (pointing into `job`).
// Returns the exit code when a file has errors or a name is no set's, once
// that is said; nothing otherwise.
std::optional<int> LoadDeliverSets(const CommandOptions& options,
                                   RuleSetFile& rules, JobFile& job,
                                   std::vector<const DeliverSetEntry*>& sets) {
  rules = LoadRules(options.rules);
  job = LoadJob(options.job);
  std::vector<Diagnostic> errors = rules.diagnostics;
  errors.insert(errors.end(), job.diagnostics.begin(), job.diagnostics.end());
  if (HasErrors(errors)) {
    return BadInput(errors, options.json);
  }
  if (const std::optional<std::string> missing =
          Select(job, options.sets, sets)) {
    return BadArgument(*missing);
  }
  return std::nullopt;
}

int AskAboutDeliverSets(const CommandOptions& options, Question question) {
  RuleSetFile rules;
  JobFile job;
  std::vector<const DeliverSetEntry*> sets;
  if (const std::optional<int> failed =
          LoadDeliverSets(options, rules, job, sets)) {
    return *failed;
  }

  iface::log::SetTraceLevel(options.trace);
  Host host;
  host.configure(rules.rules);
  Json result = Json::object();
  result["rules"] = RulesHeader(rules);
  result["job"] = JobHeader(job);
  result["fatal_reports"] = ReportsJson(host.takeReports());

  Examiner examiner(host, rules.rules);
  Json entries = Json::array();
  for (const DeliverSetEntry* given : sets) {
    entries.push_back(question == Question::kCheck ? examiner.check(*given)
                      : question == Question::kResolve
                          ? examiner.resolve(*given)
                          : examiner.explain(*given));
  }
  Json summary =
      question == Question::kCheck
          ? Summary(entries, {"clean", "contradictions"})
          : Summary(entries, {"clean", "resolved", "left", "unresolvable"});
  result["deliver_sets"] = std::move(entries);
  result["summary"] = std::move(summary);

  const Table table = question == Question::kCheck     ? &CheckTable
                      : question == Question::kResolve ? &ResolveTable
                                                       : &ExplainTable;
  Print(result, options.json, table);
  return AllClear(result["summary"]) ? kExitClean : kExitContradictions;
}

}  // namespace

int RunNames(const CommandOptions& options) {
  const RuleSetFile rules = LoadRules(options.rules);
  if (!rules.ok()) {
    return BadInput(rules.diagnostics, options.json);
  }
  iface::log::SetTraceLevel(options.trace);
  Host host;
  host.configure(rules.rules);
  Json result = Json::object();
  result["rules"] = RulesHeader(rules);
  result["names"] = host.session().getNames();
  result["fatal_reports"] = ReportsJson(host.takeReports());
  Print(result, options.json, &NamesTable);
  return kExitClean;
}

int RunValues(const CommandOptions& options) {
  const RuleSetFile rules = LoadRules(options.rules);
  if (!rules.ok()) {
    return BadInput(rules.diagnostics, options.json);
  }
  std::vector<const AttributeInfo*> asked;
  for (const std::string& name : options.attributes) {
    const AttributeInfo* info = FindAttribute(name);
    if (info == nullptr) {
      std::string message = "unknown attribute \"" + name + "\"";
      if (const auto near = Closest(name, AttributeNames())) {
        message += " (did you mean \"" + *near + "\"?)";
      }
      return BadArgument(message);
    }
    asked.push_back(info);
  }
  if (asked.empty()) {
    for (const AttributeDecl& decl : rules.rules.attributes) {
      asked.push_back(FindAttribute(decl.name));
    }
  }
  iface::log::SetTraceLevel(options.trace);
  Host host;
  host.configure(rules.rules);
  ch::DeliverSetAttributes marks;
  for (const AttributeInfo* info : asked) {
    info->mark(marks, true);
  }
  const ch::DeliverSetValues values = host.session().getValues(marks);
  Json list = Json::array();
  for (const AttributeInfo* info : asked) {
    Json entry = Json::object();
    entry["attribute"] = info->name;
    if (const std::optional<AllowedValues> allowed =
            ReadValues(values, *info)) {
      if (allowed->kind == Kind::kSymbolic) {
        entry["symbols"] = allowed->symbols;
      } else {
        Json ranges = Json::array();
        for (const Interval& r : allowed->ranges) {
          ranges.push_back(Json::array({r.lower, r.upper}));
        }
        entry["ranges"] = std::move(ranges);
      }
    } else {
      entry["in_catalog"] = false;
    }
    list.push_back(std::move(entry));
  }
  Json result = Json::object();
  result["rules"] = RulesHeader(rules);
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

int RunLint(const CommandOptions& options) {
  const RuleSetFile rules = LoadRules(options.rules);
  if (!rules.source.json) {
    return BadInput(rules.diagnostics, options.json);
  }
  iface::log::SetTraceLevel(options.trace);
  Host host;
  Json result = Lint(host, rules);
  Json ordered = Json::object();
  ordered["rules"] = RulesHeader(rules);
  ordered.update(result);
  Print(ordered, options.json, &LintTable);
  if (ordered["summary"]["errors"].get<int>() > 0) {
    return kExitBadInput;
  }
  return ordered["summary"]["warnings"].get<int>() > 0 ? kExitContradictions
                                                       : kExitClean;
}

int RunReport(const CommandOptions& options) {
  RuleSetFile rules;
  JobFile job;
  std::vector<const DeliverSetEntry*> sets;
  if (const std::optional<int> failed =
          LoadDeliverSets(options, rules, job, sets)) {
    return *failed;
  }

  iface::log::SetTraceLevel(options.trace);
  Host host;
  Json report = Json::object();
  report["rules"] = RulesHeader(rules);
  report["rule_set"] = ToJson(rules.rules);
  report["job"] = JobHeader(job);
  report["lint"] = Lint(host, rules);  // commits the rules into the host
  Examiner examiner(host, rules.rules);
  Json entries = Json::array();
  for (const DeliverSetEntry* given : sets) {
    Json entry = examiner.resolve(*given);
    entry["settings"] = SettingsJson(given->settings);
    entry["queried"] = given->queried;
    Json explained = examiner.explain(*given);
    for (const char* key : {"undo", "core"}) {
      if (explained.contains(key)) {
        entry[key] = std::move(explained[key]);
      }
    }
    entries.push_back(std::move(entry));
  }
  report["summary"] =
      Summary(entries, {"clean", "resolved", "left", "unresolvable"});
  report["deliver_sets"] = std::move(entries);
  report["tests"] = nullptr;

  if (!WriteFile(options.html, HtmlReport(report))) {
    return BadArgument("cannot write " + options.html + ": " +
                       std::strerror(errno));
  }
  const Json& lint = report["lint"]["summary"];
  const bool findings =
      lint["errors"].get<int>() + lint["warnings"].get<int>() > 0;
  return AllClear(report["summary"]) && !findings ? kExitClean
                                                  : kExitContradictions;
}

int RunGenerate(const GenerateCommand& command) {
  const Generated generated = Generate(command.generator);
  if (!WriteFile(command.rulesOut, FileText(ToJson(generated.rules)))) {
    return BadArgument("cannot write " + command.rulesOut);
  }
  if (!WriteFile(command.jobOut, FileText(ToJson(generated.job)))) {
    return BadArgument("cannot write " + command.jobOut);
  }
  const auto dirty = std::count_if(generated.contradictionCounts.begin(),
                                   generated.contradictionCounts.end(),
                                   [](int n) { return n > 0; });
  Json result = Json::object();
  result["rules_file"] = command.rulesOut;
  result["job_file"] = command.jobOut;
  result["contradictions"] = generated.rules.contradictions.size();
  result["mix"] = MixName(command.generator.mix);
  result["seed"] = command.generator.seed;
  result["deliver_sets"] = generated.job.deliverSets.size();
  result["clean"] =
      static_cast<std::int64_t>(generated.job.deliverSets.size()) - dirty;
  result["dirty"] = dirty;
  Print(result, command.json, &GenerateTable);
  return kExitClean;
}

}  // namespace kelv::workbench
