"""The driver's bookkeeping without a cluster: the chunks that the plan hands out as chunks are
answered, die or lose their workers, the output store stopped at any point and reopened, and a
batch of one metric that the other metric's run refuses to resume or to summarize."""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "batch"))

from driver import lines as lines_, plan, store, summary  # noqa: E402

DRIVER = os.path.join(os.path.dirname(__file__), "..", "..", "batch", "qtmbatch")


class ChunkSize(unittest.TestCase):
    def test_size_follows_the_time_per_line_and_what_is_left(self):
        cases = [
            # seconds per line, lines left, workers, chunk size
            (None, 10000, 4, 1),  # nothing timed yet
            (0.001, 100000, 4, 2000),  # easy lines: about TARGET_SECONDS of them
            (1e-9, 10**7, 4, plan.MAX_CHUNK),
            (10.0, 100000, 4, 1),  # hard lines go one by one
            (0.001, 100, 4, 13),  # the tail: a share of what is left for each worker
            (0.001, 3, 4, 1),
        ]
        for seconds, left, workers, size in cases:
            with self.subTest(seconds=seconds, left=left):
                p = plan.new_plan(left, [])
                p.seconds_per_line = seconds
                self.assertEqual(plan.chunk_size(p, workers), size)

    def test_new_plan_leaves_out_what_is_done(self):
        p = plan.new_plan(10, [(0, 3), (5, 6), (8, 10)])
        self.assertEqual(p.pending, [(3, 5), (6, 8)])


class PlanRun(unittest.TestCase):
    """A simulated run, handing out chunks as the driver does, in which some lines always kill
    their solver, some always kill their worker, Dask may give up any chunk that is not
    running alone, as it does with a chunk that waited on a worker that another chunk killed,
    and a solver may be killed in its start-up, though never START_TRIES times in a row: every
    line must come out exactly once, and only the deadly ones as given up."""

    def test_every_line_once(self):
        rng = random.Random(5)
        total = 3000
        todo = [i for i in range(total) if not 100 <= i < 200]
        deadly = rng.sample(todo, 8)
        kills_solver, kills_worker = set(deadly[:5]), set(deadly[5:])
        p = plan.new_plan(total, [(100, 200)])
        answered = {i: "earlier run" for i in range(100, 200)}

        def answer(line, how):
            self.assertNotIn(line, answered)
            answered[line] = how

        for rounds in range(100000):
            line = plan.next_suspect(p)
            isolated = line is not None
            chunk = (line, line + 1) if isolated else plan.next_chunk(p, workers=3)
            if chunk is None:
                break
            start, end = chunk
            lines = range(start, end)
            if p.start_deaths < plan.START_TRIES - 1 and rng.random() < 0.05:
                self.assertFalse(plan.start_died(p, start, end, isolated))
                continue
            if kills_worker.intersection(lines) or not isolated and rng.random() < 0.05:
                if plan.worker_lost(p, start, end, isolated):
                    answer(start, "given up")
                continue
            deadly = [i for i in lines if i in kills_solver or rng.random() < 0.002]
            if deadly:
                line = deadly[0]
                for i in range(start, line):
                    answer(i, "solved")
                if plan.solver_died(p, start, end, line - start):
                    answer(line, "given up")
                continue
            for i in lines:
                answer(i, "solved")
            plan.chunk_solved(p, start, end, 0.001 * (end - start))

        self.assertEqual(sorted(answered), list(range(total)))
        given_up = {i for i, how in answered.items() if how == "given up"}
        self.assertEqual(given_up, kills_solver | kills_worker)

    def test_solvers_killed_in_their_start_up(self):
        # The chunk comes back whole, a suspect as a suspect; the run stops at the START_TRIES-th
        # such death in a row, a solver that started (and answered, or died on a line) between
        # them counting them anew.
        p = plan.new_plan(100, [])

        def start_dies(times, left):
            for i in range(times):
                start, end = plan.next_chunk(p, workers=2)
                self.assertFalse(plan.start_died(p, start, end, False))
                self.assertEqual(plan.remaining(p), left)
                self.assertEqual(p.pending[0][0], start)

        start_dies(plan.START_TRIES - 1, 100)
        plan.chunk_solved(p, *plan.next_chunk(p, workers=2), 0.01)
        start_dies(plan.START_TRIES - 1, 99)
        plan.solver_died(p, *plan.next_chunk(p, workers=2), 0)  # on its first line
        start_dies(plan.START_TRIES - 1, 99)
        self.assertTrue(plan.start_died(p, *plan.next_chunk(p, workers=2), False))
        p.suspects = [7, 9]
        self.assertEqual(plan.next_suspect(p), 7)
        plan.start_died(p, 7, 8, True)
        self.assertEqual(p.suspects, [7, 9])


def answers(start, end):
    return [b'{"input":"line %d"}\n' % i for i in range(start, end)]


class Store(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.out = os.path.join(self.dir, "out.jsonl")
        self.lines = [b"line %d" % i for i in range(40)]
        self.whole = b"".join(answers(0, 40))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def stop(self, s):
        """Leaves the store as a killed driver would: files as they are, nothing finished."""
        s.out.close()
        s.lock.close()

    def test_resumes_at_every_stop(self):
        chunks = [(10, 20), (0, 5), (30, 40), (5, 10), (20, 30)]  # the order they finish in
        for stop_after in range(len(chunks) + 1):
            for torn in (False, True):
                with self.subTest(stop_after=stop_after, torn=torn):
                    s = store.open_store(self.out, self.lines, ["+"])
                    for start, end in chunks[:stop_after]:
                        store.add_chunk(s, start, answers(start, end))
                    self.stop(s)
                    if torn:  # a chunk cut off as it was appended, and a chunk file half written
                        with open(self.out, "ab") as f:
                            f.write(b'{"input":"li')
                        with open(os.path.join(s.dir, "33-35.jsonl.tmp"), "wb") as f:
                            f.write(b"{")
                    s = store.open_store(self.out, self.lines, ["+"])
                    done = store.done_ranges(s)
                    expected = sorted(chunks[:stop_after])
                    covered = [i for a, b in done for i in range(a, b)]
                    self.assertEqual(covered, [i for a, b in expected for i in range(a, b)])
                    for start, end in chunks[stop_after:]:
                        store.add_chunk(s, start, answers(start, end))
                    store.finish(s)
                    with open(self.out, "rb") as f:
                        self.assertEqual(f.read(), self.whole)
                    self.assertFalse(os.path.exists(s.dir))
                    os.remove(self.out)

    def test_refuses_what_is_not_this_batch(self):
        s = store.open_store(self.out, self.lines, ["+"])
        store.add_chunk(s, 0, answers(0, 5))
        with self.assertRaisesRegex(store.StoreError, "another qtmbatch is writing"):
            store.open_store(self.out, self.lines, ["+"])
        self.stop(s)
        for lines, mode in [(self.lines, ["+", "-s"]), (self.lines[:-1], ["+"])]:
            with self.subTest(mode=mode, lines=len(lines)):
                with self.assertRaisesRegex(store.StoreError, "another input or solver mode"):
                    store.open_store(self.out, lines, mode)
        shutil.rmtree(s.dir)
        with self.assertRaisesRegex(store.StoreError, "no batch in progress"):
            store.open_store(self.out, self.lines, ["+"])

    def test_a_finished_output_is_left_as_it_is(self):
        with open(self.out, "wb") as f:
            f.write(self.whole)
        s = store.open_store(self.out, self.lines, [])
        self.assertEqual(s.written, 40)
        store.finish(s)
        with open(self.out, "rb") as f:
            self.assertEqual(f.read(), self.whole)


def metric_answer(line, metric, length):
    """An answer in the metric as the solver writes it: the metric after the format in the
    half-turn metric, none in the quarter-turn metric."""
    obj = {"input": line.decode(), "format": "moves"}
    if metric == "half":
        obj["metric"] = metric
    obj.update(symmetries=1, solutions=[{"moves": " ".join(["U"] * length), "length": length}],
               optimal=True, depths=[], seconds=0.001)
    return json.dumps(obj).encode() + b"\n"


class Metrics(unittest.TestCase):
    """A batch is resumed and summarized only in the metric it was started in: a quarter-turn
    output read as a half-turn one (or the other way round) would mix the two metrics' lengths
    in one file and one distribution."""

    LINES = [b"R U", b"R2 F", b"U F2 R", b"R x"]

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.out = os.path.join(self.dir, "out.jsonl")
        self.input = os.path.join(self.dir, "in.txt")
        with open(self.input, "wb") as f:
            f.write(b"".join(line + b"\n" for line in self.LINES))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def answers(self, metric):
        """Three solved lines, and the last one given up by the driver."""
        solved = [metric_answer(line, metric, len(line.split())) for line in self.LINES[:3]]
        return solved + [lines_.error_object(self.LINES[3], "the solver was killed", metric)]

    def unfinished(self, metric):
        s = store.open_store(self.out, self.LINES, [], metric)
        store.add_chunk(s, 0, self.answers(metric)[:2])
        s.out.close()
        s.lock.close()  # as a killed driver leaves it

    def complete(self, metric):
        with open(self.out, "wb") as f:
            f.write(b"".join(self.answers(metric)))

    def snapshot(self):
        files = {}
        for root, _, names in os.walk(self.dir):
            for name in names:
                with open(os.path.join(root, name), "rb") as f:
                    files[os.path.join(root, name)] = f.read()
        return files

    def test_the_other_metric_is_refused(self):
        cases = [
            # (what is there, its metric, the driver's metric option, the refusal)
            (self.unfinished, "quarter", ["--htm"],
             r"out.jsonl.chunks is the unfinished run of a batch in the quarter-turn metric; "
             r"run the command without --htm to resume it"),
            (self.unfinished, "half", [],
             r"unfinished run of a batch in the half-turn metric; run the command with --htm"),
            (self.complete, "quarter", ["--htm"],
             r"out.jsonl holds answers in the quarter-turn metric \(line 1\), not in the "
             r"half-turn metric of this run; run the command as it was \(without --htm\)"),
            (self.complete, "half", [],
             r"holds answers in the half-turn metric \(line 1\), not in the quarter-turn metric "
             r"of this run; run the command as it was \(with --htm\)"),
        ]
        for make, metric, option, refusal in cases:
            with self.subTest(make=make.__name__, metric=metric):
                make(metric)
                before = self.snapshot()
                # No solver is ever started: the refusal comes first.
                args = [DRIVER, self.input, self.out, "--solver", "/nonexistent/qtmsolve"]
                done = subprocess.run(args + option, capture_output=True, timeout=60)
                self.assertEqual(done.returncode, 1, done.stderr.decode())
                self.assertRegex(done.stderr.decode(), "qtmbatch: .*" + refusal)
                self.assertEqual(done.stdout, b"")
                self.assertEqual(self.snapshot(), before)  # nothing changed
                shutil.rmtree(self.out + ".chunks", ignore_errors=True)
                os.remove(self.out)

    def test_summary_in_each_metric(self):
        for metric, other in [("quarter", "half"), ("half", "quarter")]:
            with self.subTest(metric=metric):
                self.complete(metric)
                s = summary.summarize(self.out, self.LINES, metric)
                self.assertEqual((s.positions, s.refused, s.given_up, s.mismatch), (4, 0, 1, ""))
                self.assertEqual(s.lengths, {2: 2, 3: 1})
                self.assertEqual(s.other_metric, "")
                s = summary.summarize(self.out, self.LINES, other)
                self.assertEqual((s.other_metric, s.other_metric_line), (metric, 1))


if __name__ == "__main__":
    unittest.main()
