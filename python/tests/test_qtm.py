"""The Python module against the solver itself: results equal to qtmsolve --json's objects in
every mode and both metrics, to goals and positions as well, refusals with the same reasons, the
cube's methods, the events of a search, Ctrl-C during a search, searches from several threads,
the tables shared by every Solver, and an out-of-memory start-up. Run in the directory of the
shared tables, with QTM_TEST_SOLVER naming qtmsolve."""
import concurrent.futures
import contextlib
import json
import os
import re
import resource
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


# The goals' tables of these tests are small enough to be made at each start, never saved.
# A pattern: the DFL and DLB corners solved and the DL edge flipped in its place, the rest open
# (the centres too).
BAR = "........................F..D..L..D........LDL........B"
# The 2x2x2 block at UFR, and the cross with the DFR corner (whose table of 4.6 MB is saved).
BLOCK = ".....U.UURR.R......FF..F.............................."
CROSS_AND_CORNER = "....U........R.RR.....F..FF.DDDDD.D.....L..L.....B..B."
# The lines, the goals and positions and the modes solved to them: (qtmsolve's arguments,
# solve's keywords); a position as a Cube is given as its text.
GOAL_LINES = [
    "D2 R F' U L2 B",
    "R U F  (a comment)",
    "U2 D2 F2 B2 L2 R2",  # symmetric
    LINES[3],  # solved
    LINES[4],  # F, as facelets
    "R x",  # refused
]
TARGETS = [
    (["--goal", "cross"], {"goal": "cross"}),
    (["--goal", "2x2x2", "+"], {"goal": "2x2x2", "all": True}),
    (["--goal", "eo", "+", "-s"], {"goal": "eo", "all": True, "reduce": False}),
    (["--goal", "dr", "+1"], {"goal": "dr", "extra": 1}),
    (["--goal", BAR, "--to", "R U", "+"], {"goal": BAR, "to": qtm.Cube("R U"), "all": True}),
    (["--to", "F2 U R'", "+"], {"to": "F2 U R'", "all": True}),
]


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
    if r.goal is not None:
        o["goal"] = r.goal
    if r.to is not None:
        o["to"] = r.to
    o["symmetries"] = r.symmetries
    o["solutions"] = [{"moves": m, "length": n} for m, n in zip(r.solutions, r.lengths)]
    o["optimal"] = r.optimal
    o["depths"] = r.depths
    return o


def assert_json_objects(solver, args, lines, keywords):
    expected = json_objects(args, lines)
    assert len(expected) == len(lines)
    for line, want in zip(lines, expected):
        if "error" in want:
            with pytest.raises(ValueError) as refused:
                solver.solve(line, **keywords)
            assert str(refused.value) == want["error"]
            continue
        got = solver.solve(line, **keywords)
        assert got.seconds >= 0
        del want["seconds"]
        assert list(as_json(got).items()) == list(want.items()), line
        assert got.moves == [s.split() for s in got.solutions]
        assert got.length == min(got.lengths)
        # A Cube of the line gives the same search.
        assert as_json(solver.solve(qtm.Cube(line), **keywords)) == as_json(got)


@pytest.mark.parametrize("metric_args,metric", METRICS)
@pytest.mark.parametrize("mode_args,keywords", MODES)
def test_results_are_the_json_objects(solvers, metric_args, metric, mode_args, keywords):
    assert_json_objects(solvers[metric], metric_args + mode_args, LINES, keywords)


@pytest.mark.parametrize("metric_args,metric", METRICS)
@pytest.mark.parametrize("target_args,keywords", TARGETS)
def test_goals_and_positions_are_the_json_objects(solvers, metric_args, metric, target_args,
                                                  keywords):
    assert_json_objects(solvers[metric], metric_args + target_args, GOAL_LINES, keywords)


# The refusals of goals and positions: (qtmsolve's arguments, solve's keywords).
REFUSED_TARGETS = [
    (["--goal", "crosss"], {"goal": "crosss"}),
    (["--goal", "....U........R.....F..F........D........L........B...."],
     {"goal": "....U........R.....F..F........D........L........B...."}),  # an edge in part
    (["--goal", "UUUUUUUUU" + "." * 45], {"goal": "UUUUUUUUU" + "." * 45}),  # corners in part
    (["--goal", "....U........R........F........D........L........B...."],
     {"goal": "....U........R........F........D........L........B...."}),  # no piece
    (["--to", "R x"], {"to": "R x"}),
    (["--goal", "cross", "--to", LINES[-1]], {"goal": "cross", "to": LINES[-1]}),
]


@pytest.mark.parametrize("args,keywords", REFUSED_TARGETS)
def test_refused_goals_and_positions(solvers, args, keywords):
    """The reason of qtmsolve's line, which names --to where the module names "to"; refused
    before any table work, as qtmsolve refuses them."""
    got = subprocess.run([SOLVER, "--json", *args], input="", capture_output=True, text=True)
    assert got.returncode == 2
    why = re.fullmatch(r"qtmsolve: (.*); see 'qtmsolve --help'\n", got.stderr).group(1)
    lines = []
    solver = qtm.Solver(progress=lines.append)
    with pytest.raises(ValueError) as refused:
        solver.solve("R U", **keywords)
    assert str(refused.value) == why.replace("for --to:", 'for "to":')
    assert lines == []
    # Before the line's own refusal, as qtmsolve reads no line then.
    with pytest.raises(ValueError) as refused:
        solver.solve("R x", **keywords)
    assert str(refused.value) == why.replace("for --to:", 'for "to":')


def test_goal_arguments(solvers):
    solver = solvers["quarter"]
    plain = solver.solve("R U")
    assert plain.goal is None and plain.to is None
    with pytest.raises(ValueError, match="goal is empty"):
        solver.solve("R U", goal="")
    with pytest.raises(ValueError, match="to is empty"):
        solver.solve("R U", to="")
    with pytest.raises(TypeError, match="to must be a qtm.Cube or a string, not int"):
        solver.solve("R U", to=3)
    with pytest.raises(TypeError):
        solver.solve("R U", goal=qtm.Cube("R"))
    # A position made by the module is given as its facelets; solved to itself it needs nothing.
    to = qtm.Cube("R U").apply("F")
    got = solver.solve("R U F", to=to)
    assert got.to == to.facelets() and got.solutions == [""]
    assert repr(solver.solve("R U F", goal="cross", to="R")) == (
        '<qtm.Result of "R U F" (quarter, goal cross, to R): 1 solutions, 1 moves>')
    # Every named goal is listed with its meaning, in the order of qtmsolve --help.
    names = qtm.goals()
    assert list(names) == ["cross", "xcross", "2x2x2", "2x2x3", "f2l", "corners", "eo", "dr"]
    help_text = " ".join(subprocess.run([SOLVER, "--help"], capture_output=True,
                                        text=True).stdout.split())
    for name, meaning in names.items():
        assert f" {name} {meaning} " in help_text, name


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
    # The same of a search to a goal and a position.
    target = {"all": True, "goal": "cross", "to": "R"}
    events = list(solvers["half"].solve_iter("R U F", **target))
    assert [k for k, _ in events] == ["symmetries", "solution", "depth", "done"]
    assert events[1][1] == {"moves": "F'", "length": 1}
    assert as_json(events[-1][1]) == as_json(solvers["half"].solve("R U F", **target))


def interrupt_after(seconds):
    main = threading.main_thread().ident
    timer = threading.Timer(seconds, lambda: signal.pthread_kill(main, signal.SIGINT))
    timer.start()
    return timer


@contextlib.contextmanager
def address_space(more):
    """At most `more` bytes of address space beyond what the process has: a search that does not
    stop fails on its memory, rather than taking the machine's."""
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    used = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
    resource.setrlimit(resource.RLIMIT_AS, (used + more, hard))
    try:
        yield
    finally:
        resource.setrlimit(resource.RLIMIT_AS, (soft, hard))


@pytest.mark.parametrize("how", ["solve", "solve_iter"])
@pytest.mark.parametrize("keywords", [
    {"all": True},  # minutes of search for all solutions of the random position
    {"goal": "cross", "extra": 9},  # tens of millions of solutions, hundreds of MB a second
])
def test_ctrl_c_stops_a_search(solvers, how, keywords):
    solver = solvers["quarter"]
    hard = qtm.Cube.random(seed=2)
    if "goal" in keywords:
        solver.solve("R", goal=keywords["goal"])  # its tables made beforehand
    with address_space(2 << 30):
        interrupt_after(0.3)
        start = time.monotonic()
        with pytest.raises(KeyboardInterrupt):
            if how == "solve":
                solver.solve(hard, **keywords)
            else:
                for _ in solver.solve_iter(hard, **keywords):
                    pass
        assert time.monotonic() - start < 1.3
    assert solver.solve("R U R' U'").solutions == ["U R U' R'"]


def test_threads_solve_at_once(solvers):
    lines = ["L F' D R' B U' L' D F", "R' D B L' U F' D' B R U", "F L D' B R' U F' L B D R'",
             "U R F' L D B' R' U' F L' D B"]
    alone = [as_json(solvers["quarter"].solve(l, all=True)) for l in lines]
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda l: as_json(solvers["quarter"].solve(l, all=True)), lines))
    assert together == alone
    # Four threads ask at once for a goal that is not made yet: its table is made once.
    made = []
    solver = qtm.Solver(threads=2, progress=made.append)
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda l: as_json(solver.solve(l, all=True, goal=BLOCK)), lines))
    assert [line.split(" (")[0] for line in made] == ["generating a table of the goal",
                                                      "generated a table of the goal"]
    assert together == [as_json(solver.solve(l, all=True, goal=BLOCK)) for l in lines]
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


def test_goal_tables_are_made_once_beside_the_pruning_table(solvers, capsys):
    """A goal's tables are made on its first search, with their lines to the Solver's callback,
    saved beside the pruning table when large (as qtmsolve does), kept for every later search,
    and loaded from their file by a new process; without a callback the lines go to stderr."""
    with tempfile.TemporaryDirectory() as tables:
        table = os.path.join(tables, "pruntable")
        os.symlink(os.path.abspath("pruntable"), table)
        lines = []
        solver = qtm.Solver(threads=2, table=table, progress=lines.append)
        first = solver.solve("R U F", all=True, goal=CROSS_AND_CORNER)
        (saved,) = [f for f in os.listdir(tables) if f.startswith("pruntable-goal-")]
        assert lines[0] == "generating a table of the goal (4.6 MB) on 2 threads"
        assert re.fullmatch(r"generated a table of the goal \(4\.6 MB\) in \d+\.\d\d s "
                            r"\(\d+ levels\)\.", lines[1]), lines[1]
        assert lines[2:] == [f"saving a table of the goal (4.6 MB) to {tables}/{saved}: done."]
        lines.clear()
        again = qtm.Solver(threads=2, progress=lines.append)
        for s in solver, again:
            assert as_json(s.solve("R U F", all=True, goal=CROSS_AND_CORNER)) == as_json(first)
        assert lines == []
        child = ("import qtm; lines = []; "
                 f"s = qtm.Solver(threads=2, table={table!r}, progress=lines.append); "
                 f"s.solve('R U F', goal={CROSS_AND_CORNER!r}); print(lines)")
        got = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True,
                             check=True,
                             env={**os.environ, "PYTHONPATH": os.path.dirname(qtm.__file__)})
        assert got.stdout == str([f"loading pruning table (538 MB) from {table}",
                                  f"loading a table of the goal (4.6 MB) from {tables}/{saved}"]
                                 ) + "\n"
        capsys.readouterr()
        qtm.Solver(metric="half", threads=2, table=table).solve("R U F", goal=CROSS_AND_CORNER)
        err = capsys.readouterr().err.splitlines()
        assert err[0] == "generating a table of the goal (4.6 MB) on 2 threads" and len(err) == 3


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
