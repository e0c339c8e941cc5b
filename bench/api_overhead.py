#!/usr/bin/env python3
"""The server's cost per request against the console's per line, on short scrambles.

usage: bench/api_overhead.py SOLVER TABLE [COUNT [SEED [THREADS]]]

Makes COUNT scrambles of 6 to 8 random quarter turns (Python's random.Random(SEED)), then, once
each has started its tables and answered one line: feeds them all to one `SOLVER --json
-tTHREADS` process and reads its objects, and posts them one after the other to one
`SOLVER --serve 127.0.0.1:0 -tTHREADS` from one client on one connection at a time, reading
each whole stream. Prints both rates in lines per second and checks that the objects agree.

    bench/api_overhead.py build/qtmsolve build/table/pruntable
    bench/api_overhead.py build/qtmsolve build/table/pruntable 1000 2 4
"""
import http.client
import json
import random
import subprocess
import sys
import time

solver, table = sys.argv[1], sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
seed = int(sys.argv[4]) if len(sys.argv) > 4 else 1
threads = sys.argv[5] if len(sys.argv) > 5 else "4"

rng = random.Random(seed)
moves = [f + s for f in "URFDLB" for s in ("", "'")]
lines = [" ".join(rng.choice(moves) for _ in range(rng.randint(6, 8))) for _ in range(count)]


def without_seconds(obj):
    obj.pop("seconds", None)
    return obj


def console():
    p = subprocess.Popen([solver, "--json", "-t" + threads, "--table", table],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True)
    p.stdin.write("R U\n")
    p.stdin.flush()
    p.stdout.readline()
    start = time.perf_counter()
    p.stdin.write("".join(line + "\n" for line in lines))
    p.stdin.close()
    objects = [without_seconds(json.loads(p.stdout.readline())) for _ in lines]
    took = time.perf_counter() - start
    p.wait()
    return took, objects


def server():
    p = subprocess.Popen([solver, "--serve", "127.0.0.1:0", "-t" + threads, "--table", table],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    host, port = p.stdout.readline().strip()[len("http://"):].rstrip("/").split(":")
    connection = http.client.HTTPConnection(host, int(port), timeout=60)

    def solve(line):
        connection.request("POST", "/api/solve", body=json.dumps({"cube": line}),
                           headers={"Content-Type": "application/json"})
        response = connection.getresponse()
        text = response.read().decode()
        if response.headers.get("Connection", "").lower() == "close" or response.will_close:
            connection.close()
        return json.loads(text.rstrip("\n").rsplit("\ndata: ", 1)[1])

    solve("R U")
    start = time.perf_counter()
    objects = [without_seconds(solve(line)) for line in lines]
    took = time.perf_counter() - start
    connection.close()
    p.terminate()
    p.wait()
    return took, objects


console_time, console_objects = console()
server_time, server_objects = server()
if console_objects != server_objects:
    sys.exit("the server's objects differ from the console's")
print(f"{count} scrambles of 6 to 8 quarter turns, {threads} threads")
print(f"console --json: {console_time:.3f} s, {count / console_time:.0f} lines per second")
print(f"server, one client: {server_time:.3f} s, {count / server_time:.0f} requests per second")
print(f"overhead per request: {(server_time - console_time) / count * 1e3:.3f} ms")
