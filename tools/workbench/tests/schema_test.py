#!/usr/bin/python3
"""The JSON Schemas of rule-set and job files against the workbench's reader.

  schema_test.py copies GENERATED COMMITTED
      The schemas the build wrote (GENERATED/) and the copies in the
      repository (COMMITTED/) are the same bytes. With BREL_WORKBENCH_UPDATE=1
      the copies are rewritten from the build first.

  schema_test.py validate --schemas DIR --program BREL_WORKBENCH
                          --cases CASES --scratch DIR
                          [--named FILE...] [--rules FILE...] [--jobs FILE...]
      Files of --named name their schema by "$schema", which must lead to the
      schema of their kind in DIR; --rules and --jobs are rule sets and jobs
      without it. Each validates, and the workbench reads each without error.
      Then each case of CASES (schema_cases.json): a small document the
      schema accepts and the workbench reads, or one that both reject for the
      same reason: the schema with exactly the errors the case lists (where
      and which keyword), the reader with exactly one error, at the same
      place, whose message says what the case says.
"""

import argparse
import importlib.metadata
import copy
import filecmp
import json
import os
import shutil
import subprocess
import sys

import jsonschema

SCHEMA_FILES = {"rule-set": "rule-set.schema.json", "job": "job.schema.json"}

failures = []


def fail(what, detail):
    failures.append(f"{what}: {detail}")


def escape(token):
    return str(token).replace("~", "~0").replace("/", "~1")


def pointer(path):
    return "".join("/" + escape(token) for token in path)


def tokens(at):
    return [t.replace("~1", "/").replace("~0", "~") for t in at.split("/")[1:]]


def parent_of(document, at):
    """The container holding the element at `at`, and the element's key."""
    path = tokens(at)
    node = document
    for token in path[:-1]:
        node = node[int(token)] if isinstance(node, list) else node[token]
    key = path[-1]
    return node, (int(key) if isinstance(node, list) else key)


def build(case, bases):
    document = copy.deepcopy(bases[case["kind"]])
    for at in case.get("remove", []):
        node, key = parent_of(document, at)
        del node[key]
    for at, value in case.get("set", {}).items():
        if at == "":
            document = value
            continue
        node, key = parent_of(document, at)
        node[key] = value
    return document


def schema_errors(validator, document):
    """(place, keyword) of each error, the place of an unknown key being the
    key's own pointer, as an editor marks it."""
    found = []
    for error in validator.iter_errors(document):
        at = pointer(error.absolute_path)
        if error.validator == "additionalProperties":
            known = error.schema.get("properties", {})
            extra = [key for key in error.instance if key not in known]
            if len(extra) == 1:
                at += "/" + escape(extra[0])
        keyword = error.validator if error.validator is not None else "false"
        found.append([at, keyword])
    return sorted(found)


def run(program, scratch, arguments):
    done = subprocess.run([program, *arguments], cwd=scratch,
                          capture_output=True, text=True, check=False)
    return done.returncode, done.stdout, done.stderr


def reader_errors(value):
    """Every diagnostic of severity "error" in the workbench's JSON output."""
    if isinstance(value, dict):
        if value.get("severity") == "error":
            return [value]
        value = list(value.values())
    if isinstance(value, list):
        return [e for item in value for e in reader_errors(item)]
    return []


def read(program, scratch, kind, path):
    """The workbench's exit code and errors for the file at `path`: a rule set
    by lint, a job by check against the built-in printer line."""
    arguments = (["lint", "-r", path] if kind == "rule-set"
                 else ["check", "-j", path]) + ["--json"]
    code, out, err = run(program, scratch, arguments)
    try:
        errors = reader_errors(json.loads(out))
    except json.JSONDecodeError:
        errors = None
    if code not in (0, 1, 2) or errors is None:
        fail(path, f"brel_workbench {' '.join(arguments)}: exit {code}\n"
                   f"{out}{err}")
        return None, []
    return code, errors


def check_file(validators, program, scratch, kind, path, schema_dir):
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    if kind is None:
        named = document.get("$schema") if isinstance(document, dict) else None
        target = (os.path.join(os.path.dirname(path), named)
                  if isinstance(named, str) else None)
        kind = next((k for k, name in SCHEMA_FILES.items()
                     if target is not None and os.path.exists(target)
                     and os.path.samefile(target,
                                          os.path.join(schema_dir, name))),
                    None)
        if kind is None:
            fail(path, f'"$schema" {named!r} leads to neither schema of '
                       f"{schema_dir}")
            return
    for at, keyword in schema_errors(validators[kind], document):
        fail(path, f"the {kind} schema rejects {at or '/'} ({keyword})")
    code, errors = read(program, scratch, kind, os.path.abspath(path))
    if code == 2 or errors:
        fail(path, f"the schema accepts it, the workbench does not: {errors}")


def check_case(case, bases, validators, program, scratch, number):
    name = case["name"]
    kind = case["kind"]
    document = build(case, bases)
    expected = sorted(case.get("schema", []))
    found = schema_errors(validators[kind], document)
    if found != expected:
        fail(name, f"schema errors {found}, expected {expected}")

    path = os.path.join(scratch, f"case{number}.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=1)
    code, errors = read(program, scratch, kind, path)
    if code is None:
        return
    if not expected:
        if code == 2 or errors:
            fail(name, f"the schema accepts it, the workbench does not: "
                       f"{errors}")
        return
    at = case.get("reader_at", expected[0][0])
    message = case["reader"]
    places = [(e.get("pointer"), e.get("message", "")) for e in errors]
    if code != 2 or len(errors) != 1 or errors[0].get("pointer") != at \
            or message not in errors[0].get("message", ""):
        fail(name, f"the workbench exits {code} with errors {places}, "
                   f"expected one at {at or '/'} saying {message!r}")


def outcomes(program, scratch):
    """The outcomes the workbench counts for a job's deliver sets."""
    code, out, err = run(program, scratch, ["resolve", "--json"])
    summary = json.loads(out)["summary"] if code in (0, 1) else {}
    if not summary:
        fail("outcomes", f"brel_workbench resolve --json: exit {code}\n{err}")
    return sorted(key for key in summary if key != "deliver_sets")


def validate(options):
    os.makedirs(options.scratch, exist_ok=True)
    validators = {}
    for kind, name in SCHEMA_FILES.items():
        with open(os.path.join(options.schemas, name), encoding="utf-8") as f:
            schema = json.load(f)
        jsonschema.Draft7Validator.check_schema(schema)
        validators[kind] = jsonschema.Draft7Validator(schema)

    outcome = validators["job"].schema["definitions"]["expect"]["properties"][
        "outcome"]["enum"]
    if sorted(outcome) != outcomes(options.program, options.scratch):
        fail("outcomes", f"the job schema's {sorted(outcome)} are not the "
                         f"workbench's")

    files = ([(None, p) for p in options.named]
             + [("rule-set", p) for p in options.rules]
             + [("job", p) for p in options.jobs])
    for kind, path in files:
        check_file(validators, options.program, options.scratch, kind, path,
                   options.schemas)

    with open(options.cases, encoding="utf-8") as f:
        table = json.load(f)
    for number, case in enumerate(table["cases"]):
        check_case(case, table["bases"], validators, options.program,
                   options.scratch, number)
    print(f"schema_test: {len(files)} files, {len(table['cases'])} cases, "
          f"jsonschema {importlib.metadata.version('jsonschema')}")


def copies(generated, committed):
    names = SCHEMA_FILES.values()
    if os.environ.get("BREL_WORKBENCH_UPDATE") == "1":
        for name in names:
            shutil.copyfile(os.path.join(generated, name),
                            os.path.join(committed, name))
    for name in names:
        if not filecmp.cmp(os.path.join(generated, name),
                           os.path.join(committed, name), shallow=False):
            fail(name, f"{committed} holds another schema than the build "
                       f"writes; BREL_WORKBENCH_UPDATE=1 ctest -R "
                       f"workbench.schema refreshes it")


def main():
    parser = argparse.ArgumentParser()
    modes = parser.add_subparsers(dest="mode", required=True)
    compare = modes.add_parser("copies")
    compare.add_argument("generated")
    compare.add_argument("committed")
    check = modes.add_parser("validate")
    for option in ("--schemas", "--program", "--cases", "--scratch"):
        check.add_argument(option, required=True)
    for option in ("--named", "--rules", "--jobs"):
        check.add_argument(option, nargs="*", default=[])
    options = parser.parse_args()
    if options.mode == "copies":
        copies(options.generated, options.committed)
    else:
        validate(options)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
