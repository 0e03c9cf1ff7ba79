// brel_workbench: the rule author's workbench. Rule sets and jobs live in
// JSON files (formats in README.md), the built-in sample printer line and
// sample job when none is given; the subcommands show what the module makes
// of them: names, values, check, resolve, explain, lint, and generate for
// synthetic rule sets and job streams.
//
// The program is a host of the module's shared library like the controller's
// service host (host.h). Exit codes: 0 clean or fully resolved (lint: no
// findings), 1 contradictions left or unresolvable (lint: warnings), 2 bad
// input or a bad argument, 3 an internal failure.

#include <exception>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "generator.h"
#include "iface/ao/active_object.h"

namespace {

using kelv::workbench::CommandOptions;
using kelv::workbench::GenerateCommand;

constexpr int kExitInternal = 3;

void AddRules(CLI::App& command, CommandOptions& options) {
  command
      .add_option("-r,--rules", options.rules,
                  "the rule-set file (default: the built-in sample printer "
                  "line)")
      ->type_name("FILE");
}

void AddJob(CLI::App& command, CommandOptions& options) {
  command
      .add_option("-j,--job", options.job,
                  "the job file (default: the built-in sample job)")
      ->type_name("FILE");
  command
      .add_option("-s,--set", options.sets,
                  "look only at the deliver set of this name (repeatable)")
      ->type_name("NAME");
}

void AddOutput(CLI::App& command, CommandOptions& options) {
  command.add_flag("--json", options.json,
                   "print JSON for scripts instead of tables");
  command
      .add_option("--trace", options.trace,
                  "write the module's traces up to this level (0 to 3) to "
                  "stderr")
      ->check(CLI::Range(0, 3))
      ->type_name("N");
}

int Run(int argc, char** argv) {
  CLI::App app{
      "The rule author's workbench: commits a rule set from a file into the "
      "contradiction handling and shows what it makes of the deliver sets of "
      "a job file.",
      "brel_workbench"};
  app.require_subcommand(1, 1);

  CommandOptions options;
  CLI::App* names = app.add_subcommand(
      "names",
      "list the attributes the catalog knows, once the rule set is "
      "committed");
  AddRules(*names, options);
  AddOutput(*names, options);

  CLI::App* values = app.add_subcommand(
      "values",
      "list the values the catalog allows for the named attributes "
      "(all declared ones when none is named); with --set, those left open "
      "in that deliver set: per attribute, the values that keep it free of the "
      "contradictions over the attribute when set alone, and each value "
      "ruled out with the rules that rule it out");
  AddRules(*values, options);
  CLI::Option* openSet =
      values
          ->add_option("-s,--set", options.set,
                       "show the values left open in the deliver set of this "
                       "name")
          ->type_name("NAME");
  values
      ->add_option("-j,--job", options.job,
                   "the job file of --set (default: the built-in sample job)")
      ->type_name("FILE")
      ->needs(openSet);
  values->add_option("attributes", options.attributes, "attribute names")
      ->type_name("ATTRIBUTE");
  AddOutput(*values, options);

  CLI::App* check = app.add_subcommand(
      "check",
      "list the contradictions of each deliver set: type, label, "
      "description and, per predicate, the value that makes it hold");
  CLI::App* resolve = app.add_subcommand(
      "resolve",
      "resolve each deliver set: every value that changes, from "
      "what to what, and the deliver set checked again after the "
      "change");
  CLI::App* explain = app.add_subcommand(
      "explain",
      "explain each resolution: the contradictions that come back "
      "when one change alone is undone; for an unresolvable set, rules "
      "that the defaults cannot resolve together, none of which can be "
      "left out");
  for (CLI::App* command : {check, resolve, explain}) {
    AddRules(*command, options);
    AddJob(*command, options);
    AddOutput(*command, options);
  }

  CLI::App* lint = app.add_subcommand(
      "lint",
      "find mistakes in a rule set: file errors, rules that never "
      "hold, duplicate and subsumed rules, rules the resolve defaults "
      "cannot resolve, lists of all but some symbols that disabled "
      "symbols escape, attributes no rule tests");
  AddRules(*lint, options);
  AddOutput(*lint, options);

  GenerateCommand generate;
  std::string mix = "mixed";
  CLI::App* gen = app.add_subcommand(
      "generate",
      "write a synthetic rule set over all 39 attributes and a "
      "job stream of clean deliver sets and ones with 1 to 3 "
      "contradictions, the same for the same seed");
  gen->add_option("-n,--contradictions", generate.generator.contradictions,
                  "the number of contradictions")
      ->check(CLI::Range(1, 20000))
      ->capture_default_str();
  gen->add_option("--seed", generate.generator.seed, "the seed")
      ->capture_default_str();
  gen->add_option("--mix", mix, "the kinds of predicates")
      ->check(CLI::IsMember({"symbolic", "numeric-heavy", "mixed"}))
      ->capture_default_str();
  gen->add_option("--deliver-sets", generate.generator.deliverSets,
                  "the number of deliver sets, 64 or more")
      ->check(CLI::Range(64, 100000))
      ->capture_default_str();
  gen->add_option("--rules-out", generate.rulesOut,
                  "the rule-set file to write")
      ->required()
      ->type_name("FILE");
  gen->add_option("--job-out", generate.jobOut, "the job file to write")
      ->required()
      ->type_name("FILE");
  gen->add_flag("--json", generate.json,
                "print JSON for scripts instead of text");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help goes to stdout with 0; a bad argument is said on stderr.
    return app.exit(e) == 0 ? kelv::workbench::kExitClean
                            : kelv::workbench::kExitBadInput;
  }

  if (names->parsed()) {
    return kelv::workbench::RunNames(options);
  }
  if (values->parsed()) {
    return kelv::workbench::RunValues(options);
  }
  if (check->parsed()) {
    return kelv::workbench::RunCheck(options);
  }
  if (resolve->parsed()) {
    return kelv::workbench::RunResolve(options);
  }
  if (explain->parsed()) {
    return kelv::workbench::RunExplain(options);
  }
  if (lint->parsed()) {
    return kelv::workbench::RunLint(options);
  }
  generate.generator.mix = *kelv::workbench::ParseMix(mix);
  return kelv::workbench::RunGenerate(generate);
}

}  // namespace

int main(int argc, char** argv) {
  int status = kExitInternal;
  try {
    status = Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "brel_workbench: internal failure: " << e.what() << "\n";
  }
  // A session's last list job may still hold a server on the module's
  // worker: wait for it, so that no module thread runs once main returns.
  if (!kelv::iface::ao::JoinWorkers()) {
    std::cerr << "brel_workbench: a worker thread did not end\n";
    return kExitInternal;
  }
  return status;
}
