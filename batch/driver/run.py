"""The driver of a batch: a Dask cluster (a local one, or one to join), the chunks handed out and
taken back, each answered chunk kept in the output's store, and the lines of chunks that died
handed out again or given up.
"""
import logging
import uuid
from concurrent.futures import CancelledError
from dataclasses import dataclass

import cloudpickle
from distributed import Client, KilledWorker, LocalCluster, as_completed

from . import lines, plan as plan_, solver, store as store_, worker


class RunError(Exception):
    """The batch cannot go on: the cluster or a solver failed in a way no retry mends."""


@dataclass
class RunStats:
    answered: int = 0  # lines answered in this run
    solver_deaths: int = 0  # chunks whose solver died, in the middle or in its start-up
    lost_chunks: int = 0  # chunks whose every worker died


def start_cluster(scheduler=None, local=1):
    """A client of the scheduler at the address given, or of a new cluster of local worker
    processes, one thread each, reachable on the loopback address only. Returns the client and
    the local cluster (None when joining)."""
    if scheduler:
        return Client(scheduler, timeout="30s"), None
    cluster = LocalCluster(
        n_workers=local,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        # The scheduler and each worker serve HTTP (status, metrics) beside their Dask port.
        dashboard_address="127.0.0.1:0",
        worker_dashboard_address="127.0.0.1:0",
        scheduler_kwargs={"dashboard": False},
        memory_limit=0,  # the solver's memory is its own process's, not the worker's
        silence_logs=logging.ERROR,
    )
    return Client(cluster), cluster


def worker_count(client):
    return max(1, len(client.scheduler_info()["workers"]))


def run_batch(client, store, work, args, progress=lambda answered: None):
    """Solves the lines of work that store does not hold yet with the solver command args on
    every worker of client, adding each answered chunk to store. Calls progress with the count
    of lines answered in this run after each chunk. Returns the run's counts."""
    # The workers need not have this package: the code they run travels with the plugin and
    # the tasks.
    for module in (lines, solver, worker):
        cloudpickle.register_pickle_by_value(module)
    plugin = worker.SolverPlugin(args)
    client.register_worker_plugin(plugin)
    try:
        return hand_out(client, plugin.name, store, work, progress)
    finally:
        try:
            client.unregister_worker_plugin(plugin.name)  # the solvers end with it
        except Exception:
            pass  # the cluster is gone already


def hand_out(client, plugin_name, store, work, progress):
    plan = plan_.new_plan(len(work), store_.done_ranges(store))
    stats = RunStats()
    out = {}  # future -> its chunk, and whether it runs while nothing else does
    finished = as_completed()

    def submit(start, end, isolated):
        future = client.submit(
            worker.solve_chunk,
            plugin_name,
            work[start:end],
            key="qtmbatch-%d-%d-%s" % (start, end, uuid.uuid4().hex),
            pure=False,
        )
        out[future] = start, end, isolated
        finished.add(future)

    def fill():
        if plan.suspects:
            if not out:
                line = plan_.next_suspect(plan)
                submit(line, line + 1, True)
            return
        workers = worker_count(client)
        while len(out) < 2 * workers:  # one chunk waiting on each worker while one runs
            chunk = plan_.next_chunk(plan, workers)
            if chunk is None:
                return
            submit(*chunk, False)

    def keep(start, answers):
        if answers:
            store_.add_chunk(store, start, answers)
            stats.answered += len(answers)

    fill()
    for future in finished:
        if not future.done():
            # It finished, but its answers went with its worker before they were taken: Dask
            # runs it again, and it comes back here when that is done.
            finished.add(future)
            continue
        start, end, isolated = out.pop(future)
        try:
            # The outcome is read from the result alone: a status looked at before could change
            # under it, as above, and the result waits for such a chunk's new run.
            answers, death, seconds, started = future.result()
        except KilledWorker as error:
            stats.lost_chunks += 1
            if plan_.worker_lost(plan, start, end, isolated):
                reason = "its worker died on this line %d times" % (error.allowed_failures + 1)
                keep(start, [lines.error_object(work[start], reason, store.metric)])
        except CancelledError:
            raise RunError("the cluster dropped a chunk (lines %d to %d)" % (start + 1, end))
        except Exception as error:
            raise RunError(str(error)) from error
        else:
            if not started:
                stats.solver_deaths += 1
                if plan_.start_died(plan, start, end, isolated):
                    raise RunError("%s (%d solvers in a row)" % (death, plan_.START_TRIES))
            elif death is None:
                plan_.chunk_solved(plan, start, end, seconds)
            else:
                stats.solver_deaths += 1
                line = start + len(answers)
                if plan_.solver_died(plan, start, end, len(answers)):
                    reason = "the solver %s on this line %d times" % (death, plan_.SOLVER_TRIES)
                    answers = answers + [lines.error_object(work[line], reason, store.metric)]
            keep(start, answers)
        future.release()
        progress(stats.answered)
        fill()
    return stats
