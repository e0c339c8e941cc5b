"""What the end-to-end scripts read from the solver's console: a run of the solver in a
working directory, and the report of each line it solved."""
import re
import subprocess


def run(solver, solver_args, text, work, failures):
    """The standard output of the solver with these arguments on the text; a failing exit
    status is added to failures."""
    p = subprocess.run([solver, *solver_args], input=text.encode(), capture_output=True,
                       cwd=work)
    if p.returncode != 0:
        failures.append(f"qtmsolve {' '.join(solver_args)} ended with status {p.returncode}")
    return p.stdout.decode("utf-8", "replace")


def reports(text, unit, failures):
    """(echo, [solution moves], the lines after the echo) for each cube, in order; a solution
    line whose length is not its number of moves in the unit (q or f) is added to failures."""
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
        r.append((lines[0], solutions, lines[1:]))
    return r
