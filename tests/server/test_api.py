"""The server's API against a real server on a free loopback port (qtmsolve --serve 127.0.0.1:0,
on the shared pruning table): the streams of POST /api/solve against qtmsolve --json on the same
lines in four modes and with goals and positions to solve to, the positions the server shows
and draws, a stop by the client's leaving, by POST /api/stop, by the time limit and by SIGTERM,
one search at a time, the refusal of every request that the server does not take, its bodies and
headers, and slow clients that hold up nobody; and a server of the half-turn metric (--htm): its
streams against qtmsolve --htm --json, its metric in /api/info, and the requests in the other
metric that each server answers, making that metric's tables on the first."""
import http.client
import json
import os
import signal
import socket
import subprocess
import tempfile
import time
import unittest
import zlib

from slow_clients import SlowClients

SOLVER = os.environ["SERVER_TEST_SOLVER"]
TABLE = os.environ["SERVER_TEST_TABLE"]
INPUT = os.environ["SERVER_TEST_INPUT"]
TIMEOUT = 60  # seconds for any one request or process, so that a fault never hangs the tests
# The superflip, whose search on two threads takes many minutes: every test stops it.
LONG = "U R2 F B R B2 R U2 L B2 R U' D' R2 F R' L B2 U2 F2"


class Server:
    """A qtmsolve --serve process in a fresh directory linking the shared tables."""

    def __init__(self, *args):
        self.work = tempfile.TemporaryDirectory()
        os.symlink(TABLE, os.path.join(self.work.name, "pruntable"))
        os.symlink(TABLE + "-htm", os.path.join(self.work.name, "pruntable-htm"))
        self.process = subprocess.Popen(
            [SOLVER, "--serve", "127.0.0.1:0", "-t2", *args], cwd=self.work.name,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.url = self.process.stdout.readline().strip()
        host, port = self.url[len("http://"):].rstrip("/").split(":")
        self.host, self.port = host, int(port)

    def connect(self):
        return http.client.HTTPConnection(self.host, self.port, timeout=TIMEOUT)

    def request(self, method, path, body=None, headers=None):
        """The status, headers and body of one request on a connection of its own."""
        c = self.connect()
        if isinstance(body, (dict, list)):
            body = json.dumps(body)
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        data = r.read()
        c.close()
        return r.status, r.headers, data

    def solve(self, body):
        """The events of a whole stream, as (name, data) pairs."""
        status, headers, data = self.request("POST", "/api/solve", body)
        assert status == 200, (status, data)
        assert headers["Content-Type"] == "text/event-stream", headers["Content-Type"]
        return events(data.decode())

    def open_stream(self, body):
        """A solve request whose stream is read line by line."""
        c = self.connect()
        c.request("POST", "/api/solve", body=json.dumps(body))
        r = c.getresponse()
        assert r.status == 200, r.status
        return c, r

    def raw(self, data, rest=b""):
        """The status, headers (names in lower case, each with the list of its values) and body
        of the answer to the bytes of a request sent as they are, on a connection of its own;
        rest is sent after the answer's first bytes have come (a client still sending)."""
        with socket.create_connection((self.host, self.port), timeout=TIMEOUT) as c:
            c.sendall(data)
            answer = c.recv(65536)
            try:
                c.sendall(rest)
            except OSError:
                pass  # the server has closed the connection, as it may after its answer
            while b"\r\n\r\n" not in answer:
                more = c.recv(65536)
                assert more, answer
                answer += more
            head, body = answer.split(b"\r\n\r\n", 1)
            lines = head.decode().split("\r\n")
            headers = {}
            for line in lines[1:]:
                name, value = line.split(":", 1)
                headers.setdefault(name.lower(), []).append(value.strip())
            length = int(headers.get("content-length", ["0"])[0])
            while len(body) < length:
                more = c.recv(65536)
                assert more, body
                body += more
            return int(lines[0].split()[1]), headers, body

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(TIMEOUT)
        self.close()
        return status

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        self.work.cleanup()


def timed(call):
    """The result of call() and the seconds it took."""
    start = time.monotonic()
    result = call()
    return result, time.monotonic() - start


def events(text):
    """The events of a stream: blocks of 'event: NAME' and 'data: JSON'."""
    found = []
    for block in text.split("\n\n"):
        if block:
            name, data = block.split("\n")
            assert name.startswith("event: ") and data.startswith("data: "), block
            found.append((name[len("event: "):], json.loads(data[len("data: "):])))
    return found


def next_event(response):
    """The next event of a stream read line by line."""
    name = response.readline().decode().rstrip("\n")
    data = response.readline().decode().rstrip("\n")
    blank = response.readline()
    assert name.startswith("event: ") and data.startswith("data: ") and blank == b"\n", name
    return name[len("event: "):], json.loads(data[len("data: "):])


def read_until(response, name):
    """The events of a stream up to the first of the given name, that one included."""
    seen = []
    while not seen or seen[-1][0] != name:
        seen.append(next_event(response))
    return seen


def without_seconds(obj):
    return {k: v for k, v in obj.items() if k != "seconds"}


def console_objects(args, data):
    """The objects of qtmsolve --json with these arguments on the bytes data."""
    console = subprocess.run([SOLVER, "--json", "-t2", "--table", TABLE, *args], input=data,
                             capture_output=True, timeout=TIMEOUT, check=True)
    return [json.loads(o) for o in console.stdout.splitlines()]


def assert_stream_says(test, got, want):
    """The events of a stream report exactly the --json object want, in order, and end with
    it; the cube event's first fields are the object's."""
    names = [n for n, _ in got]
    test.assertEqual(names[0], "cube")
    test.assertEqual(names[-1], "done")
    test.assertEqual(without_seconds(got[-1][1]), without_seconds(want))
    if "error" in want:
        test.assertEqual(got, [("cube", want), ("done", want)])
        return
    head = [k for k in want if k in ("input", "format", "metric", "goal", "to")]
    cube = got[0][1]
    shown = ["goalStickers"] * ("goal" in want) + ["toFacelets"] * ("to" in want)
    test.assertEqual(list(cube), head + ["facelets", "singmaster"] + shown)
    test.assertEqual([cube[k] for k in head], [want[k] for k in head])
    test.assertEqual(got[1], ("symmetries", {"symmetries": want["symmetries"]}))
    test.assertEqual([d for n, d in got if n == "solution"], want["solutions"])
    test.assertEqual([d for n, d in got if n == "depth"], want["depths"])
    test.assertNotIn("stopped", names)
    for name, data in got:
        if name == "progress":
            test.assertEqual(list(data), ["depth", "nodes", "rate", "seconds"])


def check_metric(test, server, metric, other, other_args):
    """A server says which metric it solves a request in that names none and which metrics'
    tables it has made; it answers a request in the other metric as qtmsolve --json does in
    that metric (other_args), making that metric's tables on the first such request; and it
    takes its own metric named."""
    status, headers, data = server.request("GET", "/api/info")
    test.assertEqual((status, headers["Content-Type"]), (200, "application/json"))
    info = json.loads(data)
    test.assertEqual((info["metric"], info["loaded"]), (metric, [metric]))
    got = server.solve({"cube": "R2 U", "metric": other})[-1][1]
    want = console_objects(other_args, b"R2 U\n")[0]
    test.assertEqual(without_seconds(got), without_seconds(want))
    both = sorted([metric, other], key=["quarter", "half"].index)
    test.assertEqual(json.loads(server.request("GET", "/api/info")[2])["loaded"], both)
    named = server.solve({"cube": "R2 U", "metric": metric})[-1][1]
    test.assertEqual(without_seconds(named), without_seconds(server.solve({"cube": "R2 U"})[-1][1]))
    test.assertEqual(named.get("metric", "quarter"), metric)


class ApiTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_streams_say_what_the_console_says(self):
        """Each stream ends with the object of qtmsolve --json for its line and mode, and on the
        way reports exactly that object's symmetries, solutions and depths, in order."""
        with open(INPUT, encoding="utf-8") as f:
            lines = f.read().splitlines()
        modes = [({}, []), ({"mode": "all"}, ["+"]), ({"mode": "+1"}, ["+1"]),
                 ({"mode": "all", "symmetry": False}, ["+", "-s"])]
        for fields, args in modes:
            with open(INPUT, "rb") as f:
                objects = console_objects(args, f.read())
            self.assertEqual(len(objects), len(lines))
            for line, want in zip(lines, objects):
                with self.subTest(line=line, mode=args):
                    assert_stream_says(self, self.server.solve({"cube": line, **fields}), want)

    def test_goals_and_positions(self):
        """A request's goal and position are those of --goal and --to: its stream says what
        qtmsolve --json says with them, and one the command line refuses is refused with 400
        and the same reason."""
        with open(INPUT, encoding="utf-8") as f:
            lines = f.read().splitlines()[:9]
        pattern = "....U........R.......FF.F..D..DD.D.....LLLLLL....BB..B"
        cases = [({"goal": "cross"}, ["--goal", "cross"]),
                 ({"goal": "dr", "mode": "all"}, ["--goal", "dr", "+"]),
                 ({"to": "R U"}, ["--to", "R U"]),
                 ({"goal": "2x2x2", "to": "F2 U", "mode": "+1", "symmetry": False},
                  ["--goal", "2x2x2", "--to", "F2 U", "+1", "-s"]),
                 ({"goal": pattern, "mode": "all"}, ["--goal", pattern, "+"])]
        for fields, args in cases:
            objects = console_objects(args, "\n".join(lines).encode() + b"\n")
            for line, want in zip(lines, objects):
                with self.subTest(line=line, fields=fields):
                    assert_stream_says(self, self.server.solve({"cube": line, **fields}), want)
        partial = "....U........R.....F..F........D........L........B...."
        for fields, option in [({"goal": "crosss"}, ["--goal", "crosss"]),
                               ({"goal": partial}, ["--goal", partial]),
                               ({"to": "R x"}, ["--to", "R x"])]:
            with self.subTest(fields=fields):
                refused = subprocess.run([SOLVER, *option], capture_output=True, text=True)
                self.assertEqual(refused.returncode, 2)
                reason = refused.stderr[len("qtmsolve: "):-len("; see 'qtmsolve --help'\n")]
                status, _, data = self.server.request("POST", "/api/solve", {"cube": "R U", **fields})
                self.assertEqual(status, 400)
                self.assertEqual(json.loads(data)["error"],
                                 reason.replace("for --to", "for \"to\""))
        for fields in [{"goal": ""}, {"goal": 5}, {"to": ""}, {"to": ["R"]}]:
            with self.subTest(fields=fields):
                status, _, data = self.server.request("POST", "/api/solve", {"cube": "R U", **fields})
                self.assertEqual(status, 400)
                self.assertIn("must be", json.loads(data)["error"])

    def test_goals_for_a_page(self):
        """/api/info lists the named goals with the meanings of qtmsolve --help and the
        patterns of those that have one (not eo and dr); a reading with a goal gives the
        stickers it looks at (a named goal's are its pattern's), and one with a position its
        facelets."""
        goals = json.loads(self.server.request("GET", "/api/info")[2])["goals"]
        helped = " ".join(subprocess.run([SOLVER, "--help"], capture_output=True, text=True,
                                         check=True).stdout.split())
        self.assertEqual([g["name"] for g in goals],
                         ["cross", "xcross", "2x2x2", "2x2x3", "f2l", "corners", "eo", "dr"])
        solved = "UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB"
        read = lambda fields: json.loads(self.server.request(
            "POST", "/api/read", {"cube": solved, **fields})[2])
        for g in goals:
            with self.subTest(g["name"]):
                self.assertIn(f"{g['name']} {g['meaning']}", helped)
                self.assertEqual("pattern" in g, g["name"] not in ("eo", "dr"))
                stickers = read({"goal": g["name"]})["goalStickers"]
                self.assertEqual(stickers, g.get("pattern", stickers))
                if "pattern" in g:
                    self.assertEqual(read({"goal": g["pattern"]})["goalStickers"], stickers)
        after = json.loads(self.server.request("POST", "/api/read", {"cube": "R U"})[2])
        self.assertEqual(read({"to": "R U"})["toFacelets"], after["facelets"])

    def test_positions_read_back(self):
        """The facelets and the Singmaster text that the cube event gives are the position of
        the line: read as lines themselves, they give the same solutions. A random position is
        one the solver accepts, shown the same in both forms."""
        for line in ["R U R' U'", "U2 D2 F2 B2 L2 R2", "L F' D R' B U' L' D F"]:
            got = self.server.solve({"cube": line})
            cube, done = got[0][1], got[-1][1]
            self.assertEqual(len(cube["facelets"]), 54)
            for form, text in [("facelets", cube["facelets"]), ("singmaster", cube["singmaster"])]:
                back = self.server.solve({"cube": text})
                self.assertEqual(back[0][1]["format"], form, text)
                self.assertEqual(back[0][1]["facelets"], cube["facelets"])
                self.assertEqual(back[-1][1]["solutions"], done["solutions"], text)
        seen = set()
        for _ in range(3):
            status, headers, data = self.server.request("GET", "/api/random")
            self.assertEqual(status, 200)
            self.assertEqual(headers["Content-Type"], "application/json")
            position = json.loads(data)
            self.assertEqual(list(position), ["facelets", "singmaster"])
            seen.add(position["facelets"])
            # Its optimal search takes long: the reading of the line is what counts here.
            c, r = self.server.open_stream({"cube": position["facelets"]})
            cube = next_event(r)[1]
            self.assertEqual(self.server.request("POST", "/api/stop")[0], 200)
            self.assertEqual(read_until(r, "done")[-1][1]["optimal"], False)
            c.close()
            self.assertEqual(cube["format"], "facelets")
            self.assertNotIn("error", cube)
            self.assertEqual(cube["facelets"], position["facelets"])
            self.assertEqual(cube["singmaster"], position["singmaster"])
        self.assertEqual(len(seen), 3)

    def test_read_gives_the_cube_event(self):
        """POST /api/read gives each line as a solve's cube event gives it, refusals included,
        and refuses a body as a solve does."""
        with open(INPUT, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for line in lines:
            with self.subTest(line=line):
                status, headers, data = self.server.request("POST", "/api/read", {"cube": line})
                self.assertEqual((status, headers["Content-Type"]), (200, "application/json"))
                self.assertEqual(json.loads(data), self.server.solve({"cube": line})[0][1])
        for body in [{"cube": ""}, {"cube": "R U", "mode": "fast"}, "{\"cube\": "]:
            with self.subTest(body=body):
                self.assertEqual(self.server.request("POST", "/api/read", body)[0], 400)

    def test_leaving_client_stops_its_search(self):
        """A client that goes away in the middle of a search frees the server at once: the next
        request is served, and no search is left to stop."""
        c, r = self.server.open_stream({"cube": LONG})
        read_until(r, "progress")
        c.sock.shutdown(socket.SHUT_RDWR)
        c.close()
        start = time.monotonic()
        got = self.server.solve({"cube": "R U"})
        self.assertLess(time.monotonic() - start, 1.0)
        self.assertEqual(got[-1][1]["solutions"], [{"moves": "U' R'", "length": 2}])
        self.assertEqual(json.loads(self.server.request("POST", "/api/stop")[2]),
                         {"stopped": False})

    def test_one_search_at_a_time_and_stop(self):
        """While a search runs, a second one is refused with 503 and Retry-After; POST /api/stop
        ends the first within a second, its stream saying so and giving what was completed."""
        c, r = self.server.open_stream({"cube": LONG})
        before = read_until(r, "progress")
        status, headers, data = self.server.request("POST", "/api/solve", {"cube": "R U"})
        self.assertEqual(status, 503)
        self.assertEqual(headers["Retry-After"], "1")
        self.assertIn("one search at a time", json.loads(data)["error"])
        start = time.monotonic()
        self.assertEqual(json.loads(self.server.request("POST", "/api/stop")[2]), {"stopped": True})
        after = read_until(r, "done")
        self.assertLess(time.monotonic() - start, 1.0)
        c.close()
        self.assertEqual(after[-2], ("stopped", {"reason": "stop"}))
        done = after[-1][1]
        self.assertEqual(done["optimal"], False)
        self.assertEqual(done["solutions"], [])
        self.assertEqual(done["symmetries"], 48)
        self.assertEqual(done["depths"], [d for n, d in before + after if n == "depth"])
        self.assertEqual(self.server.solve({"cube": "R U"})[-1][0], "done")

    def test_requests_that_are_refused(self):
        """Every request the server does not take, with its status and a message."""
        port = self.server.port
        cases = [
            # (method, path, body, headers, status)
            ("POST", "/api/solve", "{\"cube\": \"" + "R" * 5000 + "\"}", {}, 413),
            ("POST", "/api/solve", "{\"cube\": ", {}, 400),
            ("POST", "/api/solve", "[\"R U\"]", {}, 400),
            ("POST", "/api/solve", {}, {}, 400),
            ("POST", "/api/solve", {"cube": 5}, {}, 400),
            ("POST", "/api/solve", {"cube": ""}, {}, 400),
            ("POST", "/api/solve", {"cube": "R " * 128}, {}, 400),  # 256 bytes
            ("POST", "/api/solve", {"cube": "R U\nU"}, {}, 400),
            ("POST", "/api/solve", {"cube": "R U", "mode": "fast"}, {}, 400),
            ("POST", "/api/solve", {"cube": "R U", "mode": "+0"}, {}, 400),
            ("POST", "/api/solve", {"cube": "R U", "mode": 1}, {}, 400),
            ("POST", "/api/solve", {"cube": "R U", "symmetry": "yes"}, {}, 400),
            ("POST", "/api/solve", {"cube": "R U", "metric": "htm"}, {}, 400),
            ("POST", "/api/solve", {"cube": "R U", "metric": None}, {}, 400),
            ("POST", "/api/solve", "{\"cube\": \"R \xff\"}".encode("latin-1"), {}, 400),
            ("GET", "/api/random", None, {"Host": "rebound.example:%d" % port}, 403),
            ("GET", "/api/random", None, {"Host": "127.0.0.1:%d" % (port + 1)}, 403),
            ("POST", "/api/stop", None, {"Origin": "http://rebound.example"}, 403),
            ("GET", "/nothing.html", None, {}, 404),
            ("GET", "/api/solve", None, {}, 405),
            ("POST", "/", "{}", {}, 405),
            ("DELETE", "/api/stop", None, {}, 405),
            ("POST", "/api/info", "{}", {}, 405),
            ("GET", "/api/read", None, {}, 405),
        ]
        for method, path, body, headers, status in cases:
            with self.subTest(method=method, path=path, body=body, headers=headers):
                got, got_headers, data = self.server.request(method, path, body, headers)
                self.assertEqual(got, status, data)
                self.assertEqual(got_headers["Content-Type"], "application/json")
                self.assertTrue(json.loads(data)["error"])
                if status == 405:
                    self.assertIn(got_headers["Allow"], ["POST", "GET, HEAD"])
        # The limits themselves are taken: 255 bytes, the loopback names, the page's origin.
        self.assertEqual(self.server.solve({"cube": "R " * 127 + "U"})[-1][0], "done")
        for host in ["localhost:%d" % port, "127.0.0.1:%d" % port]:
            headers = {"Host": host, "Origin": "http://" + host}
            self.assertEqual(self.server.request("POST", "/api/stop", None, headers)[0], 200)
        # A stop needs no body, nor even a length (as curl -X POST sends it).
        c = self.server.connect()
        c.putrequest("POST", "/api/stop")
        c.endheaders()
        r = c.getresponse()
        self.assertEqual((r.status, json.loads(r.read())), (200, {"stopped": False}))
        c.close()

    def test_metric(self):
        check_metric(self, self.server, "quarter", "half", ["--htm"])

    def test_page_files(self):
        """The page and three.js's module (with the core it imports), with their types; the
        scripts as they are, at once, also to a client that takes brotli (which the HTTP library
        would spend seconds on for three.js's core)."""
        status, headers, index = self.server.request("GET", "/")
        self.assertEqual((status, headers["Content-Type"]), (200, "text/html; charset=utf-8"))
        self.assertEqual(self.server.request("GET", "/index.html")[2], index)
        self.assertEqual(self.server.request("HEAD", "/")[0], 200)
        for name in ["three.module.js", "three.core.js"]:
            start = time.monotonic()
            status, headers, data = self.server.request(
                "GET", "/vendor/" + name, headers={"Accept-Encoding": "br, gzip"})
            self.assertLess(time.monotonic() - start, 0.5, name)
            self.assertEqual((status, headers["Content-Type"], headers["Content-Encoding"]),
                             (200, "application/x-javascript; charset=utf-8", None))
            self.assertIn(b"export", data)


    def test_slow_clients_hold_up_nobody(self):
        """30 clients that trickle a header line every half second and 200 that send nothing
        hold no thread: with a search running, a request and a stop are answered at once; the
        tricklers are answered 408 once their five seconds for the headers are up, which no
        trickle renews."""
        slow = SlowClients(self.server.host, self.server.port, 30, idle=200)
        try:
            c, r = self.server.open_stream({"cube": LONG})
            read_until(r, "progress")
            (status, _, data), took = timed(lambda: self.server.request("GET", "/api/info"))
            self.assertEqual((status, json.loads(data)["metric"]), (200, "quarter"))
            self.assertLess(took, 1.0)
            (status, _, data), took = timed(lambda: self.server.request("POST", "/api/stop"))
            self.assertEqual((status, json.loads(data)), (200, {"stopped": True}))
            self.assertLess(took, 1.0)
            after = read_until(r, "done")
            c.close()
            self.assertEqual(after[-2], ("stopped", {"reason": "stop"}))

            answers = slow.answers()
            took = time.monotonic() - slow.started
            self.assertTrue(4.5 < took < 7.0, took)
            for data in answers:
                self.assertTrue(data.startswith(b"HTTP/1.1 408 "), data)
                self.assertIn(b"did not arrive in time", data)
        finally:
            slow.close()

    def test_bodies_and_headers_that_are_refused(self):
        """A body past 4096 bytes is refused with 413 as soon as its length or its chunks
        pass the limit, before the rest is sent; a compressed one with 415; framing the server
        does not take, a number past a double's range and a header given twice with 400; with
        the reason as JSON, and nothing of the JSON library's exceptions in a header."""
        host = "127.0.0.1:%d" % self.server.port

        def post(headers, body=b""):
            head = "POST /api/solve HTTP/1.1\r\nHost: %s\r\n%s\r\n" % (
                host, "".join(h + "\r\n" for h in headers))
            return head.encode() + body

        def chunked(body, size=1000):
            pieces = [body[i:i + size] for i in range(0, len(body), size)]
            return b"".join(b"%x\r\n%s\r\n" % (len(p), p) for p in pieces) + b"0\r\n\r\n"

        def length(body):
            return "Content-Length: %d" % len(body)

        big = json.dumps({"cube": "R" * 5000}).encode()
        small = b'{"cube": "R U"}'
        cases = [
            # (what, the request's bytes, bytes sent after the answer has begun, status)
            ("chunks past the limit", post(["Transfer-Encoding: chunked"], chunked(big)), b"", 413),
            ("a chunk of 256 MB", post(["Transfer-Encoding: chunked"], b"10000000\r\n" + b"R" * 65536),
             b"R" * (1 << 20), 413),
            ("a length of 256 MB", post(["Content-Length: 268435456"]), b"R" * (1 << 20), 413),
            ("gzip", post(["Content-Encoding: gzip", length(zlib.compress(small))],
                          zlib.compress(small)), b"", 415),
            ("gzip chunks", post(["Content-Encoding: gzip", "Transfer-Encoding: chunked"],
                                 chunked(zlib.compress(b'{"cube": "' + b"R" * 100000 + b'"}'))),
             b"", 415),
            ("another transfer coding", post(["Transfer-Encoding: gzip"], small), b"", 400),
            ("a length and chunks", post(["Transfer-Encoding: chunked", length(small)],
                                         chunked(small)), b"", 400),
            ("a length that is no number", post(["Content-Length: 1e3"], small), b"", 400),
            ("no length", post([], small), b"", 411),
            ("a number past a double's range",
             post([length(b'{"cube": "R U", "n": 1e999999}')], b'{"cube": "R U", "n": 1e999999}'),
             b"", 400),
            ("3000 digits", post([length(b'{"cube": "R U", "n": %s}' % (b"9" * 3000))],
                                 b'{"cube": "R U", "n": %s}' % (b"9" * 3000)), b"", 400),
            ("two Hosts", post(["Host: rebound.example", length(small)], small), b"", 400),
            ("two Origins", post(["Origin: http://" + host, "Origin: http://rebound.example",
                                  length(small)], small), b"", 400),
            ("two lengths", post([length(small), "Content-Length: 5"], small), b"", 400),
        ]
        for what, data, rest, status in cases:
            with self.subTest(what):
                got, headers, body = self.server.raw(data, rest)
                self.assertEqual(got, status, body)
                self.assertEqual(headers["content-type"], ["application/json"])
                self.assertTrue(json.loads(body)["error"])
                self.assertNotIn("exception_what", headers)
        # Within the limit, in chunks, a request is taken.
        got, headers, body = self.server.raw(post(["Transfer-Encoding: chunked"], chunked(small, 4)))
        self.assertEqual(got, 200, body)

class HalfTurnTest(unittest.TestCase):
    """A server started with --htm: its streams against qtmsolve --htm --json, in the modes a
    request names, the metric it solves by default, and requests in the other one."""

    # (line, the request's fields, the console's mode arguments)
    CASES = [
        ("R2 U' F", {"metric": "half"}, []),  # a half turn among quarter turns
        ("U2 D2 F2 B2 L2 R2", {"mode": "all"}, ["+"]),  # 48 symmetries, 6 half turns
        ("B L' D F2 R U' L2 B' D2 R'", {"mode": "+1", "symmetry": False}, ["+1", "-s"]),
        ("R x", {}, []),  # refused, its object naming the metric
    ]

    @classmethod
    def setUpClass(cls):
        # The console's objects first: each process holds the half-turn table, 1.2 GB.
        cls.want = [console_objects(["--htm", *args], line.encode() + b"\n")
                    for line, _, args in cls.CASES]
        cls.server = Server("--htm")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_streams_say_what_the_console_says(self):
        for (line, fields, args), want in zip(self.CASES, self.want):
            with self.subTest(line=line, mode=args):
                self.assertEqual(len(want), 1)
                self.assertEqual(want[0]["metric"], "half")
                assert_stream_says(self, self.server.solve({"cube": line, **fields}), want[0])

    def test_metric(self):
        check_metric(self, self.server, "half", "quarter", [])


class StopTest(unittest.TestCase):
    def test_time_limit_and_sigterm(self):
        """With --max-seconds 1 a search is stopped after a second; SIGTERM in the middle of a
        search stops it, ends its stream, and the server exits with status 0 at once, with slow
        clients connected."""
        server = Server("--max-seconds", "1")
        try:
            start = time.monotonic()
            got = server.solve({"cube": LONG})
            self.assertLess(abs(time.monotonic() - start - 1.0), 0.5)
            self.assertEqual(got[-2], ("stopped", {"reason": "time limit"}))
            self.assertEqual(got[-1][1]["optimal"], False)

            # Slow and idle clients do not hold up the end.
            slow = SlowClients(server.host, server.port, 30, idle=30)
            c, r = server.open_stream({"cube": LONG})
            read_until(r, "symmetries")
            start = time.monotonic()
            server.process.send_signal(signal.SIGTERM)
            after = read_until(r, "done")
            self.assertEqual(after[-2], ("stopped", {"reason": "shutdown"}))
            self.assertEqual(server.process.wait(TIMEOUT), 0)
            self.assertLess(time.monotonic() - start, 1.0)
            c.close()
            slow.close()
            with self.assertRaises(OSError):
                socket.create_connection((server.host, server.port), timeout=5)
        finally:
            server.close()


if __name__ == "__main__":
    unittest.main()
