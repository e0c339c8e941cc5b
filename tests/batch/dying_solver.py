#!/usr/bin/python3
"""Stands in for the solver where a test needs lines that kill it: runs the real solver
($QTM_REAL_SOLVER, with the arguments given) and passes each input line on to it, except that on
a line holding "(die)" it kills the solver and itself, as a crash would, and on a line holding
"(kill worker)" it kills its parent, the Dask worker, as well.

With $QTM_START_DEATHS set to N:DIR, the first N of all the processes started with the same DIR
kill themselves at once, before the real solver has answered anything, as a solver killed while
it loads its table would be."""
import os
import signal
import subprocess
import sys

if os.environ.get("QTM_START_DEATHS"):
    count, directory = os.environ["QTM_START_DEATHS"].split(":", 1)
    for i in range(int(count)):
        try:
            os.mkdir(os.path.join(directory, str(i)))  # one process wins each number
        except FileExistsError:
            continue
        os.kill(os.getpid(), signal.SIGKILL)

solver = subprocess.Popen([os.environ["QTM_REAL_SOLVER"]] + sys.argv[1:], stdin=subprocess.PIPE)
for line in sys.stdin.buffer:
    if b"(die)" in line or b"(kill worker)" in line:
        solver.kill()
        solver.wait()
        if b"(kill worker)" in line:
            os.kill(os.getppid(), signal.SIGKILL)
        os.kill(os.getpid(), signal.SIGKILL)
    solver.stdin.write(line)
    solver.stdin.flush()
solver.stdin.close()
sys.exit(solver.wait())
