"""qtmbatch on a local cluster with the real solver: the same objects as one solver process on
the same file, with a worker and a solver killed in the middle of the run, with the driver itself
killed and started again, with lines that kill their solver or their worker every time, in the
half-turn metric, and joining a cluster started with Dask's own commands; and the driver's loop
in this process, its worker killed at a chosen moment."""
import collections
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from common import (
    DATA,
    DRIVER,
    LOOPBACK,
    SOLVER,
    TABLE,
    TIMEOUT,
    answered,
    children,
    command_line,
    descendants,
    listening_addresses,
    reference,
    without_seconds,
)

from driver import lines, plan, run, solver, store as store_

INPUT = os.path.join(DATA, "batch_input.txt")
DYING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "dying_solver.py")


class Cluster(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(INPUT, "rb") as f:
            cls.expected = without_seconds(reference(f.read()))

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.output = os.path.join(self.dir, "out.jsonl")
        self.started = []

    def tearDown(self):
        for p in self.started:  # whatever a failed test left running
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
                p.communicate()
        shutil.rmtree(self.dir)

    def launch(self, args, env=None, cwd=None, output=subprocess.DEVNULL):
        p = subprocess.Popen(
            args,
            stdout=output,
            stderr=output,
            start_new_session=True,  # its own group, so that tearDown can end all of it
            env=env,
            cwd=cwd,
        )
        self.started.append(p)
        return p

    def start(self, workers, input=INPUT, solver=SOLVER, env=None, output=None, options=()):
        args = [DRIVER, input, output or self.output, "--local", str(workers), "--threads", "1"]
        args += ["--solver", solver, "--table", TABLE, *options]
        return self.launch(args, env, output=subprocess.PIPE)

    def finish(self, p):
        out, err = p.communicate(timeout=TIMEOUT)
        self.assertEqual(p.returncode, 0, err.decode())
        return out.decode()

    def assert_running(self, p, what):
        if p.poll() is not None:  # its standard error says why
            err = p.communicate()[1].decode()
            self.fail("the run ended (status %d) before %s: %s" % (p.returncode, what, err))

    def wait_for(self, p, what, condition):
        deadline = time.monotonic() + TIMEOUT
        while not condition():
            self.assert_running(p, what)
            self.assertLess(time.monotonic(), deadline, "no " + what)
            time.sleep(0.02)
        # A fault injected once the run is over would test nothing.
        self.assert_running(p, what)
        self.assertLess(answered(self.output), len(self.expected), "the run ended before " + what)

    def solvers(self, p):
        return [c for c in descendants(p.pid) if command_line(c)[:1] == [SOLVER.encode()]]

    def objects(self):
        with open(self.output, "rb") as f:
            return f.read().splitlines(keepends=True)

    def assert_output_as_expected(self):
        self.assertEqual(without_seconds(self.objects()), self.expected)
        self.assertFalse(os.path.exists(self.output + ".chunks"))

    def test_same_as_one_solver(self):
        p = self.start(workers=2)
        self.wait_for(p, "the first answers", lambda: answered(self.output) > 0)
        tree = [p.pid] + descendants(p.pid)
        addresses = listening_addresses(tree)
        self.assertTrue(addresses)
        self.assertEqual([a for a in addresses if a not in LOOPBACK], [])
        summary = self.finish(p)
        self.assert_output_as_expected()
        self.assertIn("%d positions in the output" % len(self.expected), summary)
        self.assertIn("refused by the solver: 4, given up: 0", summary)

    def test_a_worker_and_a_solver_killed(self):
        p = self.start(workers=3)
        self.wait_for(p, "three solvers", lambda: len(self.solvers(p)) == 3)
        self.wait_for(p, "the first answers", lambda: answered(self.output) > 0)
        first, second = self.solvers(p)[:2]
        worker = [w for w, kids in children().items() if first in kids][0]
        os.kill(worker, signal.SIGKILL)
        self.wait_for(p, "more answers", lambda: answered(self.output) > 40)
        os.kill(second, signal.SIGKILL)
        summary = self.finish(p)
        self.assert_output_as_expected()
        self.assertRegex(summary, r"chunks whose solver died: [1-9]")

    def test_driver_killed_and_started_again(self):
        p = self.start(workers=2)
        self.wait_for(p, "the first answers", lambda: answered(self.output) > 0)
        tree = descendants(p.pid)
        os.kill(p.pid, signal.SIGKILL)
        p.communicate()
        # Its workers and solvers see it gone and end by themselves.
        deadline = time.monotonic() + 60
        while [c for c in tree if os.path.exists("/proc/%d" % c)]:
            self.assertLess(time.monotonic(), deadline, "the killed driver's processes stay")
            time.sleep(0.1)
        self.assertTrue(os.path.isdir(self.output + ".chunks"))
        summary = self.finish(self.start(workers=2))
        self.assert_output_as_expected()
        self.assertRegex(summary, r"this run: \d+ answered")

    def test_lines_that_kill_their_solver_or_worker(self):
        with open(INPUT, "rb") as f:
            head = f.read().splitlines(keepends=True)[:20]
        kills_solver, kills_worker = 7, 13
        head[kills_solver] = head[kills_solver].rstrip(b"\n") + b" (die)\n"
        head[kills_worker] = head[kills_worker].rstrip(b"\n") + b" (kill worker)\n"
        path = os.path.join(self.dir, "in.txt")
        with open(path, "wb") as f:
            f.writelines(head)
        # Dask gives up a task after two dead workers here, not four, to keep the test short.
        env = dict(
            os.environ, QTM_REAL_SOLVER=SOLVER, DASK_DISTRIBUTED__SCHEDULER__ALLOWED_FAILURES="1"
        )
        summary = self.finish(self.start(workers=2, input=path, solver=DYING, env=env))
        got = [json.loads(line) for line in self.objects()]
        expected = without_seconds(reference(b"".join(head)))
        self.assertEqual(len(got), len(expected))
        for line, error in [
            (kills_solver, "the solver was killed by SIGKILL on this line 3 times"),
            (kills_worker, "its worker died on this line 2 times"),
        ]:
            self.assertEqual(
                got[line], {"input": expected[line]["input"], "format": None, "error": error}
            )
        for line in (kills_worker, kills_solver):
            del got[line], expected[line]
        self.assertEqual(without_seconds(json.dumps(o) for o in got), expected)
        self.assertIn("given up: 2", summary)

    def test_half_turn_metric(self):
        # --htm reaches every solver, also those started again after a death; the line a solver
        # keeps dying on is given up in that metric, and the summary counts face turns.
        cube_lines = [b"R2 U' F", b"U2 D2 F2 B2 L2 R2", b"R x", b"L F' D R' B U' L' D F (die)",
                      b"B L' D F2 R U' L2 B' D2 R'", b"F B' U D'"]
        data = b"".join(line + b"\n" for line in cube_lines)
        path = os.path.join(self.dir, "in.txt")
        with open(path, "wb") as f:
            f.write(data)
        expected = without_seconds(reference(data, ["--htm"]))
        env = dict(os.environ, QTM_REAL_SOLVER=SOLVER)
        summary = self.finish(self.start(1, input=path, solver=DYING, env=env, options=["--htm"]))
        got = [json.loads(line) for line in self.objects()]
        self.assertEqual(len(got), len(expected))
        died = 3
        self.assertEqual(got[died], {"input": expected[died]["input"], "format": None,
                                     "metric": "half",
                                     "error": "the solver was killed by SIGKILL on this line 3 times"})
        del got[died], expected[died]
        self.assertEqual(without_seconds(json.dumps(o) for o in got), expected)
        self.assertIn("refused by the solver: 1, given up: 1", summary)
        lengths = collections.Counter(
            min(s["length"] for s in o["solutions"]) for o in expected if "solutions" in o)
        table = "".join("%13df  %d\n" % (n, lengths[n]) for n in sorted(lengths))
        self.assertTrue(summary.endswith("optimal length  positions\n" + table), summary)

    def test_joining_a_cluster_started_with_dasks_commands(self):
        # A scheduler and two workers as the README starts them, on the loopback address, the
        # workers in another directory and without this repository on their Python path.
        info = os.path.join(self.dir, "scheduler.json")
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        loopback = ["--host", "127.0.0.1", "--dashboard-address", "127.0.0.1:0"]
        scheduler = self.launch(["dask", "scheduler", "--port", "0", "--scheduler-file", info]
                                + loopback, env)
        deadline = time.monotonic() + 60
        address = None
        while address is None:
            self.assertIsNone(scheduler.poll(), "the scheduler ended")
            self.assertLess(time.monotonic(), deadline, "no scheduler")
            time.sleep(0.1)
            try:
                with open(info) as f:
                    address = json.load(f)["address"]
            except (OSError, ValueError):
                pass  # not there yet, or not yet whole
        self.launch(["dask", "worker", "--scheduler-file", info, "--nworkers", "2", "--nthreads",
                     "1", "--memory-limit", "0"] + loopback, env, cwd="/")
        with open(INPUT, "rb") as f:
            head = f.read().splitlines(keepends=True)[:30]
        path = os.path.join(self.dir, "in.txt")
        with open(path, "wb") as f:
            f.writelines(head)
        args = [DRIVER, path, self.output, "--scheduler", address, "--threads", "1"]
        done = subprocess.run(args + ["--solver", SOLVER, "--table", TABLE], capture_output=True,
                              timeout=TIMEOUT)
        self.assertEqual(done.returncode, 0, done.stderr.decode())
        expected = without_seconds(reference(b"".join(head)))
        self.assertEqual(without_seconds(self.objects()), expected)
        self.assertIn("on 2 workers", done.stdout.decode())

    def start_deaths(self, count):
        """The environment of DYING for solvers of which the first count kill themselves at
        start-up, and the directory that counts them."""
        deaths = tempfile.mkdtemp(dir=self.dir)
        env = dict(os.environ, QTM_REAL_SOLVER=SOLVER, QTM_START_DEATHS="%d:%s" % (count, deaths))
        return env, deaths

    def test_solvers_killed_in_their_start_up(self):
        # As by a lack of memory while they load the table: started again, the run goes on as
        # long as solvers are not killed so START_TRIES times in a row.
        path = os.path.join(self.dir, "in.txt")
        with open(INPUT, "rb") as f:
            head = f.read().splitlines(keepends=True)[:20]
        with open(path, "wb") as f:
            f.writelines(head)
        count = plan.START_TRIES - 1
        env, deaths = self.start_deaths(count)
        summary = self.finish(self.start(workers=2, input=path, solver=DYING, env=env))
        self.assertEqual(len(os.listdir(deaths)), count)
        expected = without_seconds(reference(b"".join(head)))
        self.assertEqual(without_seconds(self.objects()), expected)
        self.assertIn("chunks whose solver died: %d," % count, summary)

    def test_solvers_that_cannot_start(self):
        # The run stops at once with the solver's reason, and can be started again.
        false = shutil.which("false")
        env, deaths = self.start_deaths(1000)
        cases = [
            ("/nonexistent/qtmsolve", None, "cannot run /nonexistent/qtmsolve"),
            (false, None, re.escape(false) + " exited with status 1 before it answered"),
            # Killed at every start.
            (DYING, env, re.escape(DYING) + r" was killed by SIGKILL before it answered: *"
             r"\(%d solvers in a row\)" % plan.START_TRIES),
        ]
        for path, env, message in cases:
            with self.subTest(solver=path):
                output = os.path.join(self.dir, os.path.basename(path) + ".jsonl")
                p = self.start(workers=1, solver=path, env=env, output=output)
                out, err = p.communicate(timeout=TIMEOUT)
                self.assertEqual(p.returncode, 1)
                self.assertRegex(err.decode(), "qtmbatch: " + message)
                self.assertTrue(os.path.isdir(output + ".chunks"))
        # The last of START_TRIES deaths stopped it, at most the next chunk started meanwhile.
        self.assertIn(len(os.listdir(deaths)), (plan.START_TRIES, plan.START_TRIES + 1))


def wait(what, condition):
    """condition's first true value, waited for."""
    deadline = time.monotonic() + TIMEOUT
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("no " + what)
        time.sleep(0.02)


class Loop(unittest.TestCase):
    """run_batch on a local cluster of one worker, with a fault injected between two chunks by
    its progress callback, while the driver's loop waits for it."""

    def run_batch(self, count, progress):
        with open(INPUT, "rb") as f:
            data = b"".join(f.read().splitlines(keepends=True)[:count])
        work = lines.read_lines(data)
        directory = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, directory)
        output = os.path.join(directory, "out.jsonl")
        self.client, cluster = run.start_cluster(local=1)
        self.addCleanup(cluster.close)
        self.addCleanup(self.client.close)
        self.store = store_.open_store(output, work, [])
        try:
            run.run_batch(
                self.client, self.store, work, solver.command(SOLVER, 1, [], TABLE), progress
            )
        finally:
            store_.finish(self.store)
        with open(output, "rb") as f:
            got = f.read().splitlines(keepends=True)
        self.assertEqual(without_seconds(got), without_seconds(reference(data)))

    def test_answers_lost_with_their_worker_before_the_driver_took_them(self):
        # Dask reports such a chunk lost and runs it again; the driver must wait for that.
        lost = []

        def waiting():  # the key of a chunk answered on the worker, not yet taken
            done = store_.done_ranges(self.store)
            for key, state in list(self.client.futures.items()):
                start, end = map(int, key.split("-")[1:3])
                taken = any(s <= start and end <= e for s, e in done)
                if state.status == "finished" and not taken:
                    return key

        def progress(answered):
            if not lost:
                key = wait("chunk waiting on its worker", waiting)
                (pid,) = self.client.run(os.getpid).values()
                os.kill(pid, signal.SIGKILL)
                wait("lost answers", lambda: self.client.futures[key].status == "lost")
                lost.append(key)

        self.run_batch(6, progress)
        self.assertTrue(lost)


if __name__ == "__main__":
    unittest.main()
