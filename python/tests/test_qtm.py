"""The Python module against the solver itself: results equal to qtmsolve --json's objects in
every mode and both metrics, refusals with the same reasons, the cube's methods, the events of
a search, Ctrl-C during a search, searches from several threads, the tables shared by every
Solver, and an out-of-memory start-up. Run in the directory of the shared tables, with
QTM_TEST_SOLVER naming qtmsolve."""
import concurrent.futures
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

import pytest

import qtm

SOLVER = os.environ["QTM_TEST_SOLVER"]

LINES = [
    "R U R' U'",
    "R U2 F  (a comment)",
    "U2 D2 F2 B2 L2 R2",  # symmetric
    "UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBR",  # solved
    "UUUUUULLLURRURRURRFFFFFFFFFRRRDDDDDDLLDLLDLLDBBBBBBBBB",  # F, as facelets
    "FU RU BU LU FD RD BD LD RF LF RB LB RUF BUR LUB FUL FRD LFD BLD RBD",  # flipped cubies
    "L F' D R' B U' L' D F",
    "R x U",  # refused
    "UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBB",  # refused
    "RRRRRRRRRUUUUUUUUUFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB",  # refused
]
# (qtmsolve's arguments, solve's keywords)
MODES = [
    ([], {}),
    (["+"], {"all": True}),
    (["+1"], {"extra": 1}),
    (["+", "-s"], {"all": True, "reduce": False}),
]
METRICS = [([], "quarter"), (["--htm"], "half")]


def json_objects(args, lines):
    out = subprocess.run([SOLVER, "--json", "-t4", *args], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines()]


@pytest.fixture(scope="module")
def solvers():
    return {name: qtm.Solver(metric=name, threads=4) for _, name in METRICS}


def as_json(r):
    """The fields of --json's object from a Result, in its order, but for the seconds."""
    o = {"input": r.input, "format": r.format}
    if r.metric == "half":
        o["metric"] = "half"
    o["symmetries"] = r.symmetries
    o["solutions"] = [{"moves": m, "length": n} for m, n in zip(r.solutions, r.lengths)]
    o["optimal"] = r.optimal
    o["depths"] = r.depths
    return o


@pytest.mark.parametrize("metric_args,metric", METRICS)
@pytest.mark.parametrize("mode_args,keywords", MODES)
def test_results_are_the_json_objects(solvers, metric_args, metric, mode_args, keywords):
    expected = json_objects(metric_args + mode_args, LINES)
    assert len(expected) == len(LINES)
    for line, want in zip(LINES, expected):
        if "error" in want:
            with pytest.raises(ValueError) as refused:
                solvers[metric].solve(line, **keywords)
            assert str(refused.value) == want["error"]
            continue
        got = solvers[metric].solve(line, **keywords)
        assert got.seconds >= 0
        del want["seconds"]
        assert list(as_json(got).items()) == list(want.items()), line
        assert got.moves == [s.split() for s in got.solutions]
        assert got.length == min(got.lengths)
        # A Cube of the line gives the same search.
        assert as_json(solvers[metric].solve(qtm.Cube(line), **keywords)) == as_json(got)


def test_cube():
    c = qtm.Cube("R U R' U'")
    same = [qtm.Cube(c.facelets()), qtm.Cube(c.singmaster()), qtm.Cube("RUR'U'"),
            qtm.Cube("R").apply("U R' U'"), qtm.Cube("U R U' R'").inverse()]
    assert all(s == c for s in same)
    assert len({c, *same}) == 1
    assert c != qtm.Cube("R U")
    assert qtm.Cube("R U").apply("U' R'").is_solved() and not c.is_solved()
    assert eval(repr(c), {"Cube": qtm.Cube}) == c
    forms = ["R", "R U", "U2 D2 F2 B2 L2 R2", "U D'", LINES[3]]
    for line, o in zip(forms, json_objects([], forms)):
        assert qtm.Cube(line).symmetries() == o["symmetries"], line
    assert qtm.Cube("R U").symmetries() == 1 and qtm.Cube(LINES[3]).symmetries() == 48
    assert qtm.Cube.random(seed=5) == qtm.Cube.random(seed=5)
    assert qtm.Cube.random(seed=5) != qtm.Cube.random(seed=6)
    assert qtm.Cube.random().facelets().count("U") == 9
    with pytest.raises(ValueError, match="no move sequence"):
        c.apply(c.facelets())
    with pytest.raises(ValueError, match="at most 255"):
        qtm.Cube("R " * 200)
    # The refusals of every form, with the solver's reasons.
    refused = LINES[-3:]
    reasons = [o["error"] for o in json_objects([], refused)]
    for line, reason in zip(refused, reasons):
        with pytest.raises(ValueError) as e:
            qtm.Cube(line)
        assert str(e.value) == reason


def test_net_picture():
    svg = ET.fromstring(qtm.Cube("F")._repr_svg_())
    rects = svg.findall("{http://www.w3.org/2000/svg}rect")
    assert len(rects) == 54
    # The page's colours: F green; after F the U face's bottom row shows L's orange.
    colour = {"U": "#f4f4f4", "R": "#c8102e", "F": "#009b48", "D": "#ffd500", "L": "#ff6a13",
              "B": "#0046ad"}
    assert [r.get("fill") for r in rects] == [colour[f] for f in qtm.Cube("F").facelets()]
    assert rects[6].get("fill") == colour["L"]
    assert len({(r.get("x"), r.get("y")) for r in rects}) == 54


def test_events_of_a_search(solvers):
    events = list(solvers["quarter"].solve_iter("R U R' U'", all=True))
    assert [k for k, _ in events] == ["symmetries", "solution", "depth", "done"]
    assert events[0][1] == {"symmetries": 1}
    assert events[1][1] == {"moves": "U R U' R'", "length": 4}
    assert events[2][1] == {"depth": 4, "nodes": 3, "tests": 2}
    done = events[-1][1]
    assert as_json(done) == as_json(solvers["quarter"].solve("R U R' U'", all=True))
    # A long search reports progress; leaving the loop stops it.
    start = time.monotonic()
    for kind, data in solvers["quarter"].solve_iter(qtm.Cube.random(seed=1), all=True):
        if kind == "progress":
            assert set(data) == {"depth", "nodes", "rate", "seconds"} and data["nodes"] > 0
            break
    assert time.monotonic() - start < 5
    with solvers["quarter"].solve_iter(qtm.Cube.random(seed=1), all=True) as events:
        next(events)
    assert solvers["quarter"].solve("R U").solutions == ["U' R'"]


def interrupt_after(seconds):
    main = threading.main_thread().ident
    timer = threading.Timer(seconds, lambda: signal.pthread_kill(main, signal.SIGINT))
    timer.start()
    return timer


@pytest.mark.parametrize("how", ["solve", "solve_iter"])
def test_ctrl_c_stops_a_search(solvers, how):
    solver = solvers["quarter"]
    hard = qtm.Cube.random(seed=2)  # minutes of search for all solutions
    interrupt_after(0.5)
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        if how == "solve":
            solver.solve(hard, all=True)
        else:
            for _ in solver.solve_iter(hard, all=True):
                pass
    assert time.monotonic() - start < 1.5
    assert solver.solve("R U R' U'").solutions == ["U R U' R'"]


def test_threads_solve_at_once(solvers):
    lines = ["L F' D R' B U' L' D F", "R' D B L' U F' D' B R U", "F L D' B R' U F' L B D R'",
             "U R F' L D B' R' U' F L' D B"]
    alone = [as_json(solvers["quarter"].solve(l, all=True)) for l in lines]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda l: as_json(solvers["quarter"].solve(l, all=True)), lines))
    assert together == alone
    # The GIL is released during a search: Python runs on meanwhile, here while another thread
    # waits for the events of a long search, which it then leaves.
    enough = threading.Event()

    def search():
        for kind, _ in solvers["quarter"].solve_iter(qtm.Cube.random(seed=3), all=True):
            if enough.is_set():
                return kind

    with concurrent.futures.ThreadPoolExecutor(1) as pool:
        future = pool.submit(search)
        counted, start = 0, time.monotonic()
        while time.monotonic() - start < 0.5:
            counted += 1
        running = not future.done()
        enough.set()
        assert future.result(timeout=5) != "done"
    assert running and counted > 10000


def test_solvers_share_the_tables():
    lines = []
    again = qtm.Solver(threads=2, progress=lines.append)
    qtm.Solver(metric="half", progress=lines.append)
    assert lines == []  # made once, by the first Solver of each metric
    assert again.solve("R U2 F").solutions == ["F' U U R'"]
    # A new process's first Solver reports its start-up to the callback.
    child = "import qtm; lines = []; qtm.Solver(threads=2, progress=lines.append); print(lines)"
    got = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True,
                         check=True, env={**os.environ, "PYTHONPATH": os.path.dirname(qtm.__file__)})
    assert got.stdout == "['loading pruning table (538 MB) from pruntable']\n"
    assert got.stderr == ""
    with pytest.raises(ValueError, match="first Solver"):
        qtm.Solver(tier="big")
    with pytest.raises(ValueError, match="metric"):
        qtm.Solver(metric="slice")


def test_out_of_memory_start_up():
    """With too little address space, the Solver raises MemoryError with qtmsolve's line."""
    with tempfile.TemporaryDirectory() as empty:
        # Room for the program and its small tables, not for the pruning table (563 MB).
        child = f"""
import resource, qtm
used = int(open('/proc/self/statm').read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (used + (300 << 20), resource.RLIM_INFINITY))
try:
    qtm.Solver(threads=1, table='{empty}/pruntable')
except MemoryError as e:
    print(e)
"""
        got = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True,
                             env={**os.environ, "PYTHONPATH": os.path.dirname(qtm.__file__)})
        assert got.returncode == 0, got.stderr
        solver = subprocess.run(["bash", "-c", f"ulimit -v 400000 && exec '{SOLVER}' -t1"],
                                cwd=empty, input="", capture_output=True, text=True)
        assert solver.returncode == 1
        line = solver.stdout.splitlines()[-1]
        assert line.startswith("out of memory: ")
        assert got.stdout.strip() == line
