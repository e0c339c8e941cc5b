"""The side of a batch that runs on each Dask worker: one solver process per worker, started at
the worker's first chunk and kept for the next ones, and the task that solves a chunk with it.
"""
import threading
import time

from distributed import get_worker
from distributed.diagnostics.plugin import WorkerPlugin

from . import solver


class SolverPlugin(WorkerPlugin):
    """Holds a worker's solver. Its name is the solver's command line, so that batches with other
    options on the same cluster get solvers of their own."""

    def __init__(self, args):
        self.args = list(args)
        self.name = "qtmsolve " + " ".join(self.args)
        self.solver = None

    def setup(self, worker):
        self.lock = threading.Lock()  # a worker with several threads still has one solver

    def teardown(self, worker):
        # This runs on the worker's event loop, which must not wait for a chunk in progress:
        # that chunk ends when its solver is killed, and its task closes it.
        running = self.solver
        if running is None:
            return
        if self.lock.acquire(blocking=False):
            try:
                running.close()
                self.solver = None
            finally:
                self.lock.release()
        else:
            running.process.kill()


def solve_chunk(plugin_name, batch):
    """Solves the lines of batch on this worker's solver. Returns the answers, how the solver
    ended if it died (then the answers stop before the line it died on, and the next chunk
    starts a new solver), the seconds it took, and whether the solver started: False when a
    solver started for this chunk was killed before it answered its probe (then there are no
    answers, and the reason holds the solver's message)."""
    plugin = get_worker().plugins[plugin_name]
    with plugin.lock:
        if plugin.solver is None or plugin.solver.process.poll() is not None:
            if plugin.solver:
                plugin.solver.close()
            plugin.solver = None
            try:
                plugin.solver = solver.Solver(plugin.args)
            except solver.SolverKilledAtStart as e:
                return [], str(e), 0.0, False
        start = time.monotonic()
        try:
            answers, death = plugin.solver.solve(batch)
        except BaseException:
            death = "failed"  # out of step with its lines: not to be used again
            raise
        finally:
            seconds = time.monotonic() - start
            if death:
                plugin.solver.close()
                plugin.solver = None
    return answers, death, seconds, True
