// What every command that reads files starts from: the rule-set file and,
// for commands about deliver sets, the job file, each read and validated
// whole (the built-in samples when the options name none), and the job's
// values checked against the rule set (job_checks.h; errors of the job file
// with --strict); then the module's host at the command's trace level with
// the rule set committed.
//
//   Workspace work(options, Workspace::Files::kRulesAndJob);
//   if (!work.ok()) return work.badInput();
//   Host& host = work.start();
//   Json result = work.header();
//
// Thread safety: thread-compatible; one per command run, since start() sets
// the trace level of the process and the host installs the log sink.

#ifndef TOOLS_WORKBENCH_WORKSPACE_H_
#define TOOLS_WORKBENCH_WORKSPACE_H_

#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "diagnostic.h"
#include "host.h"
#include "job_checks.h"
#include "json_source.h"
#include "reader.h"

namespace kelv::workbench {

class Workspace {
 public:
  // The rule set alone; with the job (the sample when none is named); with
  // the job only when the options name one.
  enum class Files { kRules, kRulesAndJob, kRulesAndNamedJob };

  // Reads the files of `options` that `files` names. `options` must outlive
  // the workspace.
  Workspace(const CommandOptions& options, Files files);
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The files as read; job() is an empty job file unless it was read.
  const RuleSetFile& rules() const { return rules_; }
  const JobFile& job() const { return job_; }

  // True when no file read has an error.
  bool ok() const { return rules_.ok() && job_.ok(); }

  // True when the job was read.
  bool readsJob() const { return readsJob_; }

  // The warnings about the job's values, in job order: none when a file has
  // errors, and none with --strict, which makes them errors of the job file.
  const std::vector<ValueWarning>& warnings() const { return warnings_; }

  // Prints the errors of the files read, the rule set's first (BadInput()),
  // and returns the exit code of bad input.
  int badInput() const;

  // The deliver sets of the job named in `names`, in job order, all of them
  // when `names` is empty; they point into job(). When no deliver set has
  // one of the names, prints that as a bad argument and returns nothing.
  std::optional<std::vector<const DeliverSetEntry*>> select(
      const std::vector<std::string>& names) const;

  // Sets the trace level of the options, starts the host and commits the
  // rule set into it when the files have no errors (a file with an error
  // commits nothing). Returns the host, valid as long as the workspace.
  // Call at most once.
  Host& start();

  // {"rules": {"file", "name", "attributes", "contradictions"}, and with a
  // job {"job": {"file", "deliver_sets"}}}: how every result begins.
  Json header() const;

 private:
  const CommandOptions& options_;
  const bool readsJob_;
  RuleSetFile rules_;
  JobFile job_;
  std::vector<ValueWarning> warnings_;
  std::optional<Host> host_;
};

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_WORKSPACE_H_
