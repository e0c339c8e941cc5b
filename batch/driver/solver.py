"""One solver process in JSON mode, fed lines and read answers, and what happens when it dies.

The process is started once and kept: its start-up loads the pruning table, which takes seconds,
while most lines take milliseconds. It is asked one probe line first, so that a solver that cannot
start (a wrong path, an option it does not know, no table) is told apart from one that dies on a
line.
"""
import json
import signal
import subprocess
import tempfile

from . import lines

PROBE = b"U U'"  # a line every solver answers at once


class SolverStartError(Exception):
    """The solver ended, or could not be run, before it answered the probe."""


class SolverKilledAtStart(SolverStartError):
    """The solver was killed by a signal before it answered the probe. Unlike a solver that
    cannot be run or that exits with its own message, this may come from outside it (out of
    memory while it loads its table, a kill), and the next start may go well."""


class SolverProtocolError(Exception):
    """The solver answered with something that is not the object for the line it was given."""


def exit_reason(status):
    """How a process ended, in words, from its return code."""
    if status is None:
        return "closed its output"
    if status < 0:
        try:
            name = signal.Signals(-status).name
        except ValueError:
            name = "signal %d" % -status
        return "was killed by %s" % name
    return "exited with status %d" % status


def command(solver, threads, mode, table):
    """The solver's command line for a batch: JSON mode, the thread count, the mode options."""
    args = [solver, "--json"] + list(mode)
    if threads:
        args.append("-t%d" % threads)
    if table:
        args += ["--table", table]
    return args


class Solver:
    """A running solver: its process and the file that collects its standard error."""

    def __init__(self, args):
        self.args = args
        self.errors = tempfile.TemporaryFile()
        try:
            self.process = subprocess.Popen(
                args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.errors
            )
        except OSError as e:
            self.errors.close()
            raise SolverStartError("cannot run %s: %s" % (args[0], e.strerror)) from e
        answers, _ = self.solve([PROBE])
        if not answers:
            status = self.process.wait()
            why = "%s %s before it answered: %s" % (args[0], exit_reason(status), self.error_text())
            self.close()
            raise (SolverKilledAtStart if status < 0 else SolverStartError)(why)

    def error_text(self, limit=2000):
        """The end of what the solver wrote on standard error, on one line."""
        self.errors.seek(0)
        text = self.errors.read().decode("utf-8", "replace")
        return " ".join(text.split())[-limit:]

    def alive(self):
        return self.process.poll() is None

    def solve(self, batch):
        """Sends the lines of batch and reads their answers, keeping the next line in the pipe
        while the solver works on one. Returns the answers (the objects' bytes, each with its
        line feed) and, when the solver died before answering them all, how it ended; the line
        it died on is then the one after the last answer."""
        out, inp = self.process.stdout, self.process.stdin
        answers = []
        sent = 0

        def send():
            nonlocal sent, inp
            if inp is None or sent == len(batch):
                return
            try:
                inp.write(lines.for_solver(batch[sent]))
                inp.flush()
                sent += 1
            except BrokenPipeError:
                inp = None

        send()
        for line in batch:
            send()
            answer = out.readline()
            if not answer.endswith(b"\n"):
                return answers, exit_reason(self.process.wait())
            check_answer(line, answer)
            answers.append(answer)
        return answers, None

    def close(self):
        """Ends the solver: its input closed, then killed if it does not end soon."""
        try:
            self.process.stdin.close()
        except OSError:
            pass
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.errors.close()


def check_answer(line, answer):
    """Fails when answer is not a JSON object echoing line, which would mean that the lines and
    the answers went out of step."""
    try:
        obj = json.loads(answer)
        echo = obj["input"]
    except (ValueError, KeyError, TypeError) as e:
        raise SolverProtocolError("not an answer of the solver: %r" % answer[:200]) from e
    if not lines.echoes(line, echo):
        raise SolverProtocolError("answer for %r given for the line %r" % (echo, lines.text(line)))

