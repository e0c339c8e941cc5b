#!/usr/bin/env python3
"""Checks that every solution the solver prints undoes its cube, as the console reads it back.

usage: solutions_undo.py SOLVER TABLE_DIR INPUT [SOLVER ARGS...]

INPUT holds move sequences without comments. In a fresh directory linking the shared tables,
the solver runs with the given arguments; each printed solution must have as many moves as
its length says, in the unit of the metric (q, or f with --htm). Then every input line
followed by each of its solutions is given to the solver again, in the same metric and its
default mode: each must be the solved cube, whose report is the empty solution alone.
"""
import os
import sys
import tempfile

import console_reports

solver, table_dir, input_path, *args = sys.argv[1:]
unit = "f" if "--htm" in args else "q"
metric = ["--htm"] if "--htm" in args else []
failures = []


def run(solver_args, text, work):
    return console_reports.run(solver, solver_args, text, work, failures)


def reports(text):
    """(line, [solution moves]) for each cube, in order."""
    return [(echo, solutions) for echo, solutions, _ in console_reports.reports(text, unit, failures)]


with open(input_path) as f:
    given = f.read()
with tempfile.TemporaryDirectory() as work:
    for table in ("pruntable", "pruntable-htm"):
        os.symlink(os.path.join(table_dir, table), os.path.join(work, table))
    solved = reports(run(args, given, work))
    undo = [f"{line} {s}" for line, solutions in solved for s in solutions]
    again = reports(run(metric, "\n".join(undo) + "\n", work))

if not undo:
    failures.append("the solver printed no solution")
if [line for line, _ in again] != undo:
    failures.append(f"{len(again)} reports for {len(undo)} lines")
for line, solutions in again:
    if solutions != [""]:
        failures.append(f"{line!r} is not the solved cube: {solutions}")
for f in failures[:20]:
    print("FAIL:", f)
print(f"{len(undo)} solutions of {len(solved)} cubes read back")
sys.exit(1 if failures else 0)
