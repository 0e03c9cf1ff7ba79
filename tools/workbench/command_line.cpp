/*
 * Turns the program's arguments into one call of a command function. A table lists each subcommand
 * with its help, a function that declares its options and the function that runs it.
 * RunCommandLine registers the whole table with the parser, lets the parser fill one
 * CommandOptions that all subcommands share, then hands that object to the subcommand that was
 * given. The small Add functions are building blocks that the per-command ones combine, so that an
 * option shared by several commands has one spelling and one help text. The longer help texts are
 * assembled at run time, those of lint from the list of lint checks.
 */
#include "command_line.h"

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "commands.h"
#include "diagnostic.h"
#include "generator.h"
#include "lint_checks.h"
#include "rule_diff.h"

namespace kelv::workbench {
namespace {

using AddOptions = void (*)(CLI::App& command, CommandOptions& options);
using Run = int (*)(const CommandOptions& options);

// One row of the table. The strings are owned because some are put together at run time, as
// LintHelp() and LintDetails() do. Commands() fills the rows by position, so the order of the
// fields is part of the contract: swapping `help` and `details` would still compile.
struct Command {
  std::string name;
  std::string help;     // one line: the program's help and the command's own
  std::string details;  // more for the command's own help; may be empty
  AddOptions options;
  Run run;
};

void AddRules(CLI::App& command, CommandOptions& options) {
  command
      .add_option("-r,--rules", options.rules,
                  "the rule-set file (default: the built-in sample printer "
                  "line)")
      ->type_name("FILE");
}

void AddStrict(CLI::App& command, CommandOptions& options) {
  command.add_flag("--strict", options.strict,
                   "treat the job's values that the rule set does not "
                   "provide for (undeclared attributes and symbols, disabled "
                   "symbols, numbers outside the declared range) as errors");
}

// Binds `options.sets`, the list of names to keep. The values command has an option of the same
// spelling that binds `options.set` instead, so code that runs a command must read the field its
// own option function fills.
void AddJob(CLI::App& command, CommandOptions& options) {
  command
      .add_option("-j,--job", options.job,
                  "the job file (default: the built-in sample job)")
      ->type_name("FILE");
  command
      .add_option("-s,--set", options.sets,
                  "look only at the deliver set of this name (repeatable)")
      ->type_name("NAME");
  AddStrict(command, options);
}

// The range check makes the parser refuse a level such as 4 before a command runs; both ends, 0
// and 3, are accepted.
void AddTrace(CLI::App& command, CommandOptions& options) {
  command
      .add_option("--trace", options.trace,
                  "write the module's traces up to this level (0 to 3) to "
                  "stderr")
      ->check(CLI::Range(0, 3))
      ->type_name("N");
}

void AddOutput(CLI::App& command, CommandOptions& options) {
  command.add_flag("--json", options.json,
                   "print JSON for scripts instead of tables");
  AddTrace(command, options);
}

void AddRulesOptions(CLI::App& command, CommandOptions& options) {
  AddRules(command, options);
  AddOutput(command, options);
}

// Declares its own -j instead of calling AddJob: lint offers no --set, and here the job is an
// extra input with no built-in sample promised in its help.
void AddLintOptions(CLI::App& command, CommandOptions& options) {
  AddRules(command, options);
  command
      .add_option("-j,--job", options.job,
                  "a job file to check against the rule set as well")
      ->type_name("FILE");
  AddStrict(command, options);
  AddOutput(command, options);
}

void AddDeliverSetOptions(CLI::App& command, CommandOptions& options) {
  AddRules(command, options);
  AddJob(command, options);
  AddOutput(command, options);
}

// Takes everything check, resolve and explain take and adds two ways of writing results, so an
// option added to AddDeliverSetOptions reaches this command too.
void AddTestOptions(CLI::App& command, CommandOptions& options) {
  AddDeliverSetOptions(command, options);
  command
      .add_option("--junit", options.junit,
                  "also write the results as a JUnit XML report, the format "
                  "CI servers read")
      ->type_name("FILE");
  command.add_flag("--update", options.update,
                   "write what came as the expectations of the deliver sets "
                   "into the job file (-j), keeping its key order and layout");
}

// Unlike AddJob, --set names the one deliver set to look into. It is declared before -j because -j
// refers to it.
void AddValuesOptions(CLI::App& command, CommandOptions& options) {
  AddRules(command, options);
  CLI::Option* set =
      command
          .add_option("-s,--set", options.set,
                      "show the values left open in the deliver set of this "
                      "name")
          ->type_name("NAME");
  // A job file has a meaning here only together with --set, so `needs` makes the parser refuse -j
  // alone instead of letting the file be ignored.
  command
      .add_option("-j,--job", options.job,
                  "the job file of --set (default: the built-in sample job)")
      ->type_name("FILE")
      ->needs(set);
  AddStrict(command, options);
  // No dashes in the name makes this a positional argument: words that belong to no option are
  // taken as attribute names. It is not required, since no name means all declared attributes.
  command.add_option("attributes", options.attributes, "attribute names")
      ->type_name("ATTRIBUTE");
  AddOutput(command, options);
}

// Both files are positional, and the parser fills positionals in the order they are added here.
// Swapping the two calls would swap the old and the new rule set, and with them what counts as
// added and removed. There is no -r, since the two files take its place.
void AddDiffOptions(CLI::App& command, CommandOptions& options) {
  command
      .add_option("OLD_RULES", options.diff.oldRules,
                  "the rule-set file before the edit")
      ->required()
      ->type_name("FILE");
  command
      .add_option("NEW_RULES", options.diff.newRules,
                  "the rule-set file after the edit")
      ->required()
      ->type_name("FILE");
  AddJob(command, options);
  AddOutput(command, options);
}

// Adds only --trace rather than AddOutput: the result is the HTML page, so --json has nothing to
// select.
void AddReportOptions(CLI::App& command, CommandOptions& options) {
  AddRules(command, options);
  AddJob(command, options);
  command.add_option("--html", options.html, "the page to write")
      ->required()
      ->type_name("FILE");
  AddTrace(command, options);
}

void AddGenerateOptions(CLI::App& command, CommandOptions& options) {
  CommandOptions::Generate& generate = options.generate;
  // `capture_default_str` records the value the bound field holds at this moment as the default
  // shown in the help. The defaults therefore live in CommandOptions, and a field changed after
  // this call would no longer match its help.
  command
      .add_option("-n,--contradictions", generate.generator.contradictions,
                  "the number of contradictions")
      ->check(CLI::Range(1, 20000))
      ->capture_default_str();
  command.add_option("--seed", generate.generator.seed, "the seed")
      ->capture_default_str();
  std::vector<std::string> mixes;
  // The accepted words come from MixName, so the check and the help use the same spelling. The
  // list itself is kept by hand: a new Mix has to be added here, or the parser refuses its name.
  // IsMember keeps its own copy, so the local vector may go out of scope.
  for (const Mix mix : {Mix::kSymbolic, Mix::kNumericHeavy, Mix::kMixed}) {
    mixes.emplace_back(MixName(mix));
  }
  command.add_option("--mix", generate.mix, "the kinds of predicates")
      ->check(CLI::IsMember(mixes))
      ->capture_default_str();
  command
      .add_option("--deliver-sets", generate.generator.deliverSets,
                  "the number of deliver sets, 64 or more")
      ->check(CLI::Range(64, 100000))
      ->capture_default_str();
  command
      .add_option("--rules-out", generate.rulesOut,
                  "the rule-set file to write")
      ->required()
      ->type_name("FILE");
  command.add_option("--job-out", generate.jobOut, "the job file to write")
      ->required()
      ->type_name("FILE");
  command.add_flag("--json", options.json,
                   "print JSON for scripts instead of text");
}

// `text` in lines of at most `width` columns (but for longer words), each
// after the first indented by `indent` spaces.
std::string Wrapped(std::string_view text, std::size_t indent,
                    std::size_t width) {
  std::string out;
  // The first line also starts at `indent`, without the spaces being written: the caller has
  // already printed that many columns in front of the text.
  std::size_t column = indent;
  bool first = true;
  while (!text.empty()) {
    // Without a further space `find` gives npos, and `min` turns that into the rest of the text.
    // The same guard below keeps the removal of word and space within the text after the last
    // word.
    const std::size_t end = std::min(text.find(' '), text.size());
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    // The 1 is the space before the word. With indent 2 and width 7, "aa bb cc" goes to column 4
    // after "aa"; "bb" needs 4 + 1 + 2 = 7 and still fits; "cc" would need 10 and starts a new
    // line. The first word is never moved down, however long it is.
    if (!first && column + 1 + word.size() > width) {
      out += '\n';
      out += std::string(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    first = false;
  }
  return out;
}

// The summaries of the findings about `subject`, as a list in a sentence.
std::string Summaries(LintSubject subject) {
  std::string list;
  for (const LintCheckInfo& check : LintChecks()) {
    if (check.subject == subject) {
      list += list.empty() ? "" : ", ";
      list += check.summary;
    }
  }
  return list;
}

// The summaries are read from LintChecks(), so a new check appears in this help without an edit
// here.
std::string LintHelp() {
  return "find mistakes in a rule set: the file's errors, and warnings about " +
         Summaries(LintSubject::kRuleSet) +
         "; with --job, the job's errors and its values the rule set does not "
         "provide for: " +
         Summaries(LintSubject::kJob);
}

// Lint's findings by name, with what each means.
std::string LintDetails() {
  // The longest name over both subjects, so that the meanings line up across the two sections.
  std::size_t width = 0;
  for (const LintCheckInfo& check : LintChecks()) {
    width = std::max(width, check.name.size());
  }
  std::string text = "Warnings, named in brackets after the message:\n";
  for (const LintSubject subject : {LintSubject::kRuleSet, LintSubject::kJob}) {
    if (subject == LintSubject::kJob) {
      text +=
          "With --job, and in every command that reads a job (--strict "
          "makes them errors):\n";
    }
    for (const LintCheckInfo& check : LintChecks()) {
      if (check.subject != subject) {
        continue;
      }
      std::string line = "  " + std::string(check.name);
      // Pads so that each meaning starts at column width + 4. With a longest name of 10, a name of
      // 4 gives 2 + 4 + 8 = 14, and the longest gives 2 + 10 + 2 = 14. As `width` is the maximum,
      // the unsigned subtraction cannot wrap around.
      line += std::string(width + 2 - check.name.size(), ' ');
      // `line.size()` is passed as the indent, so continuation lines stand under the start of the
      // meaning and the 80 columns include the name.
      text += line + Wrapped(check.meaning, line.size(), 80) + "\n";
    }
  }
  return text;
}

// How diff matches and what it counts, for the command's own help.
std::string DiffDetails() {
  // The text is one paragraph without line breaks of its own: Wrapped splits at spaces only and
  // would not start its column count again at a newline. The final newline is therefore added
  // outside the call.
  return Wrapped(
             "Rules are matched by label: a label on one side only is an "
             "added or a removed rule, the same label with other predicates, "
             "type or description a changed one (several rules of one label "
             "pair in file order). Predicates are compared by the values they "
             "allow. Each deliver set is resolved under each rule set, one "
             "after the other, and shown when its outcome, its contradictions, "
             "its changes, the contradictions left after them or the "
             "module's fatal reports differ. Exit code 0 when neither the "
             "declarations, the rules nor any deliver set differ, 1 "
             "otherwise, 2 when a file has an error.",
             0, 80) +
         "\n";
}

// What --set shows, for the command's own help.
std::string ValuesDetails() {
  return Wrapped(
             "With --set, each value of an attribute is set in turn in place "
             "of the deliver set's present one (a queried attribute's open "
             "value too), everything else unchanged, and the session is asked "
             "for the set's contradictions. A value is ruled out by those "
             "that test the attribute; one that holds whatever the value is "
             "listed once, as a standing contradiction. Disabled symbols are "
             "not offered and not tried; a numeric range is shown in pieces "
             "cut at the rules' bounds.",
             0, 80) +
         "\n";
}

// The order of the rows is the order in which the subcommands are registered and in which
// UnknownSubcommand lists them. A new command needs only a row here, with its two functions.
std::vector<Command> Commands() {
  return {
      {"names",
       "list the attributes the catalog knows, once the rule set is "
       "committed",
       "", &AddRulesOptions, &RunNames},
      {"values",
       "list the values the catalog allows for the named attributes "
       "(all declared ones when none is named); with --set, those left open "
       "in that deliver set: per attribute, the values that keep it free of "
       "the contradictions over the attribute when set alone, and each value "
       "ruled out with the rules that rule it out",
       ValuesDetails(), &AddValuesOptions, &RunValues},
      {"check",
       "list the contradictions of each deliver set: type, label, "
       "description and, per predicate, the value that makes it hold",
       "", &AddDeliverSetOptions, &RunCheck},
      {"resolve",
       "resolve each deliver set: every value that changes, from "
       "what to what, and the deliver set checked again after the "
       "change",
       "", &AddDeliverSetOptions, &RunResolve},
      {"explain",
       "explain each resolution: the contradictions that come back "
       "when one change alone is undone; for an unresolvable set, rules "
       "that the defaults cannot resolve together, none of which can be "
       "left out",
       "", &AddDeliverSetOptions, &RunExplain},
      {"diff",
       "what an edit of a rule set changes: the declarations and the rules "
       "added, removed or changed (by label), and every deliver set of the "
       "job whose outcome differs",
       DiffDetails(), &AddDiffOptions, &RunDiff},
      {"lint", LintHelp(), LintDetails(), &AddLintOptions, &RunLint},
      {"test",
       "hold each deliver set that has an \"expect\" against what came of "
       "it: the outcome, the contradictions' labels, the values the "
       "resolution writes; print what was expected and what came for each "
       "that fails",
       "Exit code 0 when every expectation holds (or --update wrote them), 1 "
       "when one fails, 2 for bad input.\n",
       &AddTestOptions, &RunTest},
      {"report",
       "write one self-contained HTML page about the rule set and the job: "
       "the rules by the attributes they test, each deliver set with its "
       "contradictions, resolution and explanation, the lint findings and "
       "the results of the job's expectations",
       Wrapped("The page makes no request: its style and script are "
               "inline, and its Content-Security-Policy admits those two "
               "alone. Exit code 1 when a deliver set is left with "
               "contradictions or unresolvable, lint has findings or an "
               "expectation fails; the page is written all the same.",
               0, 80) +
           "\n",
       &AddReportOptions, &RunReport},
      {"generate",
       "write a synthetic rule set over all 39 attributes and a "
       "job stream of clean deliver sets and ones with 1 to 3 "
       "contradictions, the same for the same seed",
       "", &AddGenerateOptions, &RunGenerate},
  };
}

// A first argument that is no option and no subcommand.
int UnknownSubcommand(const std::string& given,
                      const std::vector<Command>& commands) {
  std::string names;
  for (const Command& command : commands) {
    names += (names.empty() ? "" : ", ") + command.name;
  }
  // Goes to stderr, so that a script reading the output from stdout does not take the message for
  // a result.
  std::cerr << "brel_workbench: \"" << Printable(given)
            << "\" is not a subcommand; the subcommands are " << names
            << "\nRun with --help for more information.\n";
  return kExitBadInput;
}

}  // namespace

// Registration has to be complete before the parse, and the parse before the dispatch, as the
// commands read only what the parser wrote into `options`.
int RunCommandLine(int argc, char** argv) {
  CLI::App app{
      "The rule author's workbench: commits a rule set from a file into the "
      "contradiction handling and shows what it makes of the deliver sets of "
      "a job file.",
      "brel_workbench"};
  app.require_subcommand(1, 1);

  const std::vector<Command> commands = Commands();
  // The parser keeps references to these fields and writes through them during the parse, so the
  // object has to outlive it. All subcommands can share it because exactly one is accepted per
  // call.
  CommandOptions options;
  // Parallel to `commands`: parsers[i] belongs to commands[i], which the dispatch below relies on.
  // The pointers are owned by `app`.
  std::vector<CLI::App*> parsers;
  for (const Command& command : commands) {
    CLI::App* parser = app.add_subcommand(command.name, command.help);
    command.options(*parser, options);
    if (!command.details.empty()) {
      parser->footer(command.details);
    }
    parsers.push_back(parser);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A mistyped command such as "chekc" matches no subcommand and is left among the remaining
    // arguments, which allows a message that lists the valid names. Once a subcommand was
    // recognised, or when the first leftover starts with a dash, the parser's own message is used.
    const std::vector<std::string> rest = app.remaining();
    if (app.get_subcommands().empty() && !rest.empty() &&
        !rest.front().starts_with('-')) {
      return UnknownSubcommand(rest.front(), commands);
    }
    // Help goes to stdout with 0; a bad argument is said on stderr.
    return app.exit(e) == 0 ? kExitClean : kExitBadInput;
  }
  // At most one parser can have been used, so the first match is the command to run, and its
  // return value becomes the result.
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (parsers[i]->parsed()) {
      return commands[i].run(options);
    }
  }
  return kExitInternal;  // require_subcommand(1, 1) leaves none unparsed
}

}  // namespace kelv::workbench
