// The workbench's command line: one table of subcommands (name, help,
// options, run), from which both the parser and the help are made. Adding a
// subcommand is an entry there and its run function (commands.h).
//
// Thread safety: run one command line at a time, as the commands.

#ifndef TOOLS_WORKBENCH_COMMAND_LINE_H_
#define TOOLS_WORKBENCH_COMMAND_LINE_H_

namespace kelv::workbench {

// Parses `argv` (`argc` entries, the program's name first) and runs the
// subcommand it names. Returns the program's exit code: that of the
// command, 0 for help, kExitBadInput for a bad argument or an unknown
// subcommand (said on stderr). Exceptions of the command pass through.
int RunCommandLine(int argc, char** argv);

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_COMMAND_LINE_H_
