#include "commands.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "examine.h"
#include "host.h"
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

std::vector<Diagnostic> ErrorsOf(const RuleSetFile& rules, const JobFile& job) {
  std::vector<Diagnostic> errors = rules.diagnostics;
  errors.insert(errors.end(), job.diagnostics.begin(), job.diagnostics.end());
  return errors;
}

// Commits the rules into `host`; the result so far: the files' headers and
// the fatal reports of the commit.
Json Committed(Host& host, const RuleSetFile& rules, const JobFile& job) {
  host.configure(rules.rules);
  Json result = Json::object();
  result["rules"] = RulesHeader(rules);
  result["job"] = JobHeader(job);
  result["fatal_reports"] = ReportsJson(host.takeReports());
  return result;
}

int NoSuchSet(const std::string& name, const JobFile& job) {
  return BadArgument("--set: no deliver set named \"" + name + "\" in " +
                     job.source.file);
}

// "unknown attribute ..." with the likely one meant, or nothing when `name`
// is one of the attribute map.
std::optional<std::string> UnknownAttribute(const std::string& name) {
  if (FindAttribute(name) != nullptr) {
    return std::nullopt;
  }
  std::string message = "unknown attribute \"" + name + "\"";
  if (const auto near = Closest(name, AttributeNames())) {
    message += " (did you mean \"" + *near + "\"?)";
  }
  return message;
}

// The values left open in one deliver set: `values -s NAME`.
int RunOpenValues(const CommandOptions& options) {
  const RuleSetFile rules = LoadRules(options.rules);
  const JobFile job = LoadJob(options.job);
  if (const std::vector<Diagnostic> errors = ErrorsOf(rules, job);
      HasErrors(errors)) {
    return BadInput(errors, options.json);
  }
  const auto given = std::find_if(
      job.job.deliverSets.begin(), job.job.deliverSets.end(),
      [&options](const DeliverSetEntry& s) { return s.name == options.set; });
  if (given == job.job.deliverSets.end()) {
    return NoSuchSet(options.set, job);
  }
  std::vector<std::string> asked;
  for (const std::string& name : options.attributes) {
    if (const std::optional<std::string> unknown = UnknownAttribute(name)) {
      return BadArgument(*unknown);
    }
    if (rules.rules.find(name) == nullptr) {
      return BadArgument("attribute \"" + name + "\" is not declared in " +
                         rules.source.file);
    }
    asked.push_back(name);
  }
  if (asked.empty()) {
    for (const AttributeDecl& decl : rules.rules.attributes) {
      asked.push_back(decl.name);
    }
  }

  iface::log::SetTraceLevel(options.trace);
  Host host;
  Json result = Committed(host, rules, job);
  result["deliver_set"] = Examiner(host, rules.rules).values(*given, asked);
  Print(result, options.json, &OpenValuesTable);
  return kExitClean;
}

// The command's part that asks about deliver sets.
enum class Question { kCheck, kResolve, kExplain };

int AskAboutDeliverSets(const CommandOptions& options, Question question) {
  const RuleSetFile rules = LoadRules(options.rules);
  const JobFile job = LoadJob(options.job);
  if (const std::vector<Diagnostic> errors = ErrorsOf(rules, job);
      HasErrors(errors)) {
    return BadInput(errors, options.json);
  }

  std::vector<const DeliverSetEntry*> sets;
  for (const DeliverSetEntry& given : job.job.deliverSets) {
    if (options.sets.empty() ||
        std::find(options.sets.begin(), options.sets.end(), given.name) !=
            options.sets.end()) {
      sets.push_back(&given);
    }
  }
  for (const std::string& name : options.sets) {
    if (std::none_of(
            sets.begin(), sets.end(),
            [&name](const DeliverSetEntry* s) { return s->name == name; })) {
      return NoSuchSet(name, job);
    }
  }

  iface::log::SetTraceLevel(options.trace);
  Host host;
  Json result = Committed(host, rules, job);

  Examiner examiner(host, rules.rules);
  Json entries = Json::array();
  Json summary = Json::object();
  summary["deliver_sets"] = sets.size();
  int clean = 0;
  int dirty = 0;
  int resolved = 0;
  int left = 0;
  int unresolvable = 0;
  for (const DeliverSetEntry* given : sets) {
    Json entry = question == Question::kCheck     ? examiner.check(*given)
                 : question == Question::kResolve ? examiner.resolve(*given)
                                                  : examiner.explain(*given);
    const std::string status = entry["status"].get<std::string>();
    clean += status == "clean" ? 1 : 0;
    dirty += status == "contradictions" ? 1 : 0;
    resolved += status == "resolved" ? 1 : 0;
    left += status == "left" ? 1 : 0;
    unresolvable += status == "unresolvable" ? 1 : 0;
    entries.push_back(std::move(entry));
  }
  result["deliver_sets"] = std::move(entries);
  summary["clean"] = clean;
  if (question == Question::kCheck) {
    summary["contradictions"] = dirty;
  } else {
    summary["resolved"] = resolved;
    summary["left"] = left;
    summary["unresolvable"] = unresolvable;
  }
  result["summary"] = std::move(summary);

  const Table table = question == Question::kCheck     ? &CheckTable
                      : question == Question::kResolve ? &ResolveTable
                                                       : &ExplainTable;
  Print(result, options.json, table);
  return dirty + left + unresolvable == 0 ? kExitClean : kExitContradictions;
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
  if (!options.set.empty()) {
    return RunOpenValues(options);
  }
  const RuleSetFile rules = LoadRules(options.rules);
  if (!rules.ok()) {
    return BadInput(rules.diagnostics, options.json);
  }
  std::vector<const AttributeInfo*> asked;
  for (const std::string& name : options.attributes) {
    if (const std::optional<std::string> unknown = UnknownAttribute(name)) {
      return BadArgument(*unknown);
    }
    asked.push_back(FindAttribute(name));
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
          ranges.push_back(ToJson(r));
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

int RunGenerate(const GenerateCommand& command) {
  const Generated generated = Generate(command.generator);
  const auto write = [](const std::string& path, const Json& json) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << FileText(json);
    out.close();
    return static_cast<bool>(out);
  };
  if (!write(command.rulesOut, ToJson(generated.rules))) {
    return BadArgument("cannot write " + command.rulesOut);
  }
  if (!write(command.jobOut, ToJson(generated.job))) {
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
