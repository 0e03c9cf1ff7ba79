// brel_workbench: the rule author's workbench. Rule sets and jobs live in
// JSON files (formats in README.md), the built-in sample printer line and
// sample job when none is given; the subcommands (command_line.h) show what
// the module makes of them.
//
// The program is a host of the module's shared library like the controller's
// service host (host.h). Exit codes: 0 clean or fully resolved (lint: no
// findings), 1 contradictions left or unresolvable (lint: warnings), 2 bad
// input, a bad argument or output that cannot be written, 3 an internal
// failure.

#include <csignal>
#include <exception>
#include <iostream>

#include "command_line.h"
#include "commands.h"
#include "iface/ao/active_object.h"
#include "output.h"

int main(int argc, char** argv) {
  // A closed pipe is a failed write with a reason (EPIPE), not a silent end.
  std::signal(SIGPIPE, SIG_IGN);
  int status = kelv::workbench::kExitInternal;
  try {
    status = kelv::workbench::RunCommandLine(argc, argv);
    kelv::workbench::FlushOutput();  // what the command line printed itself
  } catch (const kelv::workbench::OutputError& e) {
    std::cerr << "brel_workbench: " << e.what() << "\n";
    status = kelv::workbench::kExitBadInput;
  } catch (const std::exception& e) {
    std::cerr << "brel_workbench: internal failure: " << e.what() << "\n";
  }
  // A session's last list job may still hold a server on the module's
  // worker: wait for it, so that no module thread runs once main returns.
  if (!kelv::iface::ao::JoinWorkers()) {
    std::cerr << "brel_workbench: a worker thread did not end\n";
    return kelv::workbench::kExitInternal;
  }
  return status;
}
