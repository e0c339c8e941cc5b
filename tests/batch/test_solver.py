"""One solver process as a worker drives it: the lines read as the solver reads a file, in either
metric, a solver killed in the middle of a chunk, and solvers that cannot start."""
import json
import threading
import unittest

from common import SOLVER, TABLE, reference, without_seconds

from driver import lines, solver

# The superflip: minutes of search on one thread.
SUPERFLIP = b"FU RU BU LU FD RD BD LD RF LF RB LB UFR URB UBL ULF DRF DFL DLB DBR"


def start(mode=(), path=SOLVER, table=TABLE, metric="quarter"):
    return solver.Solver(solver.command(path, 2, mode, table, metric))


class Lines(unittest.TestCase):
    def test_the_lines_sent_are_the_lines_of_the_file(self):
        # Line ends the solver cuts or keeps, lines it reads in pieces, bytes it stops at, and
        # lines after an "x" that it never reads.
        cases = [
            b"R U R' U'\n\n  \r\nF\r\r\nab\r\x01c\n"
            + b"R" * 300 + b"\n" + b"U" * 253 + b"\r\r\n" + b"F" * 254 + b"\r\n"
            + b"L" * 255 + b"\n"
            + b"B" * 254 + b"\r" + b"\n" + b"D\x00junk\n\xff\xfeR\n"
            + b"UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR\r\n",
            b"R U\n" + b"R" * 255 + b"x U\nR\n",  # a piece of a long line that starts with x
            b"R U\n" + b"L" * 253 + b"\r",  # the last line without its line feed
        ]
        s = start()
        try:
            for data in cases:
                with self.subTest(data=data[:40]):
                    got, death = s.solve(lines.read_lines(data))
                    self.assertIsNone(death)
                    self.assertEqual(without_seconds(got), without_seconds(reference(data)))
        finally:
            s.close()


class Metrics(unittest.TestCase):
    def test_each_metric_is_solved_as_the_solver_solves_it(self):
        # Half turns, a symmetric cube in a mode, a refusal; and the object the driver writes
        # for a line it gives up, which must have the fields of the solver's refusals.
        data = b"R2 U' F\nU2 D2 F2 B2 L2 R2\nR x\n"
        cases = [("quarter", [], []), ("half", ["--htm"], []), ("half", ["--htm"], ["+"])]
        for metric, option, mode in cases:
            with self.subTest(metric=metric, mode=mode):
                # One solver at a time: each holds its metric's table.
                want = without_seconds(reference(data, option + mode))
                s = start(mode, metric=metric)
                try:
                    got, death = s.solve(lines.read_lines(data))
                finally:
                    s.close()
                self.assertIsNone(death)
                self.assertEqual(without_seconds(got), want)
                self.assertEqual({o.get("metric", "quarter") for o in want}, {metric})
                given_up = json.loads(lines.error_object(b"R x", "killed", metric))
                self.assertEqual(list(given_up), list(want[2]))


class Deaths(unittest.TestCase):
    def test_a_solver_killed_in_a_chunk_is_reported_at_its_line(self):
        s = start()
        batch = [b"R U R' U'", b"F R", SUPERFLIP, b"U"]
        timer = threading.Timer(1.0, s.process.kill)
        timer.start()
        try:
            got, death = s.solve(batch)
        finally:
            timer.cancel()
            s.close()
        self.assertEqual(death, "was killed by SIGKILL")
        self.assertEqual(without_seconds(got), without_seconds(reference(b"R U R' U'\nF R\n")))

    def test_solvers_that_cannot_start(self):
        cases = [
            (dict(path="/nonexistent/qtmsolve"), "cannot run /nonexistent/qtmsolve"),
            (dict(mode=["--no-such-option"]), "exited with status 2 before it answered: .*"
             "--no-such-option"),
        ]
        for kwargs, message in cases:
            with self.subTest(message=message):
                with self.assertRaisesRegex(solver.SolverStartError, message):
                    start(**kwargs)


if __name__ == "__main__":
    unittest.main()
