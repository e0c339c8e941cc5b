"""The command line of qtmbatch: the options, the progress bar, the summary, the exit status."""
import argparse
import os
import shutil
import signal
import sys
import time

USAGE = """qtmbatch INPUT OUTPUT [--scheduler ADDRESS | --local N] [--threads T]
                [--solver PATH] [--table PATH] [--htm] [-b] [+[N]] [-s]"""

DESCRIPTION = """Solves every cube line of INPUT with qtmsolve on a Dask cluster and writes the
solver's JSON object for each non-empty line to OUTPUT, in input order. Stopped at any moment
(Ctrl-C, a kill), it resumes when started again with the same arguments, and the output is the
one of an uninterrupted run. +, +N, -s and -b are the solver's mode options; --htm solves in the
half-turn metric, and a batch is resumed only in the metric it was started in."""


def mode_option(arg):
    return arg.startswith("+") or arg.startswith("-s") or arg in ("-b", "--big-table")


def parse(argv):
    parser = argparse.ArgumentParser(prog="qtmbatch", usage=USAGE, description=DESCRIPTION)
    parser.add_argument("input", metavar="INPUT", help="the cube lines, as the solver reads them")
    parser.add_argument("output", metavar="OUTPUT", help="the JSON objects, one per line")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--scheduler", metavar="ADDRESS", help="join the Dask scheduler there")
    where.add_argument(
        "--local", metavar="N", type=int, help="start N workers on this machine (the default: 1)"
    )
    parser.add_argument(
        "--threads",
        metavar="T",
        type=int,
        help="the solver threads of each worker (default: with --local, this machine's CPUs "
        "shared among the workers; with --scheduler, the solver's default, all of the worker "
        "machine's CPUs)",
    )
    parser.add_argument(
        "--solver",
        metavar="PATH",
        help="the solver on the workers (default: qtmsolve on the PATH, else this "
        "repository's build/qtmsolve)",
    )
    parser.add_argument(
        "--table",
        metavar="PATH",
        help="the pruning table on the workers (default: the solver's, pruntable in the "
        "worker's working directory)",
    )
    parser.add_argument(
        "--htm",
        dest="metric",
        action="store_const",
        const="half",
        default="quarter",
        help="the half-turn metric: every solver runs with --htm (its table pruntable-htm "
        "beside the pruning table's path)",
    )
    mode = [a for a in argv if mode_option(a)]
    options, unknown = parser.parse_known_args([a for a in argv if not mode_option(a)])
    if unknown:
        parser.error("unknown argument %s" % unknown[0])
    if options.local is not None and options.local < 1:
        parser.error("--local needs at least one worker")
    if options.threads is not None and options.threads < 1:
        parser.error("--threads needs at least one thread")
    options.mode = mode
    return options


def default_solver():
    found = shutil.which("qtmsolve")
    if found:
        return found
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(os.path.dirname(os.path.dirname(here)), "build", "qtmsolve")


def solver_args(options):
    from . import solver

    path, table, threads = options.solver or default_solver(), options.table, options.threads
    if not options.scheduler:
        # Local workers share this machine: its paths, and its CPUs split among them.
        path = os.path.abspath(path)
        table = table and os.path.abspath(table)
        if threads is None:
            threads = max(1, len(os.sched_getaffinity(0)) // (options.local or 1))
    return solver.command(path, threads, options.mode, table, options.metric)


# The letter after a length, as the solver writes it: quarter turns, or face turns.
LENGTH_UNIT = {"quarter": "q", "half": "f"}


def print_summary(s, stats, seconds, workers, metric, out):
    print("%d positions in the output" % s.positions, file=out)
    print("  refused by the solver: %d, given up: %d" % (s.refused, s.given_up), file=out)
    solved = s.positions - s.refused - s.given_up
    mean = s.seconds / solved if solved else 0.0
    print("  search time: %.3f s in total, %.4f s per position" % (s.seconds, mean), file=out)
    if stats:
        rate = stats.answered / seconds if seconds > 0 else 0.0
        print(
            "  this run: %d answered in %.1f s (%.2f per second) on %d workers; "
            "chunks whose solver died: %d, whose workers died: %d"
            % (stats.answered, seconds, rate, workers, stats.solver_deaths, stats.lost_chunks),
            file=out,
        )
    if s.lengths:
        print("optimal length  positions", file=out)
        for length in sorted(s.lengths):
            print("%13d%s  %d" % (length, LENGTH_UNIT[metric], s.lengths[length]), file=out)


def main(argv=None):
    options = parse(sys.argv[1:] if argv is None else argv)

    def stop(signum, frame):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)
    try:
        return batch(options)
    except KeyboardInterrupt:
        print("\nqtmbatch: stopped; the same command resumes the batch", file=sys.stderr)
        return 130


def batch(options):
    if not options.scheduler:
        # Dask's notes (a stale directory purged, a worker restarted) would break the progress
        # bar; its local workers read this when they start.
        os.environ.setdefault("DASK_LOGGING__DISTRIBUTED", "warning")
    from tqdm import tqdm

    from . import lines, run, store as store_, summary

    if os.path.abspath(options.input) == os.path.abspath(options.output):
        return fail("the output would overwrite the input")
    try:
        with open(options.input, "rb") as f:
            work = lines.read_lines(f.read())
    except OSError as e:
        return fail("%s: %s" % (options.input, e.strerror))
    try:
        store = store_.open_store(options.output, work, options.mode, options.metric)
    except store_.StoreError as e:
        return fail(str(e))
    stats, workers, began = None, 0, time.monotonic()
    if store.written < store.total:
        client = cluster = None
        try:
            client, cluster = run.start_cluster(options.scheduler, options.local or 1)
            workers = run.worker_count(client)
            begun = sum(e - s for s, e in store_.done_ranges(store))
            with tqdm(
                total=store.total,
                initial=begun,
                unit="pos",
                file=sys.stderr,
                mininterval=0.5 if sys.stderr.isatty() else 30,
                dynamic_ncols=True,
            ) as bar:
                args = solver_args(options)
                stats = run.run_batch(
                    client, store, work, args, lambda n: bar.update(begun + n - bar.n)
                )
            workers = max(workers, run.worker_count(client))
        except (run.RunError, store_.StoreError, OSError) as e:
            return fail(str(e))
        finally:
            store_.finish(store)
            if client:
                client.close()
            if cluster:
                cluster.close()
    else:
        store_.finish(store)
    s = summary.summarize(options.output, work, options.metric)
    if s.other_metric:
        return fail(
            "%s holds answers in the %s-turn metric (line %d), not in the %s-turn metric of this "
            "run; run the command as it was (%s), or remove it or name another output"
            % (
                options.output,
                s.other_metric,
                s.other_metric_line,
                options.metric,
                store_.metric_option(s.other_metric),
            )
        )
    print_summary(s, stats, time.monotonic() - began, workers, options.metric, sys.stdout)
    if s.mismatch:
        return fail("the output does not answer the input line for line: " + s.mismatch)
    return 0


def fail(message):
    print("qtmbatch: " + message, file=sys.stderr)
    return 1
