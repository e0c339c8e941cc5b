#!/usr/bin/env python3
"""Checks the solver's solutions to a goal or a position against the solver itself.

usage: goal_check.py SOLVER TABLE_DIR INPUT [ARGS...]

INPUT holds move sequences. In a fresh directory linking the shared tables, the solver runs
with ARGS, which may hold --goal GOAL and --to CUBE, and:
- every printed solution, appended to its line, is given to the solver again with the same
  goal and position in its default mode: each must be at the target, whose report is the
  empty solution alone;
- with --to CUBE for a move sequence CUBE, the output equals, but for the echo lines, that of
  the solver without --to on each line put after the inverse of CUBE's moves: the cube whose
  solutions bring the line's cube to CUBE;
- with --goal GOAL for a pattern that gives every sticker, the output equals, but for the echo
  lines, that of --to GOAL in its place, and for the solved cube's pattern that of the solver
  with neither.
"""
import os
import re
import sys
import tempfile

import console_reports

solver, table_dir, input_path, *args = sys.argv[1:]
unit = "f" if "--htm" in args else "q"
failures = []


def option(name):
    return args[args.index(name) + 1] if name in args else None


def without(name, given):
    if name not in given:
        return list(given)
    i = given.index(name)
    return given[:i] + given[i + 2:]


def run(solver_args, text, work):
    return console_reports.run(solver, solver_args, text, work, failures)


def reports(text):
    return console_reports.reports(text, unit, failures)


def inverse(moves):
    turns = re.findall(r"([URFDLB])(2|'|)", moves)
    return " ".join(f + {"": "'", "'": "", "2": "2"}[s] for f, s in reversed(turns))


def same_but_echo(a, b, what):
    if [r[2] for r in a] != [r[2] for r in b]:
        failures.append(f"the output differs from that of {what}")


with open(input_path) as f:
    lines = [line for line in f.read().split("\n") if line]
mode = [a for a in args if not re.fullmatch(r"\+\d?|-s.*", a)]
goal, to = option("--goal"), option("--to")
with tempfile.TemporaryDirectory() as work:
    for table in ("pruntable", "pruntable-htm"):
        os.symlink(os.path.join(table_dir, table), os.path.join(work, table))
    got = reports(run(args, "\n".join(lines) + "\n", work))
    undo = [f"{line} {s}" for line, (_, solutions, _) in zip(lines, got) for s in solutions]
    for echo, solutions, _ in reports(run(mode, "\n".join(undo) + "\n", work)):
        if solutions != [""]:
            failures.append(f"{echo!r} is not at the target: {solutions}")
    if to and re.fullmatch(r"[URFDLB2' ]*", to):
        moved = [f"{inverse(to)} {line}" for line in lines]
        same_but_echo(got, reports(run(without("--to", args), "\n".join(moved) + "\n", work)),
                      "the solver without --to after the inverse of " + to)
    if goal and re.fullmatch(r"[URFDLB]{54}", goal):
        same_but_echo(got, reports(run(without("--goal", args) + ["--to", goal],
                                       "\n".join(lines) + "\n", work)), "--to " + goal)
        if goal == "".join(c * 9 for c in "URFDLB"):
            same_but_echo(got, reports(run(without("--goal", args), "\n".join(lines) + "\n",
                                           work)), "the plain solver")

if len(got) != len(lines):
    failures.append(f"{len(got)} reports for {len(lines)} lines")
if not undo:
    failures.append("the solver printed no solution")
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
