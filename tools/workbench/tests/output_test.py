#!/usr/bin/python3
"""Output that cannot be written is an error, never a success.

  output_test.py BREL_WORKBENCH FIXTURES

Runs each command with its stdout on a full disk (/dev/full) and on a pipe
whose reader has gone, and expects exit code 2 with the system's reason on
stderr; `generate` writing its files to /dev/full likewise.
"""

import os
import subprocess
import sys

program, fixtures = sys.argv[1], sys.argv[2]

COMMANDS = [
    ["names"],
    ["values"],
    ["check"],
    ["resolve", "--json"],
    ["explain"],
    ["lint"],
    ["--help"],
    ["check", "--help"],
    ["check", "-r", "errors/syntax.json", "--json"],  # bad input as JSON
]

failures = []


def run(arguments, stdout, reason):
    result = subprocess.run([program] + arguments, stdout=stdout,
                            stderr=subprocess.PIPE, cwd=fixtures)
    stderr = result.stderr.decode("utf-8", "replace")
    if result.returncode != 2 or reason not in stderr:
        failures.append(f"{' '.join(arguments)}: exit code {result.returncode}"
                        f", expected 2 with \"{reason}\"; stderr:\n{stderr}")


for arguments in COMMANDS:
    with open("/dev/full", "wb") as full:
        run(arguments, full, "cannot write the output: No space left on device")
    reader, writer = os.pipe()
    os.close(reader)
    try:
        run(arguments, writer, "cannot write the output: Broken pipe")
    finally:
        os.close(writer)

scratch = os.path.join(os.environ.get("TMPDIR", "/tmp"),
                       f"output_test_{os.getpid()}.json")
for rules, job in [("/dev/full", scratch), (scratch, "/dev/full")]:
    run(["generate", "--rules-out", rules, "--job-out", job],
        subprocess.DEVNULL, "cannot write /dev/full: No space left on device")
if os.path.exists(scratch):
    os.remove(scratch)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
