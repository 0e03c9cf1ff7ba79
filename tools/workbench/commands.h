// The workbench's subcommands. Each reads its files, validates them whole
// before the module sees anything, runs as a host of the module (host.h) and
// prints a table, or JSON with `json`. Each returns the program's exit code.
// The command line (command_line.h) fills the options and picks the command.
//
// Thread safety: run one command at a time (they install the log sink and
// set the trace level of the process).

#ifndef TOOLS_WORKBENCH_COMMANDS_H_
#define TOOLS_WORKBENCH_COMMANDS_H_

#include <string>
#include <vector>

#include "generator.h"

namespace kelv::workbench {

// Exit codes.
inline constexpr int kExitClean = 0;           // clean or fully resolved
inline constexpr int kExitContradictions = 1;  // left, unresolvable, findings
inline constexpr int kExitBadInput = 2;        // bad file or argument
inline constexpr int kExitInternal = 3;        // the workbench's own fault

// What the command line gives the commands; each reads the members its
// options fill.
struct CommandOptions {
  std::string rules;                    // rule-set file; empty: the sample
  std::string job;                      // job file; empty: the sample
  std::vector<std::string> sets;        // deliver sets to look at; empty: all
  std::vector<std::string> attributes;  // values: those to ask for
  std::string html;                     // report: the page to write
  std::string set;  // values: the deliver set whose open values to show
  bool json = false;
  bool strict = false;  // the job's values the rules lack are errors
  int trace = 0;        // 0 to 3
  std::string junit;    // test: the JUnit report to write; empty: none
  bool update = false;  // test: write the outcomes as expectations

  struct Diff {
    std::string oldRules;  // the rule-set file before the edit
    std::string newRules;  // and after it
  } diff;

  struct Generate {
    GeneratorOptions generator;
    std::string mix = "mixed";  // a name ParseMix() takes
    std::string rulesOut;
    std::string jobOut;
  } generate;
};

int RunNames(const CommandOptions& options);
// Without `set`: the values the catalog allows. With it: the values left
// open in that deliver set of the job (exit 0, or 2 on bad input).
int RunValues(const CommandOptions& options);
int RunCheck(const CommandOptions& options);
int RunResolve(const CommandOptions& options);
int RunExplain(const CommandOptions& options);
int RunLint(const CommandOptions& options);
int RunTest(const CommandOptions& options);  // test_command.h
// Writes the page (html_report.h) of the rule set and the job to
// `options.html`.
int RunReport(const CommandOptions& options);
int RunGenerate(const CommandOptions& options);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_COMMANDS_H_
