#include "commands.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "examine.h"
#include "lint.h"
#include "output.h"
#include "tables.h"
#include "vocabulary.h"
#include "workspace.h"
#include "writer.h"

namespace kelv::workbench {
namespace {

// The command's part that asks about deliver sets.
enum class Question { kCheck, kResolve, kExplain };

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
  result["fatal_reports"] = ReportsJson(host.takeReports());

  Examiner examiner(host, work.rules().rules);
  Json entries = Json::array();
  Json summary = Json::object();
  summary["deliver_sets"] = sets->size();
  int clean = 0;
  int dirty = 0;
  int resolved = 0;
  int left = 0;
  int unresolvable = 0;
  for (const DeliverSetEntry* given : *sets) {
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

int RunValues(const CommandOptions& options) {
  Workspace work(options, Workspace::Files::kRules);
  if (!work.ok()) {
    return work.badInput();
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

int RunLint(const CommandOptions& options) {
  Workspace work(options, Workspace::Files::kRules);
  // Lint reports the errors of a file that is JSON among its findings.
  if (!work.rules().source.json) {
    return work.badInput();
  }
  Host& host = work.start();
  Json result = work.header();
  result.update(Lint(host, work.rules()));
  Print(result, options.json, &LintTable);
  if (result["summary"]["errors"].get<int>() > 0) {
    return kExitBadInput;
  }
  return result["summary"]["warnings"].get<int>() > 0 ? kExitContradictions
                                                      : kExitClean;
}

int RunGenerate(const CommandOptions& options) {
  const CommandOptions::Generate& command = options.generate;
  GeneratorOptions generator = command.generator;
  generator.mix = *ParseMix(command.mix);
  const Generated generated = Generate(generator);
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
  result["mix"] = MixName(generator.mix);
  result["seed"] = generator.seed;
  result["deliver_sets"] = generated.job.deliverSets.size();
  result["clean"] =
      static_cast<std::int64_t>(generated.job.deliverSets.size()) - dirty;
  result["dirty"] = dirty;
  Print(result, options.json, &GenerateTable);
  return kExitClean;
}

}  // namespace kelv::workbench
