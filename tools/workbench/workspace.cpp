/*
 * Loads a command's input files, checks them and prepares the host from them. The constructor does
 * the reading, keeping failures as diagnostics in the file objects instead of throwing them, so
 * ok() must be asked before the contents are used. badInput() reports those diagnostics, while
 * select(), start() and header() work from the same loaded files.
 */
#include "workspace.h"

#include <algorithm>
#include <utility>

#include "iface/log/log.h"
#include "output.h"
#include "samples.h"

namespace kelv::workbench {
namespace {

// The file at `path`, read with `read`; one that cannot be read is a file
// with that error.
template <typename File, typename Read>
File Load(const std::string& path, Read read) {
  // A failed read becomes an ordinary diagnostic, so callers handle a missing file and a faulty
  // one alike through ok().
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

}  // namespace

Workspace::Workspace(const CommandOptions& options, Files files)
    : options_(options),
      readsJob_(files == Files::kRulesAndJob ||
                (files == Files::kRulesAndNamedJob && !options.job.empty())),
      rules_(LoadRules(options.rules)) {
  if (!readsJob_) {
    return;
  }
  job_ = LoadJob(options.job);
  // The value checks compare the job with the rules, so they run only when both were read without
  // errors.
  if (!ok()) {
    return;
  }
  warnings_ = CheckJobValues(rules_.rules, job_);
  if (options.strict) {
    for (ValueWarning& w : warnings_) {
      w.diagnostic.severity = Severity::kError;
      // Moved among the job's errors, which turns ok() false; the emptied warnings are then not
      // reported twice.
      job_.diagnostics.push_back(std::move(w.diagnostic));
    }
    warnings_.clear();
  }
}

int Workspace::badInput() const {
  std::vector<Diagnostic> errors = rules_.diagnostics;
  errors.insert(errors.end(), job_.diagnostics.begin(), job_.diagnostics.end());
  return BadInput(errors, options_.json);
}

std::optional<std::vector<const DeliverSetEntry*>> Workspace::select(
    const std::vector<std::string>& names) const {
  std::vector<const DeliverSetEntry*> sets;
  // Walking the job, not `names`, keeps job order and takes a set once even if its name is given
  // twice.
  for (const DeliverSetEntry& given : job_.job.deliverSets) {
    if (names.empty() ||
        std::find(names.begin(), names.end(), given.name) != names.end()) {
      sets.push_back(&given);
    }
  }
  for (const std::string& name : names) {
    if (std::none_of(
            sets.begin(), sets.end(),
            [&name](const DeliverSetEntry* s) { return s->name == name; })) {
      BadArgument("--set: no deliver set named \"" + name + "\" in " +
                  job_.source.file);
      return std::nullopt;
    }
  }
  return sets;
}

Host& Workspace::start() {
  iface::log::SetTraceLevel(options_.trace);
  // A second call would destroy the host that the first returned reference names.
  Host& host = host_.emplace();
  // With errors the host is still returned, but without rules.
  if (ok()) {
    host.configure(rules_.rules);
  }
  return host;
}

Json Workspace::header() const {
  Json header = Json::object();
  Json rules = Json::object();
  rules["file"] = rules_.source.file;
  rules["name"] = rules_.rules.name;
  rules["attributes"] = rules_.rules.attributes.size();
  rules["contradictions"] = rules_.rules.contradictions.size();
  header["rules"] = std::move(rules);
  if (readsJob_) {
    Json job = Json::object();
    job["file"] = job_.source.file;
    job["deliver_sets"] = job_.job.deliverSets.size();
    header["job"] = std::move(job);
  }
  return header;
}

}  // namespace kelv::workbench
