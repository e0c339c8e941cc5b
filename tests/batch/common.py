"""What the batch tests share: the real solver and its table (from the environment CTest
sets), single-process reference runs, and the processes and sockets of a running driver."""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "batch"))

# Normalized as the driver normalizes the path it runs, by which the tests find its solvers.
SOLVER = os.path.abspath(
    os.environ.get("BATCH_TEST_SOLVER", os.path.join(ROOT, "build", "qtmsolve"))
)
TABLE = os.environ.get("BATCH_TEST_TABLE", os.path.join(ROOT, "build", "table", "pruntable"))
DRIVER = os.path.join(ROOT, "batch", "qtmbatch")
DATA = os.path.join(ROOT, "tests", "data")
TIMEOUT = 600  # seconds for any one process, so that a fault never hangs the tests


def reference(data, mode=()):
    """The objects of one solver process run on the bytes data."""
    args = [SOLVER, "--json", "-t2", "--table", TABLE] + list(mode)
    done = subprocess.run(args, input=data, capture_output=True, timeout=TIMEOUT, check=True)
    return done.stdout.splitlines(keepends=True)


def without_seconds(answers):
    """The objects with their search time left out, the one field that differs between runs."""
    result = []
    for raw in answers:
        obj = json.loads(raw)
        obj.pop("seconds", None)
        result.append(obj)
    return result


def children():
    """Each process's children, from /proc."""
    tree = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, IndexError, ValueError):
                continue
            tree.setdefault(ppid, []).append(int(name))
    return tree


def descendants(pid):
    tree, found = children(), []
    todo = list(tree.get(pid, []))
    while todo:
        p = todo.pop()
        found.append(p)
        todo += tree.get(p, [])
    return found


def command_line(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return f.read().split(b"\0")
    except OSError:
        return []


def listening_addresses(pids):
    """The addresses (hex, as /proc/net gives them) on which the processes listen for TCP."""
    inodes = set()
    for pid in pids:
        try:
            fds = os.listdir("/proc/%d/fd" % pid)
        except OSError:
            continue
        for fd in fds:
            try:
                m = re.match(r"socket:\[(\d+)\]", os.readlink("/proc/%d/fd/%s" % (pid, fd)))
            except OSError:
                continue
            if m:
                inodes.add(m.group(1))
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for row in f.readlines()[1:]:
                cols = row.split()
                if cols[3] == "0A" and cols[9] in inodes:  # 0A: LISTEN
                    found.append(cols[1].split(":")[0])
    return found


LOOPBACK = ("0100007F", "00000000000000000000000001000000")  # 127.0.0.1 and ::1


def answered(output):
    """The lines answered so far: those in the output and in its chunk files."""
    count = 0
    for path in [output] + [
        os.path.join(output + ".chunks", n)
        for n in (os.listdir(output + ".chunks") if os.path.isdir(output + ".chunks") else [])
        if n.endswith(".jsonl")
    ]:
        try:
            with open(path, "rb") as f:
                count += f.read().count(b"\n")
        except OSError:
            pass
    return count
