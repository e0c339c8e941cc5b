#!/usr/bin/env python3
"""Checks the solver's --json output against its console output on the same input.

usage: json_check.py SOLVER TABLE_DIR INPUT [MODE ARGS...]

In a fresh directory linking the shared table, the solver runs once as a console on one
thread and with --json on one and on four threads. Every line of the JSON runs must parse as
one object with the fields in their order, one per non-empty input line; the objects of the
two thread counts must be equal apart from "seconds"; and each object must say what the
console printed for the same line: the echo, the refusal, the symmetry count, the solutions
in their order and the depth lines. With --htm among the arguments, each object also says
"metric": "half" right after "format", and the console's lengths are counted in face turns;
with --goal GOAL or --to CUBE, the fields "goal" and "to" follow with their values as given,
and the console's echo ends with " (goal GOAL, to CUBE)".
"""
import json
import os
import re
import subprocess
import sys
import tempfile

solver, table_dir, input_path, *mode = sys.argv[1:]
half = "--htm" in mode
target = {k: mode[mode.index("--" + k) + 1] for k in ("goal", "to") if "--" + k in mode}
echo_end = (" (" + ", ".join(f"{k} {v}" for k, v in target.items()) + ")") if target else ""
failures = []


def fail(what):
    failures.append(what)


def run(args, work):
    with open(input_path, "rb") as f:
        p = subprocess.run([solver, *args], stdin=f, capture_output=True, cwd=work)
    if p.returncode != 0:
        fail(f"qtmsolve {' '.join(args)} ended with status {p.returncode}")
    return p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def console_reports(text):
    """The console's report of each solved or refused line, in order."""
    reports = []
    for block in text.split("\nsolving optimal: ")[1:]:
        lines = block.split("\n")
        if not lines[0].endswith(echo_end):
            fail(f"the echo {lines[0]!r} does not end with {echo_end!r}")
        r = {"input": lines[0][:len(lines[0]) - len(echo_end)], "solutions": [], "depths": []}
        for line in lines[1:]:
            if line.startswith("invalid cube: "):
                r["error"] = line[len("invalid cube: "):]
            elif m := re.fullmatch(r"Cube has (no symmetry|(\d+) symmetries)\.", line):
                r["symmetries"] = int(m.group(2) or 1)
            elif m := re.fullmatch(r"(.*) \((\d+)" + ("f" if half else "q") + r"\*\)", line):
                r["solutions"].append({"moves": m.group(1).strip(), "length": int(m.group(2))})
            elif m := re.fullmatch(r"depth +(\d+) completed, +(\d+) nodes, +(\d+) tests", line):
                r["depths"].append({"depth": int(m.group(1)), "nodes": int(m.group(2)),
                                    "tests": int(m.group(3))})
        reports.append(r)
    return reports


def json_objects(text, label):
    objects = []
    for n, line in enumerate(text.split("\n")[:-1], 1):
        try:
            objects.append(json.loads(line, object_pairs_hook=lambda pairs: pairs))
        except ValueError as e:
            fail(f"{label}: line {n} is no JSON object ({e}): {line!r}")
    if text and not text.endswith("\n"):
        fail(f"{label}: the output does not end with a line end")
    return objects


with tempfile.TemporaryDirectory() as work:
    for table in ("pruntable", "pruntable-htm"):
        os.symlink(os.path.join(table_dir, table), os.path.join(work, table))
    console, _ = run([*mode, "-t1"], work)
    out1, err1 = run([*mode, "-t1", "--json"], work)
    out4, _ = run([*mode, "-t4", "--json"], work)

if "initializing memory." not in err1:
    fail("the start-up lines are not on standard error")
expected = console_reports(console)
runs = {"-t1": json_objects(out1, "-t1"), "-t4": json_objects(out4, "-t4")}
head_keys = ["input", "format"] + (["metric"] if half else []) + list(target)
solved_keys = head_keys + ["symmetries", "solutions", "optimal", "depths", "seconds"]
refused_keys = head_keys + ["error"]
for label, objects in runs.items():
    if len(objects) != len(expected):
        fail(f"{label}: {len(objects)} objects for {len(expected)} cubes")
    for want, pairs in zip(expected, objects):
        got = dict(pairs)
        keys = [k for k, _ in pairs]
        where = f"{label}, line {want['input']!r}"
        if keys != (refused_keys if "error" in want else solved_keys):
            fail(f"{where}: fields {keys}")
            continue
        if got["input"] != want["input"]:
            fail(f"{where}: input {got['input']!r}")
        if got["format"] not in ("moves", "singmaster", "facelets"):
            fail(f"{where}: format {got['format']!r}")
        if half and got["metric"] != "half":
            fail(f"{where}: metric {got['metric']!r}")
        for k, v in target.items():
            if got[k] != v:
                fail(f"{where}: {k} {got[k]!r}, given {v!r}")
        if "error" in want:
            if got["error"] != want["error"]:
                fail(f"{where}: error {got['error']!r}, the console says {want['error']!r}")
            continue
        solutions = [dict(s) for s in got["solutions"]]
        depths = [dict(d) for d in got["depths"]]
        for field, value in (("symmetries", got["symmetries"]), ("solutions", solutions),
                             ("depths", depths)):
            if value != want[field]:
                fail(f"{where}: {field} {value}, the console printed {want[field]}")
        if got["optimal"] is not True:
            fail(f"{where}: optimal is {got['optimal']!r}")
        if not isinstance(got["seconds"], (int, float)) or got["seconds"] < 0:
            fail(f"{where}: seconds {got['seconds']!r}")


def without_seconds(objects):
    return [[(k, v) for k, v in pairs if k != "seconds"] for pairs in objects]


if without_seconds(runs["-t1"]) != without_seconds(runs["-t4"]):
    fail("the objects on one and on four threads differ")
if not expected:
    fail("the console solved nothing")
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
