#!/usr/bin/python3
"""The page under a stream of tens of thousands of solutions.

usage: bench/page_stream.py SOLVER TABLE [MODE [LINE [THREADS]]]

Starts `SOLVER --serve 127.0.0.1:0` on the pruning table TABLE (on THREADS threads, by default
all), opens its page in Debian's headless Chromium as the browser test does (with WebGL on the
CPU), and solves LINE (by default R U R' U' F2 D) in MODE (by default +6: 65,222 solutions, a
stream of about 10 MB). A timer on the page ticks every 10 ms meanwhile; the figures are the
seconds from Solve until the list's count shows every solution (more than one page of them) and
until the page has taken the stream's end, the server's own seconds for the search, and the worst lateness of the timer,
which is the longest time the page's main thread was too busy to answer.

    bench/page_stream.py build/qtmsolve build/table/pruntable
    bench/page_stream.py build/qtmsolve build/table/pruntable +5
    bench/page_stream.py build/qtmsolve build/table/pruntable +2 "R U R' U' R' F R2 U' R' U' R U R' F'" 4
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

solver, table = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
mode = sys.argv[3] if len(sys.argv) > 3 else "+6"
line = sys.argv[4] if len(sys.argv) > 4 else "R U R' U' F2 D"
threads = sys.argv[5] if len(sys.argv) > 5 else str(os.cpu_count())

# The browser test's way of starting Chromium; it reads its folders from the environment.
here = os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp(prefix="qtm-page-bench-")
os.environ.update(PAGE_TEST_SOLVER=solver, PAGE_TEST_TABLE=table, PAGE_TEST_SHOTS=work)
sys.path.insert(0, os.path.join(here, "..", "tests", "browser"))
from page_test import start_chromium  # noqa: E402

os.symlink(table, os.path.join(work, "pruntable"))
server = subprocess.Popen([solver, "--serve", "127.0.0.1:0", "-t" + threads], cwd=work,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
base = server.stdout.readline().strip().rstrip("/")
driver = None
try:
    driver = start_chromium(True, work)
    fragment = urllib.parse.urlencode({"cube": line, "mode": mode})
    driver.get(base + "/#" + fragment)
    deadline = time.monotonic() + 30
    while not driver.execute_script("return window.qtmPage !== undefined"):
        assert time.monotonic() < deadline, "the page did not load"
        time.sleep(0.05)
    driver.execute_script("""
        const b = window.bench = {worst: 0, last: performance.now(), ended: qtmPage.solvesEnded(),
                                  labels: [], label: ''};
        b.timer = setInterval(() => {
          const now = performance.now();
          b.worst = Math.max(b.worst, now - b.last - 10);
          b.last = now;
          const label = document.getElementById('page-label').textContent;
          if (label !== b.label) b.labels.push([now - b.start, b.label = label]);
          if (!b.done && qtmPage.solvesEnded() > b.ended) b.done = now - b.start;
        }, 10);
        b.start = performance.now();
        document.getElementById('solve').click();""")
    deadline = time.monotonic() + 600
    while not driver.execute_script("return bench.done"):
        assert time.monotonic() < deadline, "the search did not end"
        time.sleep(0.2)
    time.sleep(0.1)  # a frame or two, for the list's last drawing
    b = driver.execute_script("return bench")
    count = driver.execute_script("return qtmPage.solutions().length")
    # When the list's count first read the final count.
    final = " of " + f"{count:,}"
    counted = next(t for t, label in b["labels"] if label.endswith(final))
    progress = driver.execute_script("return document.getElementById('progress').textContent")
    print(f"{line}, {mode}, {threads} threads: {count} solutions ({progress})")
    print(f"list counting every solution after {counted / 1000:.2f} s, "
          f"the stream's end taken after {b['done'] / 1000:.2f} s")
    print(f"worst lateness of a 10 ms timer on the page meanwhile: {b['worst']:.0f} ms")
finally:
    if driver:
        driver.quit()
    server.terminate()
    server.wait()
    shutil.rmtree(work, ignore_errors=True)
