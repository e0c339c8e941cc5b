"""Which lines are still to solve, in chunks of a size that keeps every worker busy, and what
becomes of the lines of a chunk whose solver or worker died.

Lines are numbered from 0 in input order; a chunk is a range [start, end) of them. Chunks are
handed out from the lowest pending line, so that the output grows from its start. A chunk should
take about TARGET_SECONDS: long enough that the hand-over costs little, short enough that a death
loses little and the last chunks spread over the workers.

A solver that dies tells which line it died on. A worker that dies does not: Dask runs its chunks
again elsewhere and gives a chunk up only when every worker that held it died, but a chunk merely
waiting on a worker that another chunk killed counts as held too. So the lines of a chunk given up
become suspects, each solved in a chunk of its own while nothing else runs: a suspect whose
workers die then is the one that kills them.
"""
import bisect
import math
from dataclasses import dataclass, field

TARGET_SECONDS = 2.0
MAX_CHUNK = 5000
SOLVER_TRIES = 3  # a line on which the solver died this often gets an error object
# Solvers killed before they answered their probe this many times in a row, none started in
# between: no passing fault outside them, but a solver that cannot start.
START_TRIES = 3


@dataclass
class Plan:
    pending: list = field(default_factory=list)  # (start, end) ranges, sorted
    suspects: list = field(default_factory=list)  # lines that may kill their worker, sorted
    deaths: dict = field(default_factory=dict)  # line -> times its solver died on it
    seconds_per_line: float = None  # a running mean of the last chunks' solving time
    start_deaths: int = 0  # solvers killed in their start-up since a solver last started


def new_plan(total, done):
    """A plan for the lines 0..total-1 less the done ranges (sorted, not overlapping)."""
    plan = Plan()
    at = 0
    for start, end in done + [(total, total)]:
        if start > at:
            plan.pending.append((at, start))
        at = max(at, end)
    return plan


def remaining(plan):
    return sum(end - start for start, end in plan.pending) + len(plan.suspects)


def add_pending(plan, start, end):
    if start < end:
        bisect.insort(plan.pending, (start, end))


def chunk_size(plan, workers):
    """The lines for the next chunk: one until a chunk has been timed, then what takes about
    TARGET_SECONDS, but never more than a share of what is left, so that the last chunks are
    small enough to end together."""
    if plan.seconds_per_line is None:
        return 1
    size = min(MAX_CHUNK, int(TARGET_SECONDS / max(plan.seconds_per_line, 1e-6)))
    share = math.ceil(remaining(plan) / (2 * max(workers, 1)))
    return max(1, min(size, share))


def next_chunk(plan, workers):
    """Takes the next chunk (start, end) off the pending lines, or None when none are left."""
    if not plan.pending:
        return None
    size = chunk_size(plan, workers)
    start, end = plan.pending.pop(0)
    add_pending(plan, start + size, end)
    return start, min(end, start + size)


def chunk_solved(plan, start, end, seconds):
    """A chunk answered in full, solving for seconds."""
    plan.start_deaths = 0
    rate = seconds / (end - start)
    if plan.seconds_per_line is None:
        plan.seconds_per_line = rate
    else:
        plan.seconds_per_line = 0.7 * plan.seconds_per_line + 0.3 * rate


def solver_died(plan, start, end, answered):
    """The solver died on line start + answered of a chunk, after answering the lines before it.
    The lines after it are pending again. Returns True when the line is to be given up (its
    solver died on it SOLVER_TRIES times), else it is pending again, in a chunk of its own."""
    plan.start_deaths = 0  # it had started
    line = start + answered
    plan.deaths[line] = plan.deaths.get(line, 0) + 1
    add_pending(plan, line + 1, end)
    if plan.deaths[line] >= SOLVER_TRIES:
        return True
    add_pending(plan, line, line + 1)
    return False


def start_died(plan, start, end, isolated):
    """The solver started for a chunk was killed before it answered its probe, so before it read
    any of the chunk's lines: they are handed out again as they were, a suspect line run alone
    as a suspect. Returns True when this happened START_TRIES times in a row."""
    plan.start_deaths += 1
    if isolated:
        bisect.insort(plan.suspects, start)
    else:
        add_pending(plan, start, end)
    return plan.start_deaths >= START_TRIES


def next_suspect(plan):
    """Takes the first suspect line off the plan, or None when there is none."""
    return plan.suspects.pop(0) if plan.suspects else None


def worker_lost(plan, start, end, isolated):
    """Dask gave a chunk up: every worker that held it died. Returns True when the chunk was a
    suspect line run while nothing else ran: that line is to be given up. Else its lines become
    suspects."""
    if isolated:
        return True
    plan.suspects = sorted(plan.suspects + list(range(start, end)))
    return False
