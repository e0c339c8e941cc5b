#!/usr/bin/python3
"""The Python module's cost per line against qtmsolve --json's, on short scrambles, and the
search time of one random position through both.

usage: bench/module_overhead.py SOLVER TABLE_DIR [COUNT [SEED [RANDOM_THREADS]]]

Makes COUNT scrambles of 6 to 8 random quarter turns (Python's random.Random(SEED)) and, with
the tables loaded and one line answered first in each:
- feeds them all to one `SOLVER --json -t1` process and reads its objects (as the batch driver
  does, a line in the pipe while the solver works on the one before), and solves them one after
  the other through `qtm.Solver(threads=1).solve`, checking that the solutions agree; prints the
  time per line of each and the searches' own seconds;
- solves them as the batch driver's workers would, through its solver process
  (batch/driver/solver.py) or in the worker's own process through the module, turning each
  result into the object's bytes; prints both rates;
- solves one random position (batch/random_positions.py's first of SEED) through both with
  RANDOM_THREADS threads (default 4) and prints the search times, each the median of three.
Run from the repository root with PYTHONPATH=build/python, in any directory:

    PYTHONPATH=build/python bench/module_overhead.py build/qtmsolve build/table
    PYTHONPATH=build/python bench/module_overhead.py build/qtmsolve build/table 1000 2 15
"""
import json
import os
import random
import statistics
import subprocess
import sys
import time

import qtm

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "batch"))
from driver import solver as batch_solver  # noqa: E402

solver_bin, table_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
random_threads = int(sys.argv[5]) if len(sys.argv) > 5 else 4
os.chdir(table_dir)

rng = random.Random(seed)
moves = [f + s for f in "URFDLB" for s in ("", "'")]
lines = [" ".join(rng.choice(moves) for _ in range(rng.randint(6, 8))) for _ in range(count)]


def console(batch, threads=1):
    """The objects of one solver process for the lines, and the seconds from the first line
    sent to the last object read."""
    p = subprocess.Popen([solver_bin, "--json", "-t%d" % threads], stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    p.stdin.write("R U\n")
    p.stdin.flush()
    p.stdout.readline()
    start = time.perf_counter()
    p.stdin.write("".join(line + "\n" for line in batch))
    p.stdin.close()
    objects = [json.loads(p.stdout.readline()) for _ in batch]
    took = time.perf_counter() - start
    p.wait()
    return took, objects


def module(solver, batch):
    solver.solve("R U")
    start = time.perf_counter()
    results = [solver.solve(line) for line in batch]
    return time.perf_counter() - start, results


def as_bytes(r):
    """The object of --json from a result, as the batch store keeps it."""
    o = {"input": r.input, "format": r.format}
    if r.metric == "half":
        o["metric"] = "half"
    o.update(symmetries=r.symmetries,
             solutions=[{"moves": m, "length": n} for m, n in zip(r.solutions, r.lengths)],
             optimal=r.optimal, depths=r.depths, seconds=r.seconds)
    return (json.dumps(o, separators=(",", ":")) + "\n").encode()


one = qtm.Solver(threads=1)
c_took, objects = console(lines)
m_took, results = module(one, lines)
assert [[s["moves"] for s in o["solutions"]] for o in objects] == [r.solutions for r in results]
c_search = sum(o["seconds"] for o in objects)
m_search = sum(r.seconds for r in results)
print("%d scrambles, one thread each" % count)
print("  qtmsolve --json:   %.1f us a line (%.1f us of it the searches)"
      % (c_took / count * 1e6, c_search / count * 1e6))
print("  qtm.Solver.solve:  %.1f us a line (%.1f us of it the searches)"
      % (m_took / count * 1e6, m_search / count * 1e6))

# The batch driver's worker: its solver process against the module in the worker's process.
spawned = batch_solver.Solver(batch_solver.command(solver_bin, 1, [], None))
encoded = [line.encode() for line in lines]
start = time.perf_counter()
answers, death = spawned.solve(encoded)
b_spawn = time.perf_counter() - start
spawned.close()
assert death is None and len(answers) == count
start = time.perf_counter()
inprocess = [as_bytes(one.solve(line)) for line in lines]
b_module = time.perf_counter() - start
print("batch worker, %d lines: solver process %.0f lines/s, module in-process %.0f lines/s"
      % (count, count / b_spawn, count / b_module))

# One random position: the search time through both.
position = subprocess.run([sys.executable, os.path.join(here, "..", "batch", "random_positions.py"),
                           "1", str(seed)], capture_output=True, text=True,
                          check=True).stdout.strip()
many = qtm.Solver(threads=random_threads)
c_times, m_times = [], []
for _ in range(3):
    c_times.append(console([position], random_threads)[1][0]["seconds"])
    m_times.append(many.solve(position).seconds)
print("a random position (%s), %d threads: qtmsolve --json %.2f s, qtm %.2f s (medians of 3:"
      " %s and %s)" % (many.solve(position).length, random_threads, statistics.median(c_times),
                       statistics.median(m_times), ", ".join("%.2f" % t for t in c_times),
                       ", ".join("%.2f" % t for t in m_times)))
