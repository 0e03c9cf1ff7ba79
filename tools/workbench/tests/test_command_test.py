#!/usr/bin/python3
"""`brel_workbench test` as CI servers and rule authors use it.

  test_command_test.py --program BREL_WORKBENCH --scratch DIR

Run in tools/workbench/tests. The JUnit report is read with an XML parser:
its counts, a testcase per deliver set with an expectation, a failure
naming the failing parts for each set that fails, and a hostile label and
set name that stay text. `--update` on copies of two fixtures, one without
expectations and one whose expectations fail in place: `test` then passes,
each deliver set keeps its keys in their order (a new "expect" comes last),
every byte of the file is kept, new ones only inserted as the new member, the
file keeps its permissions, and a second update changes nothing.
"""

import argparse
import difflib
import json
import os
import shutil
import stat
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

failures = []


def fail(what, detail):
    failures.append(f"{what}: {detail}")


def run(program, *arguments):
    done = subprocess.run([program, *arguments], capture_output=True,
                          text=True, check=False)
    return done.returncode, done.stdout, done.stderr


def test_json(program, rules, job):
    code, out, err = run(program, "test", "-r", rules, "-j", job, "--json")
    try:
        return code, json.loads(out)
    except json.JSONDecodeError:
        fail(job, f"test --json: exit {code}\n{out}{err}")
        return code, None


def junit(program, scratch, rules, job, name):
    """The parsed report of `test` on `job`, and the JSON results."""
    report = os.path.join(scratch, name)
    code, out, err = run(program, "test", "-r", rules, "-j", job,
                         "--junit", report)
    if code != 1:
        fail(job, f"test --junit: exit {code}, expected 1\n{out}{err}")
    with open(report, "rb") as f:
        raw = f.read()
    bad = [b for b in raw if b < 0x20 and b not in (0x0a,)]
    if bad:
        fail(report, f"control bytes {bad} in the report")
    try:
        root = ElementTree.fromstring(raw)
    except ElementTree.ParseError as e:
        fail(report, f"no well-formed XML: {e}")
        return None, None
    return root, test_json(program, rules, job)[1]


def visible(text):
    """`text` with its control characters written as \\xNN."""
    return "".join(f"\\x{ord(c):02x}" if ord(c) < 0x20 or ord(c) == 0x7f
                   else c for c in text)


def check_report(root, results, what):
    """The report says what the JSON results say."""
    if root.tag != "testsuite":
        fail(what, f"the root is <{root.tag}>, not <testsuite>")
        return
    cases = root.findall("testcase")
    entries = results["deliver_sets"]
    failing = [e for e in entries if not e["passed"]]
    counts = {k: root.get(k) for k in ("tests", "failures", "errors")}
    if counts != {"tests": str(len(entries)), "failures": str(len(failing)),
                  "errors": "0"}:
        fail(what, f"testsuite counts {counts}")
    if [c.get("name") for c in cases] != [visible(e["name"]) for e in entries]:
        fail(what, f"testcases {[c.get('name') for c in cases]}")
    if any(c.get("classname") != results["job"]["file"] for c in cases):
        fail(what, "a testcase's classname is not the job file")
    for case, entry in zip(cases, entries):
        found = case.findall("failure")
        if entry["passed"]:
            if found or len(case) != 0:
                fail(what, f"{entry['name']} passed but its testcase holds "
                           f"{[e.tag for e in case]}")
            continue
        if len(found) != 1 or len(case) != 1:
            fail(what, f"{entry['name']}: {len(found)} failure elements")
            continue
        message = found[0].get("message")
        if message != found[0].text.replace("\n", "; "):
            fail(what, f"{entry['name']}: message and text differ")
        failed = {p["part"] for p in entry["parts"] if not p["passed"]}
        said = {("values" if line.startswith("value of ") else
                 line.split(":")[0]) for line in found[0].text.split("\n")}
        if said != failed:
            fail(what, f"{entry['name']}: the failure says {sorted(said)}, "
                       f"the failing parts are {sorted(failed)}")


def check_junit(program, scratch):
    root, results = junit(program, scratch, "basic/rules.json",
                          "expect/job.json", "job.xml")
    if root is not None and results is not None:
        check_report(root, results, "expect/job.json")
        names = [e["name"] for e in results["deliver_sets"]
                 if not e["passed"]]
        if names != ["wrong-outcome", "wrong-labels", "wrong-values"]:
            fail("expect/job.json", f"failing sets {names}")

    root, results = junit(program, scratch, "escape/rules.json",
                          "expect/hostile.json", "hostile.xml")
    if root is None or results is None:
        return
    check_report(root, results, "expect/hostile.json")
    tags = [e.tag for e in root.iter()]
    if tags != ["testsuite", "properties", "property", "property",
                "testcase", "failure"]:
        fail("expect/hostile.json", f"elements {tags}: text became markup")
    case = root.find("testcase")
    if case is None or case.get("name") != "set</testcase>\\x07":
        fail("expect/hostile.json", "the set's name is not kept as text, "
                                    "its bell written as \\x07")
    failure = root.find("testcase/failure")
    label = "</failure><!-- &amp; '\" \\x01 \\ufffe"
    if failure is None or label not in failure.get("message") \
            or label not in failure.text or "red\\x1b[31m" not in failure.text:
        fail("expect/hostile.json", f"the labels are not kept as text: "
             f"{None if failure is None else failure.text!r}")


def key_orders(document):
    return [[key for key, _ in pairs] for pairs in document]


def read_pairs(path):
    """Each deliver set's members as (key, value) pairs, in file order."""
    with open(path, encoding="utf-8") as f:
        root = json.load(f, object_pairs_hook=lambda pairs: pairs)
    return dict(root)["deliver_sets"]


def check_kept(before, after, what):
    """`after` is `before` with text inserted, each piece holding a new
    member "expect"; no byte of `before` is changed or removed."""
    matcher = difflib.SequenceMatcher(a=before, b=after, autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag != "equal" and (tag != "insert"
                               or '"expect": ' not in after[j1:j2]):
            fail(what, f"{before[i1:i2]!r} became {after[j1:j2]!r}")


def check_update(program, scratch, rules, fixture, name):
    path = os.path.join(scratch, name)
    shutil.copyfile(fixture, path)
    os.chmod(path, 0o640)
    with open(fixture, encoding="utf-8") as f:
        before = f.read()
    code, out, err = run(program, "test", "-r", rules, "-j", path, "--update")
    if code != 0:
        fail(name, f"test --update: exit {code}\n{out}{err}")
        return
    with open(path, encoding="utf-8") as f:
        after = f.read()
    code, results = test_json(program, rules, path)
    if code != 0 or results is None or results["summary"]["failed"] != 0 \
            or results["summary"]["without_expectation"] != 0:
        fail(name, f"test after --update: exit {code}, "
                   f"{results and results['summary']}")
    old = read_pairs(fixture)
    new = read_pairs(path)
    for was, now in zip(key_orders(old), key_orders(new)):
        if now != (was if "expect" in was else was + ["expect"]):
            fail(name, f"keys {was} became {now}")
    stripped = [[p for p in pairs if p[0] != "expect"] for pairs in new]
    if stripped != [[p for p in pairs if p[0] != "expect"] for pairs in old]:
        fail(name, "a member other than \"expect\" changed")
    if not any("expect" in keys for keys in key_orders(old)):
        check_kept(before, after, name)
    if stat.S_IMODE(os.stat(path).st_mode) != 0o640:
        fail(name, f"mode {oct(os.stat(path).st_mode)} after --update")
    run(program, "test", "-r", rules, "-j", path, "--update")
    with open(path, encoding="utf-8") as f:
        if f.read() != after:
            fail(name, "a second --update changed the file")
    leftovers = [f for f in os.listdir(scratch) if f.startswith(".")]
    if leftovers:
        fail(name, f"temporary files left: {leftovers}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--scratch", required=True)
    options = parser.parse_args()
    shutil.rmtree(options.scratch, ignore_errors=True)
    os.makedirs(options.scratch)
    check_junit(options.program, options.scratch)
    check_update(options.program, options.scratch, "basic/rules.json",
                 "basic/job.json", "without.json")
    check_update(options.program, options.scratch, "basic/rules.json",
                 "expect/job.json", "failing.json")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
