"""The page in headless Chromium, against a real `qtmsolve --serve` on a loopback port.

Debian's Chromium, driven through Debian's chromedriver by Debian's Selenium; nothing is
downloaded. Each group of tests has a server of its own, in a fresh directory that links the
shared pruning tables, serving the quarter-turn metric or, with --htm, the half-turn one. Each
state the page passes through is saved as a screenshot in $QTM_PAGE_SCREENSHOTS (by default
the test's own folder in the build); page.png is the one the README shows.

The page's cube is read through window.qtmPage, its read-only hook for tests.
"""
import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select

SOLVER = os.environ["PAGE_TEST_SOLVER"]
TABLE = os.environ["PAGE_TEST_TABLE"]
SHOTS = os.environ.get("QTM_PAGE_SCREENSHOTS") or os.environ["PAGE_TEST_SHOTS"]

SOLVED = "UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB"
AFTER_F = "UUUUUULLLURRURRURRFFFFFFFFFRRRDDDDDDLLDLLDLLDBBBBBBBBB"
# A short scramble (its optimal solutions are 9 quarter turns: solved at once) and the T
# permutation, which has 16 optimal solutions of 15 quarter turns up to symmetry.
SCRAMBLE = "R U' F L' D B R' U2"
T_PERM = "R U R' U' R' F R2 U' R' U' R U R' F'"
# A scramble of half and quarter turns whose optimal solution in the half-turn metric (6 face
# turns) has half turns in it.
HTM_SCRAMBLE = "R2 U F2 L' D2 B"
# The superflip, whose search takes minutes on two threads.
LONG = "U R2 F B R B2 R U2 L B2 R U' D' R2 F R' L B2 U2 F2"
# A random position whose search takes minutes on two threads and reaches 14 moves at once.
HARD = "BL RD RU FL RF DB DF UB UF BR UL LD DRF UFR BDL BRD UBL DFL FUL RBU"
# A scramble with thousands of solutions a few moves longer than optimal: 5,246 with +5.
MANY_SOLUTIONS = "R U R' U' F2 D"
# The D cross: its edges' stickers in their places, and the block of the DLF and DLB corners
# with the DL, FL and BL edges as a pattern (and its stickers).
CROSS = {16: "R", 25: "F", 28: "D", 30: "D", 32: "D", 34: "D", 43: "L", 52: "B"}
BLOCK = "....U........R.......FF.F..D..DD.D.....LLLLLL....BB..B"
# A pattern with the UF edge given in part, which no cube can be asked for.
PARTIAL = "....U........R.....F..F........D........L........B...."


def start_server(*args):
    """A server in a fresh directory linking the shared tables; port 0 lets it choose a free
    port, which the one line of its standard output names."""
    work = tempfile.mkdtemp(prefix="qtm-page-")
    for name in ["pruntable", "pruntable-htm"]:
        os.symlink(os.path.join(os.path.dirname(TABLE), name), os.path.join(work, name))
    os.makedirs(SHOTS, exist_ok=True)
    process = subprocess.Popen([SOLVER, "--serve", "127.0.0.1:0", "-t2", *args], cwd=work,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    server = dict(work=work, process=process)
    url = process.stdout.readline().strip()  # once the table is loaded
    if not url.startswith("http://127.0.0.1:"):
        stop_server(server)
        raise RuntimeError(f"qtmsolve --serve printed {url!r} (status {process.poll()})")
    server["base"] = url.rstrip("/")
    return server


def stop_server(server):
    process = server["process"]
    process.terminate()
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
    process.stdout.close()
    shutil.rmtree(server["work"], ignore_errors=True)


def start_chromium(webgl, work):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", f"--user-data-dir={profile}",
                "--window-size=1320,860", "--hide-scrollbars",
                # A container's /dev/shm can be too small for Chromium's shared memory.
                "--disable-dev-shm-usage"]:
        options.add_argument(arg)
    # WebGL on the CPU, where this Chromium has it; otherwise the page shows its net.
    options.add_argument("--use-angle=swiftshader" if webgl else "--disable-3d-apis")
    if webgl:
        options.add_argument("--enable-unsafe-swiftshader")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


class PageCase(unittest.TestCase):
    """What the tests share: a server and a browser of their own, and helpers to drive the
    page."""
    webgl = True
    server_args = ()

    @classmethod
    def setUpClass(cls):
        cls.server = start_server(*cls.server_args)
        cls.base = cls.server["base"]
        try:
            cls.driver = start_chromium(cls.webgl, cls.server["work"])
        except Exception:
            stop_server(cls.server)
            raise
        cls.view_seen = None

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        stop_server(cls.server)

    # ---- helpers ----

    def js(self, expression, *args):
        return self.driver.execute_script("return " + expression, *args)

    def wait_until(self, expression, timeout=20):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.js(expression):
                return
            time.sleep(0.05)
        self.fail(f"timed out waiting for {expression}")

    def open(self, fragment=""):
        """Loads the page anew (a change of the fragment alone would not)."""
        self.driver.get("about:blank")
        self.driver.get(self.base + "/" + ("#" + fragment if fragment else ""))
        self.wait_until("window.qtmPage !== undefined")
        if type(self).view_seen is None:
            type(self).view_seen = self.js("qtmPage.view()")
            print(f"\n{type(self).__name__}: the page drew the cube in "
                  + ("3D (WebGL)" if self.view_seen == "3d" else "2D (the net, without WebGL)"))

    def fresh(self):
        """The page as a link without a fragment opens it: the solved cube, the default mode.
        Once loaded, the page is reset through its own link handling (an empty line in the
        fragment), which costs less than a load of three.js."""
        if self.js("window.qtmPage === undefined"):
            self.open()
            return
        self.wait_until("!qtmPage.solving() && !qtmPage.playback().animating")
        self.driver.execute_script("location.hash = 'cube='")
        self.wait_until(f"qtmPage.position() === '{SOLVED}' && location.hash === ''")

    def follow_link(self, fragment):
        """The page as a link with this fragment shows it, opened in the tab of the page."""
        self.wait_until("!qtmPage.solving() && !qtmPage.playback().animating")
        self.driver.execute_script("location.hash = arguments[0]", fragment)
        line = urllib.parse.parse_qs(fragment)["cube"][0]
        self.wait_until(f"document.getElementById('line').value === {json.dumps(line)}")

    def shot(self, name, whole=False):
        """A screenshot of the window, or with whole=True of the whole page."""
        path = os.path.join(SHOTS, self.shot_prefix + name + ".png")
        if not whole:
            self.driver.save_screenshot(path)
            return
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot",
                                           {"captureBeyondViewport": True, "format": "png"})
        with open(path, "wb") as f:
            f.write(base64.b64decode(shot["data"]))

    def swipe(self, element, dx, dy):
        """A finger drawn over the middle of an element by (dx, dy) px in ten steps."""
        box = self.js("arguments[0].getBoundingClientRect().toJSON()", element)
        x, y = box["x"] + box["width"] / 2, box["y"] + box["height"] / 2
        touch = lambda kind, points: self.driver.execute_cdp_cmd(
            "Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})
        touch("touchStart", [{"x": x, "y": y}])
        for k in range(1, 11):
            touch("touchMove", [{"x": x + dx * k / 10, "y": y + dy * k / 10}])
        touch("touchEnd", [])

    def element(self, id):
        return self.driver.find_element(By.ID, id)

    def paint(self, index, face):
        self.driver.find_element(By.CSS_SELECTOR, f'#palette [data-face="{face}"]').click()
        self.driver.find_element(By.CSS_SELECTOR, f'rect[data-index="{index}"]').click()

    def type_line(self, text):
        """Types a short line key by key; a long one is pasted (WebDriver types a key in about
        30 ms), which the page sees as the same input event."""
        box = self.element("line")
        box.clear()
        if len(text) <= 20:
            box.send_keys(text)
        else:
            self.driver.execute_script(
                "arguments[0].value = arguments[1];"
                "arguments[0].dispatchEvent(new InputEvent('input', {inputType: 'insertFromPaste'}))",
                box, text)

    def solve(self, click=None):
        ended = self.js("qtmPage.solvesEnded()")
        (click or self.element("solve").click)()
        self.wait_until(f"qtmPage.solvesEnded() > {ended}", timeout=60)
        # The list draws the solutions that came last in the next animation frame.
        self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "requestAnimationFrame(() => requestAnimationFrame(done));")

    def play_to_end(self, mid_shot=None):
        length = self.js("qtmPage.playback().length")
        self.element("play").click()
        if mid_shot:
            self.wait_until(f"qtmPage.playback().step >= {length // 2}")
            self.shot(mid_shot)
        self.wait_until(f"qtmPage.playback().step === {length} && !qtmPage.playback().animating",
                        timeout=5 + length)

    def api_reading(self, line):
        """The `cube` event of the server's own reading of a line (its search is short)."""
        body = json.dumps({"cube": line, "mode": "optimal", "symmetry": True}).encode()
        request = urllib.request.Request(self.base + "/api/solve", data=body,
                                         headers={"Content-Type": "application/json"})
        cube = None
        # Read to its end, so that the search is over before the page asks for the next.
        with urllib.request.urlopen(request, timeout=30) as r:
            event = None
            for raw in r:
                text = raw.decode().rstrip("\r\n")
                if text.startswith("event:"):
                    event = text[6:].strip()
                elif text.startswith("data:") and event == "cube":
                    cube = json.loads(text[5:])
        self.assertIsNotNone(cube, f"no cube event for {line!r}")
        return cube

    def net_letters(self):
        """The colours the net shows, as facelet letters."""
        return self.js("[...document.querySelectorAll('rect.sticker')]"
                       ".sort((a, b) => a.dataset.index - b.dataset.index)"
                       ".map((r) => r.dataset.letter).join('')")

    def choose_goal(self, value):
        """Chooses a goal in the selector and waits for the server's reading of it (a pattern:
        of the text its field starts with)."""
        Select(self.element("goal")).select_by_value(value)
        goal = self.element("pattern").get_attribute("value") if value == "pattern" else value
        self.wait_until(f"qtmPage.target().goal === {json.dumps(goal)} &&"
                        " (qtmPage.target().stickers !== null || !!qtmPage.target().goalError)")

    def type_field(self, id, text):
        """Types into the pattern's or the position's field and waits for the server's
        reading of both fields."""
        box = self.element(id)
        box.clear()
        box.send_keys(text)
        self.wait_until(f"qtmPage.target().{'goal' if id == 'pattern' else 'to'} === "
                        f"{json.dumps(text)} && ({json.dumps(text)} === '' || "
                        "qtmPage.target().stickers !== null || qtmPage.target().toFacelets !== "
                        "null || !!qtmPage.target().goalError || !!qtmPage.target().toError)")

    def shown_stickers(self):
        """The net's stickers that are not grey, centres left out: {facelet: letter}."""
        return {int(i): letter for i, letter in self.js(
            "[...document.querySelectorAll('rect.sticker:not(.grey):not(.centre)')]"
            ".map((r) => [r.dataset.index, r.dataset.letter])")}

    def pixel(self, facelet):
        """The colour the 3D view draws at the middle of a facelet's sticker, as [r, g, b]."""
        return self.js(
            "(() => { const p = qtmPage.stickerPoint(arguments[0]);"
            "  const c = document.querySelector('canvas.view3d');"
            "  const k = c.width / c.clientWidth;"
            "  const copy = document.createElement('canvas');"
            "  copy.width = c.width; copy.height = c.height;"
            "  const g = copy.getContext('2d'); g.drawImage(c, 0, 0);"
            "  return p.facing ? [...g.getImageData(Math.round(p.x * k), Math.round(p.y * k), 1, 1)"
            "    .data].slice(0, 3) : null; })()", facelet)

    def listed_solutions(self):
        """The rows of the list's page as shown: the moves and the length."""
        return [" ".join(li.find_element(By.CSS_SELECTOR, ".moves").text.split()
                         + [li.find_element(By.CSS_SELECTOR, ".length").text])
                for li in self.driver.find_elements(By.CSS_SELECTOR, "li.solution")]

    def watch_lag(self):
        """Starts a timer of 50 ms on the page that keeps the longest delay of its ticks: the
        worst time the page's main thread was too busy to answer."""
        self.driver.execute_script(
            "const w = window.lagWatch = {worst: 0, last: performance.now()};"
            "clearInterval(window.lagTimer);"
            "window.lagTimer = setInterval(() => { const now = performance.now();"
            "  w.worst = Math.max(w.worst, now - w.last - 50); w.last = now; }, 50);")

    def check_typed_scramble_solved_and_played_back(self):
        self.fresh()
        self.type_line(SCRAMBLE)
        # The page's own move model against the library's reading of the same line.
        self.assertEqual(self.js("qtmPage.position()"), self.api_reading(SCRAMBLE)["facelets"])
        self.assertFalse(self.js("qtmPage.isSolved()"))
        self.shot("01-scramble-typed")

        self.solve(lambda: self.element("line").send_keys(Keys.ENTER))  # Enter solves, as Solve does
        solutions = self.js("qtmPage.solutions()")
        self.assertEqual(len(solutions), 1)
        moves = solutions[0]["moves"].split(" ")
        self.assertEqual(solutions[0]["length"], 9)
        self.assertEqual(len(moves), 9)
        self.assertEqual(self.listed_solutions(), [solutions[0]["moves"] + " 9q"])
        self.assertIn("1 solution of 9 quarter turns", self.element("progress").text)
        self.shot("02-scramble-solved")

        # The net stays where it is while the note on the played moves comes.
        net_top = "document.querySelector('svg.net').getBoundingClientRect().top"
        top = self.js(net_top)
        self.play_to_end(mid_shot="03-playback-half-way")
        self.assertIn("played to move 9 of 9", self.element("net-note").text)
        self.assertEqual(self.js(net_top), top)
        self.assertTrue(self.js("qtmPage.isSolved()"))
        self.assertEqual(self.net_letters(), SOLVED)
        current = self.driver.find_elements(By.CSS_SELECTOR, "#moves li.current")
        self.assertEqual([li.text for li in current], [moves[-1]])
        self.shot("04-played-to-solved")

        # A step back undoes the last move, a step forward does it again.
        self.element("step-back").click()
        self.wait_until(f"qtmPage.playback().step === {len(moves) - 1} && !qtmPage.playback().animating")
        self.assertFalse(self.js("qtmPage.isSolved()"))
        self.element("step-forward").click()
        self.wait_until(f"qtmPage.playback().step === {len(moves)} && !qtmPage.playback().animating")
        self.assertTrue(self.js("qtmPage.isSolved()"))
        # Back to the start shows the scramble again.
        self.element("to-start").click()
        self.assertEqual(self.js("qtmPage.facelets()"), self.js("qtmPage.position()"))
        self.assertEqual(self.net_letters(), self.js("qtmPage.position()"))


class PageTest(PageCase):
    """The page as a person sees it, with WebGL where Chromium has it."""
    shot_prefix = ""

    def test_typed_scramble_is_solved_and_played_back(self):
        self.check_typed_scramble_solved_and_played_back()
        self.assertEqual(self.js("qtmPage.metric()"), "quarter")
        self.assertIn("quarter-turn metric", self.element("metric-note").text)

    def test_page_reads_lines_as_the_solver_does(self):
        # The page's own reading of move sequences and facelet strings against the library's:
        # suffixes, either case, no blanks, comments; and lines it leaves to the solver.
        self.fresh()
        own = ["r u2' F- b3 // a comment", "RUR'U'", " D3 L- B2' (F F)", "  " + AFTER_F + "  ",
               "UUUUUUUUURRRRRRRRRFFFFFFFFFDDDDDDDDDLLLLLLLLLBBBBBBBBB // solved", "U U'"]
        for line in own:
            with self.subTest(line):
                self.type_line(line)
                self.assertEqual(self.js("qtmPage.position()"), self.api_reading(line)["facelets"])
        self.type_line(AFTER_F)
        self.assertEqual(self.js("qtmPage.lineNote()"), "a facelet string of 54 letters")
        # A Singmaster text, which the server reads as it is typed, and lines it refuses, which
        # say why at once, the positions they name marked.
        singmaster = self.api_reading(T_PERM)["singmaster"]
        self.type_line(singmaster)
        self.assertIsNone(self.js("qtmPage.position()"))
        self.wait_until("qtmPage.position() !== null", timeout=5)
        self.assertEqual(self.js("qtmPage.position()"), self.api_reading(T_PERM)["facelets"])
        self.assertEqual(self.js("qtmPage.lineNote()"), "a position in Singmaster notation")
        self.assertEqual(self.net_letters(), self.js("qtmPage.position()"))
        for line, reason, marked in [
                ("R U Rw", 'the wide turn "Rw" at column 5 is not a face turn', []),
                ("hello", 'the character "h" at column 1 is not a face turn', []),
                ("UF UR UB UL DF DR DB DL FR FL BR BL UFR URB UBL ULF DRF DFL DLB DBB",
                 "R occurs 7 times and B 9 times", [])]:
            with self.subTest(line):
                self.type_line(line)
                self.wait_until("/cannot read/.test(qtmPage.lineNote())", timeout=5)
                self.assertIn(reason, self.js("qtmPage.lineNote()"))
                self.assertEqual(self.element("line").get_attribute("aria-invalid"), "true")
                self.assertIsNone(self.js("qtmPage.position()"))
                self.assertEqual(self.js("qtmPage.marked()"), marked)

    def test_painted_cube_is_solved(self):
        self.fresh()
        for i, (was, now) in enumerate(zip(SOLVED, AFTER_F)):
            if was != now:
                self.paint(i, now)
        self.assertEqual(self.element("line").get_attribute("value"), AFTER_F)
        self.assertEqual(self.js("qtmPage.position()"), AFTER_F)
        self.solve()
        self.assertEqual(self.js("qtmPage.solutions()"), [{"moves": "F'", "length": 1}])
        self.play_to_end()
        self.assertTrue(self.js("qtmPage.isSolved()"))

    def test_impossible_paintings_are_refused_with_their_stickers_marked(self):
        # (name, stickers painted on the solved cube, part of the reason, stickers marked).
        cases = [
            # UFR's three stickers turned in place: the reason names no position, so the
            # stickers painted since the last solvable position are marked.
            ("05-refused-twisted-corner", [(8, "R"), (9, "F"), (20, "U")],
             "a corner is twisted in its place", [8, 9, 20]),
            # UR's R sticker and UFR's F sticker swapped: the reason names UFR's place.
            ("06-refused-corner-colours", [(10, "F"), (20, "R")],
             'the corner at position UFR shows the colours "URR", which no corner has', [8, 9, 20]),
        ]
        for name, paints, reason, marked in cases:
            with self.subTest(name):
                self.fresh()
                for index, face in paints:
                    self.paint(index, face)
                self.solve()
                self.assertIn(reason, self.js("qtmPage.refusal()"))
                refusal = self.element("refusal")
                self.assertTrue(refusal.is_displayed())
                self.assertIn(reason, refusal.text)
                self.assertEqual(self.js("qtmPage.marked()"), marked)
                shown = self.driver.find_elements(By.CSS_SELECTOR, "rect.faulty")
                self.assertEqual(sorted(int(r.get_attribute("data-index")) for r in shown), marked)
                self.assertEqual(self.js("qtmPage.solutions()"), [])
                self.assertFalse(self.element("play").is_enabled())
                self.shot(name)

    def test_link_reproduces_the_page(self):
        # A Singmaster line only the server reads, with a mode and the symmetry switch off.
        singmaster = self.api_reading(T_PERM)["singmaster"]
        fragment = urllib.parse.urlencode({"cube": singmaster, "mode": "all", "symmetry": "off"})
        self.open(fragment)
        self.assertEqual(self.element("line").get_attribute("value"), singmaster)
        self.assertEqual(self.element("mode").get_attribute("value"), "all")
        self.assertFalse(self.element("symmetry").is_selected())
        # Read by the server a moment later.
        self.wait_until("qtmPage.position() !== null", timeout=5)

        # The page's own state gives the same link back.
        self.assertEqual(urllib.parse.parse_qs(self.js("location.hash.slice(1)")),
                         urllib.parse.parse_qs(fragment))
        self.solve()
        self.assertEqual(self.js("qtmPage.position()"), self.api_reading(T_PERM)["facelets"])
        solutions = self.js("qtmPage.solutions()")
        self.assertGreater(len(solutions), 16)  # without the symmetry reduction
        self.assertTrue(all(s["length"] == 15 for s in solutions))

    def test_readme_screenshot_and_stop(self):
        # The README's picture: the T permutation's optimal solutions, the fourth being played.
        self.fresh()
        self.follow_link(urllib.parse.urlencode({"cube": T_PERM, "mode": "all"}))
        self.solve()
        self.assertEqual(len(self.js("qtmPage.solutions()")), 16)
        self.driver.find_elements(By.CSS_SELECTOR, "li.solution button.choose")[3].click()
        for _ in range(6):
            self.element("step-forward").click()
            self.wait_until("!qtmPage.playback().animating")
        self.assertEqual(self.js("qtmPage.playback().step"), 6)
        self.shot("page")

        # Random gives a new position, and the line shows it.
        self.element("random").click()
        self.wait_until("qtmPage.position() !== null && qtmPage.position() !== "
                        f"'{SOLVED}' && qtmPage.solutions().length === 0")
        self.assertEqual(self.element("line").get_attribute("value"), self.js("qtmPage.position()"))

        # A long search (a random position's may end within a second): Stop ends it at once,
        # and says what was proven. Meanwhile the palette cannot be used, and the progress line
        # is told to a screen reader at most once a second.
        self.follow_link(urllib.parse.urlencode({"cube": HARD}))
        self.driver.execute_script(
            "window.told = []; new MutationObserver(() => told.push(performance.now()))"
            ".observe(document.getElementById('announce'), {childList: true, subtree: true,"
            " characterData: true})")
        self.element("solve").click()
        self.wait_until("/depth 1[4-9]: .*nodes/.test(document.getElementById('progress').textContent)",
                        timeout=30)
        self.assertTrue(all(r.get_attribute("disabled")
                            for r in self.driver.find_elements(By.CSS_SELECTOR, "#palette input")))
        time.sleep(2.5)
        progress = self.element("progress").text
        self.element("stop").click()
        self.wait_until("!qtmPage.solving()", timeout=5)
        text = self.element("progress").text
        self.assertRegex(text, r"^stopped \(stop\): no solution of up to 1[2-9] quarter turns in ")
        count = lambda line: int(re.search(r"([\d,]+) nodes", line).group(1).replace(",", ""))
        self.assertGreaterEqual(count(text), count(progress))
        told = self.js("told")
        self.assertGreater(len(told), 1)
        self.assertGreaterEqual(min(b - a for a, b in zip(told, told[1:])), 990)
        self.assertEqual(self.element("announce").get_attribute("aria-live"), "polite")
        self.assertIsNone(self.element("progress").get_attribute("aria-live"))
        self.assertFalse(any(r.get_attribute("disabled")
                             for r in self.driver.find_elements(By.CSS_SELECTOR, "#palette input")))
        self.shot("07-random-stopped")

    def test_thousands_of_solutions_stream_while_the_page_answers(self):
        # +5 on this scramble streams 5,246 solutions within a second or two: the page lists
        # them a page at a time, and its main thread is never held up long.
        self.fresh()
        self.follow_link(urllib.parse.urlencode({"cube": MANY_SOLUTIONS, "mode": "+5"}))
        self.watch_lag()
        self.solve()
        print(f"\nworst lag of the main thread meanwhile: {self.js('lagWatch.worst'):.0f} ms")
        self.assertLess(self.js("lagWatch.worst"), 1000)
        self.assertEqual(len(self.js("qtmPage.solutions()")), 5246)
        rows = self.listed_solutions()
        self.assertEqual(len(rows), 100)
        self.assertEqual(rows[0], self.js("qtmPage.solutions()[0].moves") + " 7q")
        self.assertEqual(self.element("page-label").text, "1–100 of 5,246")
        self.assertFalse(self.element("page-prev").is_enabled())
        self.element("page-next").click()
        self.wait_until("document.getElementById('page-label').textContent.startsWith('101')")
        self.assertEqual(self.listed_solutions()[0].split(" ")[:-1],
                         self.js("qtmPage.solutions()[100].moves").split(" "))
        self.assertIn("5,246 solutions of 7, 11, 13, 15, 17 quarter turns",
                      self.element("progress").text)
        self.shot("08-many-solutions")


    def test_phone_width(self):
        # A phone held upright, 360 px wide, with touch: nothing wider than the screen, the
        # search right below the cube, and a swipe over the cube scrolls the page unless it
        # starts sideways, which turns the cube.
        self.fresh()
        self.follow_link(urllib.parse.urlencode({"cube": T_PERM, "mode": "all"}))
        cdp = self.driver.execute_cdp_cmd
        cdp("Emulation.setDeviceMetricsOverride",
            {"width": 360, "height": 780, "deviceScaleFactor": 2, "mobile": True})
        cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        try:
            self.solve()
            self.assertEqual(self.js("innerWidth"), 360)
            self.assertLessEqual(self.js("document.documentElement.scrollWidth"), 360)
            box = lambda id: self.js(f"document.getElementById('{id}').getBoundingClientRect()"
                                     ".toJSON()")
            self.assertLessEqual(box("view")["right"], 360)
            self.assertLess(box("search")["top"], box("position")["top"])
            self.assertLess(box("search")["top"] - box("view")["bottom"], 250)
            self.shot("09-phone", whole=True)

            view = self.element("view")
            self.swipe(view, 0, -200)
            self.wait_until("scrollY > 100", timeout=5)
            self.assertFalse(self.js("qtmPage.viewTurned()"))
            time.sleep(1)  # the swipe's fling
            self.driver.execute_script("scrollTo(0, 0)")
            self.assertEqual(self.js("scrollY"), 0)
            self.swipe(view, 150, -40)
            self.assertTrue(self.js("qtmPage.viewTurned()"))
            self.assertEqual(self.js("scrollY"), 0)
            self.element("view-reset").click()
            self.assertFalse(self.js("qtmPage.viewTurned()"))
        finally:
            cdp("Emulation.setTouchEmulationEnabled", {"enabled": False})
            cdp("Emulation.clearDeviceMetricsOverride", {})


    def test_keyboard(self):
        # The net is one stop of the Tab key: the arrows go from sticker to sticker as they lie
        # in the net (over its gaps, not past its edges), a face letter or a digit paints the
        # sticker in focus and chooses that colour, Space paints with the chosen colour.
        self.fresh()
        keys = lambda *k: webdriver.ActionChains(self.driver).send_keys(*k).perform()
        focused = lambda: self.js("document.activeElement.dataset.index")
        self.driver.execute_script("document.querySelector('svg.net [tabindex=\"0\"]').focus()")
        self.assertEqual(self.js("document.activeElement.getAttribute('role')"), "button")
        self.driver.execute_script("document.querySelector('rect[data-index=\"4\"]').focus()")
        keys(Keys.ARROW_RIGHT, "r")
        self.assertEqual(focused(), "5")
        keys(Keys.ARROW_DOWN, Keys.SPACE, Keys.ARROW_DOWN, "2", Keys.ARROW_LEFT, "f")
        self.assertEqual(focused(), "19")  # F's top row
        painted = {5: "R", 8: "R", 20: "R"}
        self.assertEqual(self.js("qtmPage.position()"),
                         "".join(painted.get(i, c) for i, c in enumerate(SOLVED)))
        self.assertEqual(self.element("line").get_attribute("value"), self.js("qtmPage.position()"))
        self.assertEqual(self.js("document.querySelector('#palette input:checked').value"), "F")
        for key, to in [(Keys.ARROW_LEFT, "18"), (Keys.ARROW_LEFT, "38"), (Keys.ARROW_UP, "38"),
                        (Keys.ARROW_RIGHT, "18"), (Keys.ARROW_UP, "6"), (Keys.ARROW_LEFT, "6")]:
            keys(key)
            self.assertEqual(focused(), to, key)
        self.assertIn("R, red", self.js("document.querySelector('rect[data-index=\"5\"]')"
                                        ".getAttribute('aria-label')"))
        # The palette is a group of radio buttons: the arrows choose the next colour.
        self.driver.execute_script("document.querySelector('#palette input:checked').focus()")
        keys(Keys.ARROW_RIGHT)
        self.assertEqual(self.js("document.querySelector('#palette input:checked').value"), "D")
        self.shot("10-painted-by-keys")

        # Playback: Right and Left step, Home goes back to the start, Space plays.
        self.type_line(SCRAMBLE)
        self.solve()
        self.driver.execute_script("document.activeElement.blur()")
        for key, step in [(Keys.ARROW_RIGHT, 1), (Keys.ARROW_RIGHT, 2), (Keys.ARROW_LEFT, 1),
                          (Keys.HOME, 0)]:
            keys(key)
            self.wait_until(f"qtmPage.playback().step === {step} && !qtmPage.playback().animating")
        keys(Keys.SPACE)
        self.wait_until("qtmPage.playback().step === 9 && !qtmPage.playback().animating", timeout=15)
        self.assertTrue(self.js("qtmPage.isSolved()"))

    def test_copy_and_link(self):
        # Each solution has a copy button that copies its moves as one line, the line of moves
        # copies as one line too, and the link keeps the chosen solution: opened, it shows that
        # solution ready to play, and Solve chooses it again among all.
        self.fresh()
        self.follow_link(urllib.parse.urlencode({"cube": T_PERM, "mode": "all"}))
        self.solve()
        solutions = self.js("qtmPage.solutions()")
        self.driver.execute_script(
            "navigator.clipboard.writeText = (text) => { window.copied = text;"
            " return Promise.resolve(); }")
        row = self.driver.find_elements(By.CSS_SELECTOR, "li.solution")[2]
        row.find_element(By.CSS_SELECTOR, "button.copy").click()
        self.wait_until("window.copied !== undefined")
        self.assertEqual(self.js("window.copied"), solutions[2]["moves"])
        self.assertEqual(row.find_element(By.CSS_SELECTOR, "button.copy").text, "Copied")

        row.find_element(By.CSS_SELECTOR, "button.choose").click()
        copied = self.driver.execute_script(
            "let text = null;"
            "const keep = (e) => { text = e.clipboardData.getData('text/plain'); };"
            "window.addEventListener('copy', keep);"
            "getSelection().selectAllChildren(document.getElementById('moves'));"
            "document.execCommand('copy');"
            "window.removeEventListener('copy', keep);"
            "return text;")
        self.assertEqual(copied, solutions[2]["moves"])

        self.wait_until("new URLSearchParams(location.hash.slice(1)).get('solution') === "
                        + json.dumps(solutions[2]["moves"]))
        link = self.js("location.href")
        self.driver.get("about:blank")
        self.driver.get(link)
        self.wait_until("window.qtmPage !== undefined")
        self.assertEqual(self.js("qtmPage.solutions()"), [solutions[2]])
        self.assertEqual(self.js("qtmPage.playback().chosen"), 0)
        self.play_to_end()
        self.assertTrue(self.js("qtmPage.isSolved()"))
        self.solve()
        self.assertEqual(self.js("qtmPage.solutions()"), solutions)
        self.assertEqual(self.js("qtmPage.playback().chosen"), 2)

    def test_what_the_page_says(self):
        # The line's length in bytes as the server counts them, a link's line whole however
        # long, the solved cube, and a server that is gone.
        self.fresh()
        self.type_line("’" * 200)  # 200 characters, 600 bytes
        self.assertIn("600 bytes", self.js("qtmPage.lineNote()"))
        self.assertEqual(self.element("line").get_attribute("aria-invalid"), "true")
        self.element("solve").click()  # refused by the page itself
        self.assertIn("600 bytes", self.js("qtmPage.refusal()"))
        self.assertFalse(self.js("qtmPage.solving()"))
        self.open(urllib.parse.urlencode({"cube": "R U " * 75}))
        self.assertEqual(len(self.element("line").get_attribute("value")), 300)
        self.assertIn("300 bytes", self.js("qtmPage.lineNote()"))
        self.fresh()
        self.solve()
        self.assertIn("the cube is solved already", self.element("progress").text)
        self.driver.execute_script(
            "window.fetch = () => Promise.reject(new TypeError('Failed to fetch'))")
        self.type_line(SCRAMBLE)
        self.solve()
        self.assertEqual(self.element("progress").text,
                         "the server does not answer: is qtmsolve --serve still running?")
        self.open()  # the page's own fetch again

    def test_metric_per_answer(self):
        # The page of a quarter-turn server asks for the half-turn metric when told to (the
        # server makes that metric's tables on its first request), and each answer keeps its
        # own metric in its lengths, whichever the page asks for next.
        self.fresh()
        self.type_line(HTM_SCRAMBLE)
        self.assertEqual(self.js("qtmPage.lineNote()"), "a move sequence of 9 quarter turns")
        self.driver.find_element(By.CSS_SELECTOR, '#metric input[value="half"]').click()
        self.assertEqual(self.js("qtmPage.metric()"), "half")
        self.assertEqual(self.js("qtmPage.lineNote()"), "a move sequence of 6 face turns")
        self.assertIn("half-turn metric", self.element("metric-note").text)
        self.assertIn("face turns", self.driver.find_element(By.TAG_NAME, "header").text)
        self.assertEqual(self.element("mode").find_elements(By.TAG_NAME, "option")[2].text,
                         "all up to 1 move longer")
        self.solve()
        self.assertEqual(self.js("qtmPage.answerMetric()"), "half")
        self.assertEqual([s["length"] for s in self.js("qtmPage.solutions()")], [6])
        self.assertTrue(self.listed_solutions()[0].endswith(" 6f"))
        self.assertIn("1 solution of 6 face turns", self.element("progress").text)
        self.assertNotIn("makes its tables", self.element("metric-note").text)
        self.wait_until("location.hash.includes('metric=half')")
        self.shot("11-half-turns-on-a-quarter-turn-server")

        self.driver.find_element(By.CSS_SELECTOR, '#metric input[value="quarter"]').click()
        self.assertEqual(self.js("qtmPage.lineNote()"), "a move sequence of 9 quarter turns")
        self.assertTrue(self.listed_solutions()[0].endswith(" 6f"))  # still the answer's
        self.solve()
        self.assertEqual(self.js("qtmPage.answerMetric()"), "quarter")
        self.assertTrue(self.listed_solutions()[0].endswith(" 9q"), self.listed_solutions())
        self.assertIn("1 solution of 9 quarter turns", self.element("progress").text)
        self.wait_until("!location.hash.includes('metric=')")

    def test_busy_server(self):
        # While another client's search runs, the page says so and offers to stop it.
        self.fresh()
        self.type_line(SCRAMBLE)
        request = urllib.request.Request(
            self.base + "/api/solve", data=json.dumps({"cube": LONG}).encode(),
            headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=30) as other:
            other.readline()
            self.solve()
            self.assertIn("busy with another search", self.element("progress").text)
            self.assertTrue(self.element("stop-other").is_displayed())
            self.solve(self.element("stop-other").click)
            self.assertIn("event: stopped", other.read().decode())
        self.assertEqual(len(self.js("qtmPage.solutions()")), 1)
        self.assertFalse(self.element("stop-other").is_displayed())

    def test_goal_cross(self):
        # The cross chosen for a scramble: every sticker but those of the four cross edges is
        # grey, in the net and in 3D, wherever the edges are; the solutions bring them home,
        # the answer says to which goal, and the link keeps it.
        self.fresh()
        self.type_line(SCRAMBLE)
        self.choose_goal("cross")
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "rect.sticker.grey")), 40)
        self.assertEqual(sorted(self.shown_stickers().values()), sorted(CROSS.values()))
        self.assertIn("the edges DF, DR, DB and DL", self.element("goal-note").text)
        self.wait_until("new URLSearchParams(location.hash.slice(1)).get('goal') === 'cross'")
        Select(self.element("mode")).select_by_value("all")
        self.solve()
        solutions = self.js("qtmPage.solutions()")
        self.assertGreater(len(solutions), 1)
        self.assertEqual(len({s["length"] for s in solutions}), 1)
        self.assertEqual(self.element("answer-target").text,
                         "Solutions to the goal cross (the D cross: the edges DF, DR, DB and DL).")
        self.shot("12-goal-cross")
        self.play_to_end()
        self.assertEqual(self.shown_stickers(), CROSS)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "rect.sticker.grey")), 40)
        if self.view_seen == "3d":
            # U1 is grey, F8 (DF's F sticker) green.
            r, g, b = self.pixel(0)
            self.assertLess(max(r, g, b) - min(r, g, b), 16, (r, g, b))
            self.assertTrue(90 < g < 220, (r, g, b))
            r, g, b = self.pixel(25)
            self.assertGreater(g, r + 60, (r, g, b))
            self.assertGreater(g, b + 30, (r, g, b))
        self.shot("13-goal-cross-played")

    def test_pattern_goal(self):
        # A pattern: a refused one says why under its field and, on Solve, as a refusal; an
        # accepted one greys its dots on the solved cube, and its solutions end with its stickers
        # where it has them. The page still fits a phone with the pattern's field shown.
        self.fresh()
        self.choose_goal("pattern")
        # The cross's pattern to start from.
        self.assertEqual(self.element("pattern").get_attribute("value"),
                         "....U........R..R.....F..F..D.DDD.D.....L..L.....B..B.")
        self.type_field("pattern", PARTIAL)
        reason = 'the edge at position UF is given in part (".F"): give all of its stickers or none'
        self.assertIn(reason, self.element("goal-note").text)
        self.assertEqual(self.element("pattern").get_attribute("aria-invalid"), "true")
        self.type_line(SCRAMBLE)
        self.solve()
        self.assertTrue(self.element("refusal").is_displayed())
        self.assertEqual(self.element("refusal").text,
                         f"The solver cannot solve to this goal: invalid goal '{PARTIAL}': {reason}.")
        self.assertEqual((self.js("qtmPage.solutions()"), self.js("qtmPage.marked()")), ([], []))

        self.element("reset").click()
        self.type_field("pattern", BLOCK)
        self.assertEqual(self.element("pattern").get_attribute("aria-invalid"), "false")
        block = {i: c for i, c in enumerate(BLOCK) if c != "." and i % 9 != 4}
        self.assertEqual(self.shown_stickers(), block)
        self.type_line(SCRAMBLE)
        self.solve()
        self.assertEqual(self.element("answer-target").text, f"Solutions to the pattern {BLOCK}.")
        self.play_to_end()
        self.assertEqual(self.shown_stickers(), block)

        cdp = self.driver.execute_cdp_cmd
        cdp("Emulation.setDeviceMetricsOverride",
            {"width": 360, "height": 780, "deviceScaleFactor": 2, "mobile": True})
        try:
            self.assertLessEqual(self.js("document.documentElement.scrollWidth"), 360)
            self.shot("14-phone-pattern", whole=True)
        finally:
            cdp("Emulation.clearDeviceMetricsOverride", {})

    def test_solve_to_a_position(self):
        # The position to reach: a refused one says why; an accepted one is solved to, its
        # answer says so, nothing is grey, and the playback ends at that position.
        self.fresh()
        self.type_line("R U F")
        self.type_field("to", "R x")
        reason = """invalid cube 'R x' for "to": the rotation "x" at column 3 is not a face turn"""
        self.assertEqual(self.element("to-note").text, reason)
        self.solve()
        self.assertEqual(self.element("refusal").text,
                         f"The solver cannot solve to this position: {reason}.")
        self.type_field("to", "R U")
        self.assertEqual(self.element("to").get_attribute("aria-invalid"), "false")
        self.solve()
        self.assertEqual(self.js("qtmPage.solutions()"), [{"moves": "F'", "length": 1}])
        self.assertEqual(self.element("answer-target").text, "Solutions to the position R U.")
        self.assertFalse(self.element("refusal").is_displayed())
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "rect.sticker.grey"), [])
        self.wait_until("new URLSearchParams(location.hash.slice(1)).get('to') === 'R U'")
        self.play_to_end()
        self.assertEqual(self.js("qtmPage.facelets()"), self.api_reading("R U")["facelets"])


class HalfTurnPageTest(PageCase):
    """The page of a server started with --htm: half turns typed, solved in face turns and
    played as one move each, the page's model in step with the server's at every step."""
    server_args = ("--htm",)
    shot_prefix = "htm-"

    def test_half_turn_scramble_is_solved_and_played_back(self):
        self.fresh()
        self.assertEqual(self.js("qtmPage.metric()"), "half")
        self.assertIn("half-turn metric", self.element("metric-note").text)
        self.assertTrue(self.element("metric-note").is_displayed())
        self.assertIn("face turns", self.driver.find_element(By.TAG_NAME, "header").text)
        options = [o.text for o in self.driver.find_elements(By.CSS_SELECTOR, "#mode option")]
        self.assertEqual(options[2:4], ["all up to 1 move longer", "all up to 2 moves longer"])

        self.type_line(HTM_SCRAMBLE)
        self.assertEqual(self.js("qtmPage.position()"), self.api_reading(HTM_SCRAMBLE)["facelets"])
        self.assertEqual(self.element("line-note").text, "a move sequence of 6 face turns")
        self.solve()
        solutions = self.js("qtmPage.solutions()")
        self.assertEqual(len(solutions), 1)
        moves = solutions[0]["moves"].split(" ")
        self.assertEqual((solutions[0]["length"], len(moves)), (6, 6))
        self.assertTrue(any(m.endswith("2") for m in moves), moves)
        self.assertEqual(self.listed_solutions(), [solutions[0]["moves"] + " 6f"])
        self.assertIn("1 solution of 6 face turns", self.element("progress").text)
        self.shot("01-solved")

        # Each step forward is one face turn, a half turn included: the page's cube is the
        # server's reading of the scramble followed by the moves so far.
        for step in range(1, len(moves) + 1):
            self.element("step-forward").click()
            self.wait_until(f"qtmPage.playback().step === {step} && !qtmPage.playback().animating")
            line = " ".join([HTM_SCRAMBLE] + moves[:step])
            self.assertEqual(self.js("qtmPage.facelets()"), self.api_reading(line)["facelets"])
            if step == 3:
                self.shot("02-played-half-way")
        self.assertTrue(self.js("qtmPage.isSolved()"))
        self.assertEqual(self.net_letters(), SOLVED)
        # One step back undoes the last move alone, whichever it is.
        self.element("step-back").click()
        self.wait_until(f"qtmPage.playback().step === {len(moves) - 1} && !qtmPage.playback().animating")
        line = " ".join([HTM_SCRAMBLE] + moves[:-1])
        self.assertEqual(self.js("qtmPage.facelets()"), self.api_reading(line)["facelets"])
        # Played from the start, it ends solved.
        self.element("to-start").click()
        self.play_to_end()
        self.assertTrue(self.js("qtmPage.isSolved()"))
        self.shot("03-played-to-solved")


class PageWithoutWebGLTest(PageCase):
    """The page in a browser without WebGL: the net is the view, and the playback turns it."""
    webgl = False
    shot_prefix = "no-webgl-"

    def test_typed_scramble_is_solved_and_played_back_on_the_net(self):
        self.check_typed_scramble_solved_and_played_back()
        self.assertEqual(self.view_seen, "2d")
        self.assertTrue(self.element("view-note").is_displayed())


if __name__ == "__main__":
    unittest.main()
