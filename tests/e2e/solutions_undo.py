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
import re
import subprocess
import sys
import tempfile

solver, table_dir, input_path, *args = sys.argv[1:]
unit = "f" if "--htm" in args else "q"
metric = ["--htm"] if "--htm" in args else []
failures = []


def run(solver_args, text, work):
    p = subprocess.run([solver, *solver_args], input=text.encode(), capture_output=True,
                       cwd=work)
    if p.returncode != 0:
        failures.append(f"qtmsolve {' '.join(solver_args)} ended with status {p.returncode}")
    return p.stdout.decode("utf-8", "replace")


def reports(text):
    """(line, [solution moves]) for each cube, in order."""
    r = []
    for block in text.split("\nsolving optimal: ")[1:]:
        lines = block.split("\n")
        solutions = []
        for line in lines[1:]:
            if m := re.fullmatch(r"(.*?) *\((\d+)([a-z])\*\)", line):
                moves = m.group(1).split()
                if m.group(3) != unit or int(m.group(2)) != len(moves):
                    failures.append(f"{lines[0]!r}: the solution line {line!r}")
                solutions.append(" ".join(moves))
        r.append((lines[0], solutions))
    return r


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
