#!/usr/bin/python3
"""Stands in for the solver where a test needs lines that kill it: runs the real solver
($QTM_REAL_SOLVER, with the arguments given) and passes each input line on to it, except that on
a line holding "(die)" it kills the solver and itself, as a crash would, and on a line holding
"(kill worker)" it kills its parent, the Dask worker, as well."""
import os
import signal
import subprocess
import sys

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
