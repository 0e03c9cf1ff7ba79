#!/usr/bin/python3
"""explain accounts for every change of a resolution, on generated rule sets.

  explain_generated.py BREL_WORKBENCH SCRATCH

For generated rule sets of 300 rules and jobs of 100 deliver sets (three
seeds), every change of every resolution must bring back a rule when it
alone is undone: as the set stands, or in the resolver's view, where a set
with a media width or height has both open. A set with neither has no other
view. Changes that only the resolver's view accounts for must occur, or the
test proves nothing.
"""

import json
import os
import subprocess
import sys

program, scratch = sys.argv[1], sys.argv[2]
os.makedirs(scratch, exist_ok=True)
failures = []
in_view = 0

for seed in (1, 2, 3):
    rules = os.path.join(scratch, f"rules-{seed}.json")
    job = os.path.join(scratch, f"job-{seed}.json")
    subprocess.run([program, "generate", "-n", "300", "--seed", str(seed),
                    "--deliver-sets", "100", "--rules-out", rules,
                    "--job-out", job], check=True, stdout=subprocess.DEVNULL)
    run = subprocess.run([program, "explain", "-r", rules, "-j", job, "--json"],
                         stdout=subprocess.PIPE, check=False)
    if run.returncode not in (0, 1):
        failures.append(f"seed {seed}: explain exits {run.returncode}")
        continue
    result = json.loads(run.stdout)
    for entry in result["deliver_sets"]:
        for undo in entry.get("undo", []):
            changes = ", ".join(c["attribute"] for c in undo["changes"])
            if undo["brings_back"]:
                continue
            view = undo.get("brings_back_in_resolver_view")
            if view:
                in_view += 1
            else:
                failures.append(f"seed {seed}, {entry['name']}: undoing "
                                f"{changes} brings back nothing in "
                                f"{'either view' if view == [] else 'its view'}")

print(f"explain_generated: {in_view} changes accounted for in the resolver's "
      "view alone")
if in_view == 0:
    failures.append("no change needed the resolver's view: the jobs no longer "
                    "show what this test is about")
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
