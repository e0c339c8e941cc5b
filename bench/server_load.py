#!/usr/bin/env python3
"""The server's answer time under slow clients.

usage: bench/server_load.py SOLVER TABLE [ROUNDS [COUNTS]]

Starts `SOLVER --serve 127.0.0.1:0 -t2` on the pruning table TABLE and, for each count of slow
clients in COUNTS (by default 0, 30 and 200), opens that many connections that send the start
of a request and then one header line every half second (tests/server/slow_clients.py), starts
a search that runs until stopped, and times ROUNDS requests `GET /api/info`, one after the
other, each on a connection of its own, and then the `POST /api/stop` that ends the search. A
slow client is cut off five seconds after it has connected: everything is timed well before.

    bench/server_load.py build/qtmsolve build/table/pruntable
    bench/server_load.py build/qtmsolve build/table/pruntable 50 0,30,200,600
"""
import http.client
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "server"))
from slow_clients import SlowClients  # noqa: E402

solver, table = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 20
counts = [int(n) for n in sys.argv[4].split(",")] if len(sys.argv) > 4 else [0, 30, 200]
# The superflip: its search takes minutes on two threads.
LONG = "U R2 F B R B2 R U2 L B2 R U' D' R2 F R' L B2 U2 F2"

work = tempfile.TemporaryDirectory()
os.symlink(table, os.path.join(work.name, "pruntable"))
server = subprocess.Popen([solver, "--serve", "127.0.0.1:0", "-t2"], cwd=work.name,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
host, port = server.stdout.readline().strip()[len("http://"):].rstrip("/").split(":")
port = int(port)


def timed(method, path, body=None):
    """The milliseconds of one request on a connection of its own, and its answer."""
    start = time.monotonic()
    c = http.client.HTTPConnection(host, port, timeout=60)
    c.request(method, path, body=body)
    r = c.getresponse()
    data = r.read()
    c.close()
    return (time.monotonic() - start) * 1000, r.status, data


print(f"{'slow clients':>12} {'requests':>8} {'median ms':>10} {'worst ms':>9} "
      f"{'stop ms':>8}")
try:
    for count in counts:
        slow = SlowClients(host, port, count)
        search = http.client.HTTPConnection(host, port, timeout=60)
        search.request("POST", "/api/solve", body=json.dumps({"cube": LONG}))
        stream = search.getresponse()
        stream.readline()  # the search has begun
        times = []
        for _ in range(rounds):
            ms, status, _ = timed("GET", "/api/info")
            assert status == 200, status
            times.append(ms)
        stop, status, data = timed("POST", "/api/stop")
        assert json.loads(data) == {"stopped": True}, data
        elapsed = time.monotonic() - slow.started
        stream.read()
        search.close()
        slow.close()
        print(f"{count:>12} {rounds:>8} {statistics.median(times):>10.2f} {max(times):>9.2f} "
              f"{stop:>8.2f}" + ("" if elapsed < 4.5 else
                                 f"  (took {elapsed:.1f} s: the slow clients were cut off)"))
finally:
    server.terminate()
    server.wait()
    work.cleanup()
