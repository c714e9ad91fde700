"""The game's web page in headless Chromium (SwiftShader's WebGL), driven with selenium, and
checked against the native game in Xvfb where the two must agree: the trace lines, the table's
bytes, the message of a damaged level, the picture at a given tick.

    test_page.py --page build/web --game build/web-native/src/veltrask3d \
                 --level-tool build/web-native/tools/veltrask3d-level SCENARIO

Each scenario has a fresh browser profile (so a fresh IndexedDB), kept over reloads.
"""

import json
import os
import re
import select
import shutil
import struct
import subprocess
import sys
import time
import urllib.request

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import game_harness as h  # noqa: E402
import web_page  # noqa: E402

from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

TIMEOUT = 60.0
LEVEL_TICK = "[D] !!! gluLookAt is not supported for static levels"

# Holds the browser's timers once the page has printed a given number of tick lines: the game's
# wait after that tick never ends, so its picture stays on the canvas, as a native game stands
# still while its next trace line waits to be written. Set before any page script runs.
TIMER_GATE = """
window.__gate = {ticks: 0, holdAfter: Infinity, held: []};
(function () {
  const log = console.log.bind(console);
  console.log = function (...args) {
    if (String(args[0]) === %s) window.__gate.ticks++;
    return log(...args);
  };
  const setTimer = window.setTimeout.bind(window);
  window.setTimeout = function (fn, ms, ...rest) {
    return setTimer(function () {
      if (window.__gate.ticks >= window.__gate.holdAfter) window.__gate.held.push(fn);
      else fn(...rest);
    }, ms);
  };
})();
""" % json.dumps(LEVEL_TICK)


# Keeps a note of every sound the page starts (Web Audio's sources, which Emscripten's OpenAL
# starts for each buffer it plays): the length of its buffer, in seconds. A buffer source has a
# start of its own over its base's. Set before any page script runs.
AUDIO_STARTS = """
window.__audio = [];
for (const kind of [AudioScheduledSourceNode, AudioBufferSourceNode]) {
  const start = kind.prototype.start;
  kind.prototype.start = function (...args) {
    window.__audio.push(this.buffer ? this.buffer.duration : 0);
    return start.apply(this, args);
  };
}
"""


class WebSession(h.Session):
    """A scenario's folder, X server and native games (as in the window tests), plus a web
    server for the page and one headless Chromium."""

    def __init__(self, work, page, game, level_tool):
        super().__init__(work, TIMEOUT)
        self.page, self.game, self.level_tool = page, game, level_tool
        self.httpd, self.base = web_page.serve(page)
        self.driver = self.browser()
        self.console = []
        # The player has given their name once (the page asks before the first flight).
        self.keep_name("player")

    def keep_name(self, name):
        """The player's name kept in the browser, as if they had given it (None: never asked)."""
        self.driver.get(self.base + "favicon.png")
        if name is None:
            self.js("localStorage.removeItem('veltrask3d.name')")
        else:
            self.js("localStorage.setItem('veltrask3d.name', arguments[0])", name)

    def browser(self, phone=None):
        """Chromium on the scenario's own profile, which keeps IndexedDB and local storage."""
        return web_page.chromium(self.path("profile"), console=True, phone=phone)

    def restart_browser(self, phone=None):
        self.driver.quit()
        self.driver = self.browser(phone)
        if phone:
            self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                        {"enabled": True, "maxTouchPoints": 5})

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.httpd.shutdown()
            super().close()

    # The page.

    def open(self, query="", as_link=False):
        """The page with `query`. A link's name= is whose link it is; unless `as_link`, the
        player is given that name first (kept in the browser, as if they had typed it)."""
        name = re.search(r"[?&]name=([^&]*)", query)
        if name and not as_link:
            self.keep_name(name.group(1))
        self.driver.get(self.base + "index.html" + query)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def wait(self, check, what, timeout=TIMEOUT):
        found = web_page.poll(check, timeout, 0.05)
        if not found:
            raise h.Failure(f"no {what} within {timeout} s; console ends with "
                            f"{self.lines()[-5:]}")
        return found

    def lines(self):
        """The console's lines so far: the game's trace lines as it printed them."""
        for entry in self.driver.get_log("browser"):
            message = entry["message"]
            quoted = re.match(r'^\S+ \d+:\d+ (".*")$', message, re.S)
            self.console.append(json.loads(quoted.group(1)) if quoted else message)
        return self.console

    def wait_line(self, pattern, timeout=TIMEOUT):
        regex = re.compile(pattern)
        return self.wait(lambda: [l for l in self.lines() if regex.search(l)],
                         f"console line matching {pattern!r}", timeout)

    def find_all(self, pattern):
        regex = re.compile(pattern)
        return [line for line in self.lines() if regex.search(line)]

    def ticks(self):
        return sum(1 for line in self.lines() if line == LEVEL_TICK)

    def game_shown(self):
        return self.js("return !document.getElementById('game').hidden && "
                       "document.activeElement === document.getElementById('canvas')")

    def ended_status(self):
        return self.js("return document.getElementById('game').hidden ? "
                       "document.body.dataset.lastStatus : undefined")

    def ready(self):
        self.wait(lambda: self.js("return document.body.dataset.ready"), "page ready")

    def flight(self, field):
        """A field of the running (or last) game's flight, as the page has it from the events."""
        return self.js(f"return page.flight && page.flight.{field}")

    def touch(self, kind, dy=0):
        """A finger on the canvas's centre (touchStart, touchMove by dy pixels), or lifted
        (touchEnd)."""
        box = self.js("const r = document.getElementById('canvas').getBoundingClientRect();"
                      "return [r.left + r.width / 2, r.top + r.height / 2]")
        points = [] if kind == "touchEnd" else [{"x": box[0], "y": box[1] + dy}]
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": kind, "touchPoints": points})

    def touches(self, fingers, kind):
        """Fingers (id, dx, dy) at offsets from the canvas's centre, as a touch event: the points
        of a touchStart or touchMove are all fingers down; a touchEnd's are those lifted."""
        box = self.js("const r = document.getElementById('canvas').getBoundingClientRect();"
                      "return [r.left + r.width / 2, r.top + r.height / 2]")
        points = [{"x": box[0] + dx, "y": box[1] + dy, "id": i} for i, dx, dy in fingers]
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent",
                                    {"type": kind, "touchPoints": points})

    def level(self, name, toml):
        """A level file built by the level tool from TOML text."""
        source, level = self.path(name + ".toml"), self.path(name + ".lvl")
        with open(source, "w") as f:
            f.write(toml)
        subprocess.run([self.level_tool, "build", source, "-o", level], check=True)
        return level

    def keys(self, *keys):
        chain = ActionChains(self.driver)
        for key in keys:
            chain.send_keys(key)
        chain.perform()

    def canvas_rgb(self):
        """The canvas as raw RGB bytes, rows from the top."""
        png = self.driver.find_element("id", "canvas").screenshot_as_png
        return subprocess.run(["convert", "png:-", "-depth", "8", "rgb:-"], input=png,
                              capture_output=True, check=True).stdout

    def shown_canvas(self, looks_right, what):
        """The canvas once the picture asked for is on the screen: it looks right and two
        screenshots in a row are the same, while the game stands still."""
        last = [None]

        def shown():
            rgb = self.canvas_rgb()
            same, last[0] = rgb == last[0], rgb
            return rgb if same and looks_right(rgb) else None
        return self.wait(shown, what)

    # The native game.

    def native_level_folder(self):
        """A folder with the shipped levels and textures, as the page serves them."""
        folder = self.path("native")
        if not os.path.isdir(folder):
            shutil.copytree(os.path.join(self.page, "levels"), folder)
        return folder

    def native(self, args, cwd, stepped=False):
        game = self.start(self.game, args, cwd=cwd, stepped=stepped)
        game.find_window()
        game.focus()
        return game


def table_in_browser(s, path):
    """The bytes IDBFS keeps for `path`, read from IndexedDB itself, or None."""
    found = s.driver.execute_async_script("""
        const [path, done] = arguments;
        const open = indexedDB.open("/veltrask");
        open.onerror = () => done(null);
        open.onsuccess = () => {
          const db = open.result;
          const get = db.transaction("FILE_DATA").objectStore("FILE_DATA").get(path);
          get.onsuccess = () => done(get.result && get.result.contents
                                     ? Array.from(get.result.contents) : null);
          get.onerror = () => done(null);
        };""", path)
    return None if found is None else bytes(v & 0xFF for v in found)


def own_tables(s, name):
    """The kept tables of own levels named `name` (as {path: bytes}): each in its level's folder,
    named by the hash of the level's bytes."""
    paths = s.driver.execute_async_script("""
        const done = arguments[0];
        const open = indexedDB.open("/veltrask");
        open.onerror = () => done([]);
        open.onsuccess = () => {
          const keys = open.result.transaction("FILE_DATA").objectStore("FILE_DATA").getAllKeys();
          keys.onsuccess = () => done(keys.result.map(String));
          keys.onerror = () => done([]);
        };""")
    regex = re.compile(r"^/veltrask/own/[0-9a-f]{16}/" + re.escape(name) + r"$")
    return {p: table_in_browser(s, p) for p in paths if regex.match(p)}


def own_table(s, name):
    """The one kept table of the own level named `name`, or None."""
    tables = own_tables(s, name)
    return next(iter(tables.values())) if len(tables) == 1 else None


# --- scenarios ----------------------------------------------------------------------------


def scenario_list(s):
    """Every shipped level is listed, gentlest first behind the endless tunnel, with its title,
    picture, length and a word for how hard it is, from the share of wins by sight reacting 200 ms
    late the level tool measures, in bands (that share and the share of wins with 25 ms slips in
    the word's title); none is won yet, the first is the next to try."""
    s.open()
    s.wait(lambda: s.js("return document.body.dataset.ready"), "page ready")
    with open(os.path.join(s.page, "levels", "levels.tsv")) as tsv:
        shipped = [line.split("\t") for line in tsv.read().splitlines() if line]
    with open(os.path.join(s.page, "levels", "forgiveness.tsv")) as tsv:
        shares = {fields[0]: fields for fields in
                  (line.split("\t") for line in tsv.read().splitlines() if line)}
    listed = s.js("""return Array.from(document.querySelectorAll('#levels li')).map(li => [
        li.dataset.level, li.querySelector('.title').firstChild.textContent,
        li.querySelector('.facts').textContent,
        li.querySelector('img') ? li.querySelector('img').getAttribute('src') : null,
        li.querySelector('.difficulty') ? [li.querySelector('.difficulty').textContent,
                                           li.querySelector('.difficulty').title] : null,
        li.classList.contains('next')])""")
    h.expect([row[0] for row in listed] == ["tunnel"] + [name for name, _ in shipped],
             f"listed {[row[0] for row in listed]}, shipped {shipped}")
    h.expect(listed[0][1] == "Endless tunnel", f"first entry {listed[0]}")
    for (name, title), row in zip(shipped, listed[1:]):
        h.expect(row[1] == title, f"{name}: title {row[1]!r}, not {title!r}")
        h.expect(row[3] == f"pictures/{name}.png" and
                 os.path.isfile(os.path.join(s.page, row[3])), f"{name}: picture {row[3]!r}")
        h.expect(re.search(r"\d+ units", row[2]) and "slips" not in row[2],
                 f"{name}: {row[2]!r}")
        _, slips, _, sight = shares[name]
        word = next(w for w, least in (("gentle", 90), ("fair", 60), ("hard", 30),
                                       ("very hard", 10), ("fierce", 0)) if float(sight) >= least)
        h.expect(row[4] == [word, f"Wins {sight}% of flights by sight reacting 200 ms late, "
                                  f"{slips}% with 25 ms slips"],
                 f"{name}: difficulty {row[4]!r}, by sight {sight}%, with slips {slips}%")
    h.expect([row[0] for row in listed if row[5]] == [shipped[0][0]], "the next level marked")
    h.expect(s.js("return document.getElementById('won-count').textContent")
             == f"· 0 of {len(shipped)} won", "the count of levels won")
    # The README's figures for two of them.
    lengths = {row[0]: row[2] for row in listed}
    h.expect("700 units" in lengths["easy"], lengths["easy"])
    h.expect("1500 units" in lengths["gates"], lengths["gates"])


def scenario_crash(s):
    """A link starts gates; U and no key more crashes it with the native game's trace lines, in
    its order; Q brings the list back; the table holds the native game's bytes and the list the
    score after a reload and after a browser restart; Play again plays the level again."""
    # The native game: the same level, speed and name, U, the crash, Q.
    folder = s.native_level_folder()
    native = s.native(["2", "alice", "gates.lvl"], folder)
    native.key("u")
    native.wait_for(r"^\[D\] pwr = ")
    native.key("q")
    h.expect(native.wait_exit() == 39, "native game's status after Q")
    with open(os.path.join(folder, "gates.hgh"), "rb") as f:
        native_table = f.read()
    score = int(struct.unpack_from("<f", native_table, 20)[0])

    s.open()  # the player's name, kept in this browser
    s.js("localStorage.setItem('veltrask3d.name', 'alice')")
    s.open("?level=gates&speed=2&name=alice")
    s.wait(s.game_shown, "game on the page with the keyboard")
    s.wait_line(r"^\[D\] loadlevel finished\.$")
    s.keys("u")
    s.wait_line(r"^\[D\] pwr = ")
    game_lines = [l for l in s.lines() if l.startswith("[")]
    h.expect(game_lines == native.lines,
             "console differs from the native trace:\n" +
             "\n".join(f"{a!r} | {b!r}" for a, b in zip(game_lines, native.lines) if a != b)[:2000]
             + f"\n({len(game_lines)} lines, native {len(native.lines)})")

    s.keys("q")
    h.expect(s.wait(s.ended_status, "list back after Q") == "39", "status after Q")
    h.expect(s.js("return !document.getElementById('list').hidden"), "list not shown after Q")
    stored = s.wait(lambda: table_in_browser(s, "/veltrask/gates.hgh"), "table in IndexedDB")
    h.expect(stored == native_table, f"table in the browser {stored!r}, native {native_table!r}")

    # "Play again" starts the same level again, with its table as the first game left it.
    s.js("document.getElementById('play-again').click()")
    s.wait(s.game_shown, "game again after Play again")
    s.wait(lambda: len(s.find_all(r"^\[D\] loadlevel finished\.$")) == 2, "second game loaded")
    s.keys("q")
    h.expect(s.wait(s.ended_status, "list back after Q") == "39", "status after Q")

    s.open()  # the page again, without the link: the name is remembered
    s.wait(lambda: s.js("return document.body.dataset.ready"), "page ready after reload")
    h.expect(s.js("return document.getElementById('name').value") == "alice", "name forgotten")
    best = s.js("return document.querySelector('#levels li[data-level=gates]').dataset.best")
    h.expect(best == str(score), f"best score listed after a reload {best!r}, not {score}")
    s.restart_browser()
    s.open()
    s.wait(lambda: s.js("return document.body.dataset.ready"), "page ready after a restart")
    best = s.js("return document.querySelector('#levels li[data-level=gates]').dataset.best")
    h.expect(best == str(score), f"best score listed after a restart {best!r}, not {score}")
    s.js("document.querySelector('#levels li[data-level=gates] button.table').click()")
    rows = s.js("return Array.from(document.querySelectorAll('#table-rows li'))"
                ".map(li => li.textContent)")
    h.expect(rows[0] == f"alice {score}" and len(rows) == 10, f"table shown: {rows}")


def scenario_practice(s):
    """A link with from=700 plays gates from distance 700: a copy of gates cut there, named
    gates-from-700.lvl, which the native game plays with the same trace lines at the speed gates
    has reached there (3, started at 2); the copy keeps a table of its own, and gates none."""
    s.open("?level=gates&speed=2&name=pat&from=700")
    s.wait(s.game_shown, "the practice on the page")
    s.wait_line(r"^\[D\] loadlevel finished\.$")
    copy = bytes(v & 0xFF for v in s.js(
        "return Array.from(page.reader.FS.readFile('/shipped/gates-from-700.lvl'))"))
    folder = s.native_level_folder()
    with open(os.path.join(folder, "gates-from-700.lvl"), "wb") as f:
        f.write(copy)
    native = s.native(["3", "pat", "gates-from-700.lvl"], folder)
    native.key("u")
    native.wait_for(r"^\[D\] pwr = ")
    native.key("q")
    h.expect(native.wait_exit() == 39, "native game's status after Q")
    with open(os.path.join(folder, "gates-from-700.hgh"), "rb") as f:
        native_table = f.read()

    s.keys("u")
    s.wait_line(r"^\[D\] pwr = ")
    game_lines = [l for l in s.lines() if l.startswith("[")]
    h.expect(game_lines == native.lines,
             "the practice's console differs from the native game's trace of the copy:\n" +
             "\n".join(f"{a!r} | {b!r}" for a, b in zip(game_lines, native.lines) if a != b)[:2000])
    s.keys("q")
    h.expect(s.wait(s.ended_status, "list back after Q") == "39", "status after Q")
    stored = s.wait(lambda: table_in_browser(s, "/veltrask/gates-from-700.hgh"),
                    "the practice's table in IndexedDB")
    h.expect(stored == native_table, f"the practice's table {stored!r}, native {native_table!r}")
    h.expect(table_in_browser(s, "/veltrask/gates.hgh") is None, "the practice wrote gates.hgh")

    # The copy is gates cut at 700: the level tool finds its course 700 shorter, fewer boxes.
    def course_and_boxes(path):
        result = subprocess.run([s.level_tool, "check", path, "--speed", "3"], capture_output=True,
                                text=True, timeout=TIMEOUT)
        found = re.search(r"(\d+) records; .* far end at distance ([\d.]+)", result.stdout)
        h.expect(found, f"check {path}: {result.stdout!r}")
        return int(found.group(1)), float(found.group(2))
    whole = course_and_boxes(os.path.join(folder, "gates.lvl"))
    cut = course_and_boxes(os.path.join(folder, "gates-from-700.lvl"))
    h.expect(cut[1] == whole[1] - 700 and 0 < cut[0] < whole[0], f"gates {whole}, the copy {cut}")

    # Other distances: the page names the copy as the level tool does (play --from writes its
    # copy and names it before the game fails without a display).
    os.makedirs(s.path("tool-home"), exist_ok=True)
    env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
    env.update(HOME=s.path("tool-home"), XDG_DATA_HOME=s.path("tool-home", "data"),
               XDG_STATE_HOME=s.path("tool-home", "state"))
    names = []
    for text in ("100", "100.5", "0.3", "2e-7", "1234.5678", "1.4e3", "999.99999"):
        result = subprocess.run([s.level_tool, "play", os.path.join(folder, "gates.lvl"),
                                 "--from", text], env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=TIMEOUT)
        said = re.match(r"(\S+): gates from distance ", (result.stdout.splitlines() + ["", ""])[1])
        h.expect(said, f"play --from {text}: {result.stdout!r} {result.stderr!r}")
        names.append((text, s.js("return practiceStem('gates', Number(arguments[0]))", text),
                      said.group(1)))
    h.expect(all(page == tool for _, page, tool in names),
             "practice names (from, page, level tool): " + str(names))


def scenario_two_tabs(s):
    """Two tabs, two games of gates: the entry the second tab's game made while the first one
    played is still in the table when the first one's game ends, beside its own."""
    s.open("?level=gates&speed=2&name=alice")
    s.wait(s.game_shown, "gates on the first tab")
    s.wait_line(r"^\[D\] loadlevel finished\.$")
    first = s.driver.current_window_handle

    s.driver.switch_to.new_window("tab")
    s.open("?level=gates&speed=2&name=bob")
    s.wait(s.game_shown, "gates on the second tab")
    s.keys("u")
    s.wait(lambda: len(s.find_all(r"^\[D\] pwr = ")) == 1, "the second tab's crash")
    s.keys("q")
    s.wait(s.ended_status, "list back on the second tab")
    s.wait(lambda: table_in_browser(s, "/veltrask/gates.hgh"), "the second tab's table kept")

    s.driver.switch_to.window(first)
    s.wait(s.game_shown, "gates still on the first tab")
    s.keys("u")
    s.wait(lambda: len(s.find_all(r"^\[D\] pwr = ")) == 2, "the first tab's crash")
    s.keys("q")
    s.wait(s.ended_status, "list back on the first tab")
    table = table_in_browser(s, "/veltrask/gates.hgh")
    names = [table[i:i + 20].rstrip(b"\0") for i in range(0, len(table), 24)]
    h.expect(names[:2] == [b"bob", b"alice"], f"table kept: {names}")


def scenario_damaged(s):
    """A damaged level file picked by the player ends the game with the native game's own
    message, shown on the page, and status 1."""
    folder = s.native_level_folder()
    with open(os.path.join(folder, "gates.lvl"), "rb") as f:
        whole = f.read()
    damaged = os.path.join(s.path(), "broken.lvl")
    with open(damaged, "wb") as f:
        f.write(whole[:300])  # ends inside the course box's faces
    native = s.start(s.game, ["2", "alice", "broken.lvl"], cwd=s.path())
    h.expect(native.wait_exit() == 1, "native status for a damaged level")
    message = "\n".join(native.lines[native.find(r"^\[E\] ")[0]:]).rstrip()

    s.open()
    s.wait(lambda: s.js("return document.body.dataset.ready"), "page ready")
    s.driver.find_element("id", "level-file").send_keys(damaged)
    h.expect(s.wait(s.ended_status, "the game's end") == "1", "status of a damaged level")
    shown = s.js("return document.getElementById('error').textContent")
    h.expect(shown.startswith("[E] ") and shown == message, f"shown {shown!r}, native {message!r}")


def scenario_climb(s):
    """Space held climbs and released stops climbing: the craft falls again and crashes below,
    later than without space; the page never scrolls."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "empty.toml")
    level = s.path("empty.lvl")
    subprocess.run([s.level_tool, "build", source, "-o", level], check=True)

    def fly(hold):
        s.open()
        s.wait(lambda: s.js("return document.body.dataset.ready"), "page ready")
        s.console = []
        s.lines()
        s.driver.find_element("id", "level-file").send_keys(level)
        s.wait(s.game_shown, "game on the page with the keyboard")
        s.wait_line(r"^\[D\] loadlevel finished\.$")
        scrolled = s.js("return window.scrollY")
        s.keys("u")
        if hold:
            s.wait(lambda: s.ticks() >= 5, "5 ticks")
            ActionChains(s.driver).key_down(Keys.SPACE).perform()
            s.wait(lambda: s.ticks() >= 45, "45 ticks")
            ActionChains(s.driver).key_up(Keys.SPACE).perform()
            h.expect(s.js("return window.scrollY") == scrolled, "space scrolled the page")
        s.wait_line(r"^\[D\] pwr = ")
        lines = s.lines()
        crash = [l for l in lines if l.startswith("[D] Crashed")]
        pwr = float(re.match(r"\[D\] pwr = (\S+)", [l for l in lines if "pwr =" in l][0])[1])
        s.keys("q")
        s.wait(s.ended_status, "list back after Q")
        return crash, s.ticks(), pwr

    crash, falling, _ = fly(False)
    # The player's own level keeps its table under its file's name, apart from the shipped ones.
    table = s.wait(lambda: own_table(s, "empty.hgh"), "own level's table")
    h.expect(len(table) == 240 and table.startswith(b"player\0"), f"own level's table {table!r}")
    h.expect(crash == ["[D] Crashed on if (camera.y < (level->min_y))."], f"no-key crash {crash}")
    crash, climbing, pwr = fly(True)
    h.expect(crash == ["[D] Crashed on if (camera.y < (level->min_y))."],
             f"after space was released the craft crashed {crash}")
    h.expect(climbing > falling + 40, f"crash at tick {climbing} with space, {falling} without")
    # From the release on, the vertical speed fell by 0.2 a tick from the climb's 0.5.
    after = (0.5 - pwr) / 0.2
    h.expect(after >= 1 and abs(after - round(after)) < 1e-3, f"pwr {pwr} at the crash")


def scenario_sound(s):
    """The page plays the game's sound: nothing before the game's first tick, then the hum and,
    by the crash into gates' first gate, the crash's and the new highscore's sounds. The Sound
    switch is kept by the browser: on a page with sound off a game plays silent, and heard again
    once the switch is on while it flies."""
    s.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": AUDIO_STARTS})

    def start_game():
        s.open("?level=gates&speed=2&name=alice")
        s.wait(s.game_shown, "game on the page with the keyboard")
        s.wait_line(r"^\[D\] loadlevel finished\.$")
        h.expect(s.js("return window.__audio.length") == 0, "sound before the first tick")
        s.console = []
        s.lines()
        s.keys("u")

    def sounds():
        return s.js("return window.__audio")

    start_game()
    s.wait(lambda: s.ticks() >= 1 and sounds(), "sound once the game runs")
    s.wait_line(r"^\[D\] pwr = ")  # the end, once the table is written
    heard = s.wait(lambda: (lambda d: d if len(set(d)) >= 3 else None)(sounds()),
                   "the crash's and the highscore's sounds")
    h.expect(heard[0] == max(heard), f"the first sound is not the hum, the longest: {heard}")
    s.keys("q")
    s.wait(s.ended_status, "list back after Q")

    s.js("document.getElementById('sound').click()")
    h.expect(s.js("return localStorage.getItem('veltrask3d.sound')") == "off", "switch not kept")
    start_game()
    h.expect(not s.js("return document.getElementById('sound').checked"), "switch forgotten")
    s.wait(lambda: s.ticks() >= 10, "10 ticks")
    h.expect(sounds() == [], f"sound with the switch off: {sounds()}")
    s.js("document.getElementById('sound').click()")
    again = s.wait(sounds, "sound once the switch is on again")
    h.expect(again[0] == heard[0], f"the hum did not come back while flying: {again}")
    s.keys("q")
    s.wait(s.ended_status, "list back after Q")


def differing(one, other):
    """Pixels whose colours differ by more than 48 in some channel: more than the two
    rasterizers' rounding and filtering, less than any colour of the game from another."""
    return sum(1 for i in range(0, len(one), 3)
               if max(abs(one[i + c] - other[i + c]) for c in range(3)) > 48)


def native_rgb(s, game, name):
    path = s.path(name)
    game.x.tool("import", "-window", game.window, "-depth", "8", f"rgb:{path}")
    with open(path, "rb") as f:
        return f.read()


def keep_pictures(s, name, native, web):
    """Keeps both pictures beside the scenario's folder for a look (convert -size 600x600 ...)."""
    for kind, data in (("native", native), ("web", web)):
        with open(s.path("..", f"{name}-{kind}.rgb"), "wb") as f:
            f.write(data)


def run_to_tick(native, keys, tick):
    """Starts a stepped native game with U and lets it run until tick `tick` is done: its
    picture is on the screen while the next tick's first line waits."""
    native.start_stepping()
    keys.down("u")
    keys.up("u")
    while True:
        native.step()
        if native.count(re.escape(LEVEL_TICK)) == tick + 1:
            break
        native.release()


def scenario_picture(s):
    """The canvas matches the native game's window: the start screen's text (the glyphs of the
    same font, at the same place), and the picture at tick 12 of quarry (textured and coloured
    boxes, the course's faces)."""
    tick = 12
    folder = s.native_level_folder()
    native = s.start(s.game, ["2", "alice", "quarry.lvl"], cwd=folder, stepped=True)
    keys = native.x.keyboard()
    native.wait_for(r"^\[\*\] Level loaded\.$")
    native.find_window()
    native.wait_for_screen(lambda shot: shot.count(h.YELLOW) > 100, "the pause text")
    native_start = native_rgb(s, native, "native-start.rgb")
    native.focus()
    run_to_tick(native, keys, tick)
    native_tick = native_rgb(s, native, "native-tick.rgb")

    s.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": TIMER_GATE})
    s.open("?level=quarry&speed=2&name=alice")
    s.wait(s.game_shown, "game on the page with the keyboard")
    s.wait_line(r"^\[D\] loadlevel finished\.$")
    web_start = s.shown_canvas(lambda rgb: h.Screen(rgb, 600, 600).count(h.YELLOW) > 100,
                               "the pause text on the canvas")
    h.expect(len(web_start) == len(native_start) == 600 * 600 * 3,
             f"sizes {len(web_start)} and {len(native_start)}")
    text = h.Screen(native_start, 600, 600).count(h.YELLOW)
    off = differing(web_start, native_start)
    print(f"start screen: {off} of {text} text pixels differ")
    if off > text * 0.02:
        keep_pictures(s, "start", native_start, web_start)
    h.expect(text > 100 and off <= text * 0.02, f"{off} pixels differ, {text} in the text")

    s.js(f"window.__gate.holdAfter = {tick}")
    s.keys("u")
    s.wait(lambda: s.js("return window.__gate.held.length") > 0, f"tick {tick} held")
    h.expect(s.ticks() == tick, f"the page went on to tick {s.ticks()}")
    web_tick = s.shown_canvas(lambda rgb: rgb != web_start, f"tick {tick}'s picture on the canvas")
    share = differing(web_tick, native_tick) / (600 * 600)
    print(f"tick {tick}: {share:.2%} of the pixels differ")
    if share >= 0.01:
        keep_pictures(s, "tick", native_tick, web_tick)
    h.expect(share < 0.01, f"{share:.2%} of the pixels differ at tick {tick}")


# The endless tunnel is drawn from rand() seeded with time(): the page draws glibc's numbers, as
# the native game does, and both are given the same second, so that both fly the same tunnel.
TUNNEL_SECOND = 1767225600
SAME_SECOND = r"""
#include <time.h>
time_t time(time_t* t) { if (t) *t = %d; return %d; }
""" % (TUNNEL_SECOND, TUNNEL_SECOND)
PAGE_SECOND = "Date.now = () => %d;" % (TUNNEL_SECOND * 1000)
CRASH_END = r"^  \[D\] level_tmp->vertex\[2\]\[0\]\[Y\] = "  # the crash report's last line


def end_screen(shot):
    """Whether a picture is the end screen: its three lines, yellow and green, on black, with
    nothing of the tunnel left."""
    return (shot.count(h.GREEN) > 100 and shot.count(h.YELLOW) > 100 and
            shot.count((0, 0, 0)) + shot.count(h.GREEN) + shot.count(h.YELLOW) == shot.pixels)


def native_tunnel(s, args, cwd):
    """The native game in the endless tunnel at the page's second, so that both draw the same
    tunnel from glibc's numbers."""
    shim = s.path("same_second.so")
    if not os.path.exists(shim):
        source = s.path("same_second.c")
        with open(source, "w") as f:
            f.write(SAME_SECOND)
        subprocess.run(["gcc", "-shared", "-fPIC", "-O2", "-o", shim, source], check=True)
    x = s.xserver()
    plain_env = x.env
    x.env = dict(plain_env, LD_PRELOAD=shim)
    try:
        return s.native(args, cwd)
    finally:
        x.env = plain_env


def scenario_tunnel_end(s):
    """The endless tunnel flown with space held from the first tick up into its ceiling: the
    page's trace is the native game's, and its end screen matches the native window's, its three
    lines where the looking-down eye puts them."""
    native = native_tunnel(s, ["2", "alice"], s.path())
    x = s.xserver()
    native.wait_for(r"^\[D\] loadlevel \(RANDOM_LEVEL defined\) finished\.$")
    keys = x.keyboard()
    keys.down("space")
    keys.down("u")
    keys.up("u")
    native.wait_for(CRASH_END)
    ceiling = re.search(r"camera\.y = (\S+)\n.*vertex\[0\]\[0\]\[Y\] = (\S+)\n.*"
                        r"vertex\[2\]\[0\]\[Y\] = (\S+)\.", "\n".join(native.lines))
    h.expect(ceiling and float(ceiling[1]) > max(float(ceiling[2]), float(ceiling[3])),
             f"the native craft did not crash into the ceiling: {ceiling and ceiling.groups()}")
    native.wait_for_screen(end_screen, "the end screen")
    native_end = native_rgb(s, native, "native-end.rgb")
    keys.up("space")

    s.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_SECOND})
    s.open("?level=tunnel&speed=2&name=alice")
    s.wait(s.game_shown, "game on the page with the keyboard")
    s.wait_line(r"^\[D\] loadlevel \(RANDOM_LEVEL defined\) finished\.$")
    ActionChains(s.driver).key_down(Keys.SPACE).send_keys("u").perform()
    s.wait_line(CRASH_END)
    game_lines = [l for l in s.lines() if re.match(r"\s*\[", l)]
    game_lines = game_lines[:next(i for i, l in enumerate(game_lines)
                                  if re.search(CRASH_END, l)) + 1]
    native_lines = native.lines[:native.find(CRASH_END)[0] + 1]
    h.expect(game_lines == native_lines,
             "console differs from the native trace:\n" +
             "\n".join(f"{a!r} | {b!r}" for a, b in zip(game_lines, native_lines) if a != b)[:2000]
             + f"\n({len(game_lines)} lines, native {len(native_lines)})")

    web_end = s.wait(lambda: (lambda rgb: rgb if end_screen(h.Screen(rgb, 600, 600)) else None)(
        s.canvas_rgb()), "the end screen on the canvas")
    ActionChains(s.driver).key_up(Keys.SPACE).perform()
    shot = h.Screen(native_end, 600, 600)
    text = shot.count(h.YELLOW) + shot.count(h.GREEN)
    off = differing(web_end, native_end)
    print(f"tunnel end screen: {off} of {text} text pixels differ")
    if off > text * 0.02:
        keep_pictures(s, "tunnel-end", native_end, web_end)
    h.expect(text > 300 and off <= text * 0.02, f"{off} pixels differ, {text} in the text")


def game_lines(lines):
    """The game's trace lines among the console's."""
    return [line for line in lines if re.match(r"\s*\[", line)]


def same_lines(page_lines, native_lines, what):
    h.expect(page_lines == native_lines,
             f"{what}:\n" + "\n".join(f"{a!r} | {b!r}" for a, b in zip(page_lines, native_lines)
                                     if a != b)[:2000]
             + f"\n({len(page_lines)} lines, native {len(native_lines)})")


TABLE_DONE = r"^\[D\] writehighscore finished"


def wait_new_line(s, pattern, seen):
    """Waits for a console line matching `pattern` after the first `seen` lines."""
    regex = re.compile(pattern)
    return s.wait(lambda: [l for l in s.lines()[seen:] if regex.search(l)],
                  f"console line matching {pattern!r}")


def scenario_replay_both_ways(s):
    """A flight recorded natively flies in the page to the native trace lines, byte for byte,
    and one flown in the page flies natively the same: in the tunnel, whose bars and floor both
    draw from glibc's numbers with the seeds the replay keeps, space held up into the ceiling.
    The page keeps its flight's replay and links to it."""
    x = s.xserver()
    folder = s.path("native-run")
    os.makedirs(folder)
    events = s.path("events.txt")
    # The native game with its events in a file, as a launcher gives it its channel.
    native = s.start("/bin/sh", ["-c", 'exec 8>"$0"; VELTRASK_EVENTS_FD=8 exec "$1" 3 alice',
                                 events, s.game], cwd=folder)
    native.find_window()
    native.focus()
    native.wait_for(r"^\[D\] loadlevel \(RANDOM_LEVEL defined\) finished\.$")
    keys = x.keyboard()
    keys.down("space")
    keys.down("u")
    keys.up("u")
    native.wait_for(TABLE_DONE)
    keys.up("space")
    native.key("q")
    h.expect(native.wait_exit() == 39, "native game's status after Q")
    with open(events) as f:
        native_events = f.read()
    h.expect(native_events.startswith("start level= hash=none speed=3 name=alice seed="),
             f"the native start: {native_events[:80]!r}")

    s.open()
    s.wait(lambda: s.js("return document.body.dataset.ready"), "page ready")
    link = s.js("return replayLink(recordReplay({id: 'native'}, arguments[0]))", native_events)
    seen = len(s.lines())
    s.open(link[link.index("?"):])
    s.wait(s.game_shown, "the replay on the page")
    wait_new_line(s, TABLE_DONE, seen)
    same_lines(game_lines(s.lines()[seen:]), native.lines, "the page flew the native replay")
    s.keys("q")
    h.expect(s.wait(s.ended_status, "list back after Q") == "39", "status after Q")

    # A flight of the page's own, flown natively from the replay the page links to.
    seen = len(s.lines())
    s.open("?level=tunnel&speed=2&name=bob")
    s.wait(s.game_shown, "game on the page with the keyboard")
    wait_new_line(s, r"^\[D\] loadlevel \(RANDOM_LEVEL defined\) finished\.$", seen)
    s.keys("u")
    wait_new_line(s, TABLE_DONE, seen)
    page_lines = game_lines(s.lines()[seen:])
    s.keys("q")
    h.expect(s.wait(s.ended_status, "list back after Q") == "39", "status after Q")
    link = s.js("return document.getElementById('replay-link').href")
    encoded = link[link.index("replay=") + 7:]
    replay = s.path("page.replay")
    with open(replay, "wb") as f:
        f.write(__import__("base64").urlsafe_b64decode(encoded + "=" * (-len(encoded) % 4)))
    native = s.start("/bin/sh", ["-c", 'exec 7<"$0"; VELTRASK_REPLAY_FD=7 exec "$1" 2 bob',
                                 replay, s.game], cwd=folder)
    native.find_window()
    native.wait_for(TABLE_DONE)
    native.focus()
    native.key("q")
    h.expect(native.wait_exit() == 39, "native replay's status after Q")
    same_lines(page_lines, native.lines, "the native game flew the page's replay")
    h.expect(s.js("return localStorage.getItem('veltrask3d.replay.best.tunnel') !== null"),
             "the page kept no best flight of the tunnel")
    s.open()
    s.wait(lambda: s.js("return document.body.dataset.ready"), "page ready")
    h.expect(s.js("return document.querySelector('li[data-level=tunnel] button.watch') !== null"),
             "no Watch beside the tunnel's best")
    # Watch flies the kept best: bob's flight, whose table entry made the tunnel's first table.
    seen = len(s.lines())
    s.js("document.querySelector('li[data-level=tunnel] button.watch').click()")
    s.wait(s.game_shown, "the best flight on the page")
    wait_new_line(s, TABLE_DONE, seen)
    same_lines(game_lines(s.lines()[seen:]), page_lines, "Watch flew other lines than the game")
    s.keys("q")
    h.expect(s.wait(s.ended_status, "list back after Q") == "39", "status after Q")


def table_names(table):
    """The names and scores of a table's bytes."""
    return [(table[i:i + 20].rstrip(b"\0").decode("latin-1"),
             struct.unpack_from("<f", table, i + 20)[0]) for i in range(0, len(table), 24)]


def table_bytes(entries):
    """A table's bytes from (name, score) pairs."""
    return b"".join(name.encode().ljust(20, b"\0") + struct.pack("<f", score)
                    for name, score in entries)


def scenario_same_instant(s):
    """Two windows of the page start gates in the same millisecond and crash in the same tick: the
    kept table holds both their entries. The store holds many other tables, so that reading them
    takes a while, as in a browser where many levels were played."""
    s.open()
    s.ready()
    other = list(table_bytes([("carol", 10)] * 10))
    other = f"{{mode: 33188, contents: new Uint8Array({other})}}"
    put_entries(s, {f"'/veltrask/own/t{i}.hgh'": other for i in range(1000)})
    tabs = []
    for name in ("alice", "bob"):
        if tabs:
            # A window of its own: a tab behind another is hidden, and its flight pauses.
            s.driver.switch_to.new_window("window")
        s.open(f"?level=gates&speed=2&name={name}")
        s.wait(s.game_shown, f"gates on {name}'s tab")
        s.js("new BroadcastChannel('go').onmessage = () => tapKey('u')")
        tabs.append(s.driver.current_window_handle)
    # The message reaches the other tab as this one starts.
    s.js("new BroadcastChannel('go').postMessage(1); tapKey('u')")
    ticks = []
    for tab in tabs:
        s.driver.switch_to.window(tab)
        s.wait(lambda: s.js("return page.flight.place !== undefined"), "the table's answer")
        ticks.append(s.flight("ticks"))
    h.expect(ticks[0] == ticks[1], f"the tabs crashed at ticks {ticks}")
    names = sorted(name for name, _ in table_names(table_in_browser(s, "/veltrask/gates.hgh")))
    h.expect("alice" in names and "bob" in names, f"table kept: {names}")


def put_entries(s, entries):
    """Puts raw entries into the page's store: {key: value} with values as JavaScript text."""
    s.driver.execute_async_script("""
        const [entries, done] = arguments;
        const open = indexedDB.open("/veltrask");
        open.onsuccess = () => {
          const t = open.result.transaction("FILE_DATA", "readwrite");
          for (const [key, value] of entries) {
            t.objectStore("FILE_DATA").put(eval("(" + value + ")"), eval(key));
          }
          t.oncomplete = () => { open.result.close(); done(); };
        };""", list(entries.items()))


def scenario_stored_damage(s):
    """Entries of the page's store that are no table (a folder where gates' table belongs, a
    value without bytes, a key that is no path) are set aside with a message; a table stored
    with a numeric timestamp is read; a game of gates then ends, is kept, and the list comes
    back."""
    s.open()
    s.ready()
    s.js("localStorage.setItem('veltrask3d.name', 'carol')")
    easy = list(table_bytes([("carol", 500)] + [("Dravenkol", 0)] * 9))
    put_entries(s, {
        "'/veltrask/easy.hgh'": f"{{timestamp: 1700000000000, mode: 33188, "
                                f"contents: new Uint8Array({easy})}}",
        "'/veltrask/gates.hgh'": "{timestamp: new Date(), mode: 16877}",
        "'/veltrask/hall.hgh'": "{timestamp: new Date(), mode: 33188, contents: 'text'}",
        "7": "'junk'",
    })
    s.open("?level=gates&speed=2")
    s.wait(s.game_shown, "gates on the page")
    note = s.js("return document.getElementById('storage-note').textContent")
    for name, why in (("/veltrask/gates.hgh", "a folder where a table belongs"),
                      ("/veltrask/hall.hgh", "it holds no bytes"), ("7", "no path")):
        h.expect(name in note and why in note, f"{name} not set aside as {why!r}: {note!r}")
    h.expect("easy" not in note, f"easy's table set aside: {note!r}")
    s.keys("u")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the table's answer")
    s.keys("q")
    s.wait(s.ended_status, "the list after Q")
    table = table_names(table_in_browser(s, "/veltrask/gates.hgh"))
    h.expect(table[0][0] == "carol" and len(table) == 10, f"gates' table kept: {table}")
    aside = s.driver.execute_async_script("""
        const done = arguments[0];
        const open = indexedDB.open("veltrask3d-set-aside");
        open.onsuccess = () => {
          const get = open.result.transaction("entries").objectStore("entries").getAll();
          get.onsuccess = () => done(get.result.map((e) => String(e.path)).sort());
        };""")
    h.expect(aside == ["/veltrask/gates.hgh", "/veltrask/hall.hgh", "7"], f"set aside: {aside}")
    s.open()
    s.ready()
    best = s.js("return document.querySelector('#levels li[data-level=easy]').dataset.best")
    h.expect(best == "500", f"carol's best on easy {best!r}")
    h.expect(s.js("return document.getElementById('storage-note').hidden"),
             "a message again after the entries were set aside")
    # Kept own levels named as no file in a folder is named are passed over; a file named like
    # an object's special key is a file like others.
    s.driver.execute_async_script("""
        const done = arguments[0];
        fetch("levels/easy.lvl").then((r) => r.arrayBuffer()).then((buffer) => {
          const bytes = new Uint8Array(buffer);
          const files = (name) => JSON.parse('{"' + name + '": 0, "__proto__": 0}');
          const open = indexedDB.open("veltrask3d-own-levels", 1);
          open.onupgradeneeded = () => open.result.createObjectStore("levels");
          open.onsuccess = () => {
            const t = open.result.transaction("levels", "readwrite");
            for (const name of ["a/b.lvl", "..", "x.lvl"]) {
              const level = {name, files: files(name)};
              for (const key of Object.keys(level.files)) level.files[key] = bytes;
              t.objectStore("levels").put(level, name + "#0");
            }
            t.oncomplete = () => { open.result.close(); done(); };
          };
        });""")
    s.open()
    s.ready()
    own = s.wait(lambda: s.js("return page.levels.filter(l => l.own).map(l => l.title)"),
                 "own levels listed")
    h.expect(own == ["x.lvl"], f"own levels listed: {own}")
    s.js("document.querySelector(\"#levels li[data-level^='own:x.lvl#'] button.play\").click()")
    s.wait(s.game_shown, "x.lvl taking keys")
    s.keys("q")
    h.expect(s.wait(s.ended_status, "the list after Q") == "39", "x.lvl's status after Q")


def scenario_own_files(s):
    """A level picked without its textures names them and starts no game; picked with them it
    plays. A picked file named like the level's table neither replaces nor deletes the kept
    table."""
    folder = s.native_level_folder()
    s.open()
    s.ready()
    s.driver.find_element("id", "level-file").send_keys(os.path.join(folder, "quarry.lvl"))
    s.wait(lambda: s.js("return !document.getElementById('error').hidden"), "a message")
    message = s.js("return document.getElementById('error').textContent")
    needed = re.findall(r"[\w.-]+\.rgb", message)
    h.expect(message.startswith("quarry.lvl needs ") and needed, f"message {message!r}")
    h.expect(s.js("return document.getElementById('game').hidden"), "a game started")
    s.driver.find_element("id", "level-file").send_keys(
        "\n".join(os.path.join(folder, name) for name in ["quarry.lvl"] + needed))
    s.wait_line(r"^\[D\] loadlevel finished\.$")
    s.keys("q")
    s.wait(s.ended_status, "the list after Q")

    level = s.level("empty", open(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                               "empty.toml")).read())
    impostor = s.path("impostor", "empty.hgh")
    os.makedirs(os.path.dirname(impostor))
    with open(impostor, "wb") as f:
        f.write(table_bytes([("mallory", 99999)] * 10))
    for picked in ([level], [level, impostor]):
        s.driver.find_element("id", "level-file").send_keys("\n".join(picked))
        s.wait(s.game_shown, "the level on the page")
        s.keys("u")
        s.wait(lambda: s.js("return page.flight.place !== undefined"), "the table's answer")
        s.keys("q")
        s.wait(s.ended_status, "the list after Q")
    table = table_names(own_table(s, "empty.hgh"))
    h.expect([name for name, _ in table[:2]] == ["player", "player"]
             and all(name != "mallory" for name, _ in table), f"own level's table: {table}")


def scenario_own_kept(s):
    """A picked level and its textures are kept in the browser: listed with the best of its table
    after a reload, played from the list, until removed. Another level of the same file name is
    another level: both listed, each with a table of its own."""
    folder = s.native_level_folder()
    s.open()
    s.ready()
    s.driver.find_element("id", "level-file").send_keys(os.path.join(folder, "quarry.lvl"))
    s.wait(lambda: s.js("return !document.getElementById('error').hidden"), "a message")
    message = s.js("return document.getElementById('error').textContent")
    needed = re.findall(r"[\w.-]+\.rgb", message)
    s.driver.find_element("id", "level-file").send_keys(
        "\n".join(os.path.join(folder, name) for name in ["quarry.lvl"] + needed))
    s.wait(s.game_shown, "quarry on the page")
    s.keys("u")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the table's answer")
    s.keys("q")
    s.wait(s.ended_status, "the list after Q")
    score = int(table_names(own_table(s, "quarry.hgh"))[0][1])
    # Another quarry.lvl, of other bytes.
    other = s.level("quarry", "[course]\nx = [-20, 20]\nheight = [-100000, 50]\n"
                              "distance = [0, 300]\ncolor = \"#333333\"\n")
    s.driver.find_element("id", "level-file").send_keys(other)
    s.wait(s.game_shown, "the other quarry on the page")
    s.keys("u")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the other's table answer")
    s.keys("q")
    s.wait(s.ended_status, "the list after Q")
    tables = own_tables(s, "quarry.hgh")
    # Each table holds its own level's one flight above the zero fillers.
    real = [[entry for entry in table_names(t) if entry[1] != 0] for t in tables.values()]
    h.expect(len(tables) == 2 and sorted(len(r) for r in real) == [1, 1] and
             score in [int(r[0][1]) for r in real], f"the two quarries' tables: {real}")
    listed = s.js("return Array.from(document.querySelectorAll(\"#levels li[data-level^='own:"
                  "quarry.lvl#']\")).length")
    h.expect(listed == 2, f"{listed} quarries listed")
    # The small one's link carries it; the one with its textures is too large for a link.
    links = s.wait(lambda: s.js(
        "const links = Array.from(document.querySelectorAll(\"#levels li[data-level^="
        "'own:quarry.lvl#'] a.link\")).map(a => [a.closest('li').dataset.best, "
        "a.getAttribute('href')]); return links.every(l => l[1]) && links"), "the links")
    carried = [href for best, href in links if best != str(score)][0]
    h.expect(carried.startswith("index.html#own="), f"the small level's link {carried[:40]!r}")
    s.js("Array.from(document.querySelectorAll(\"#levels li[data-level^='own:quarry.lvl#']\"))"
         ".find(li => li.dataset.best === '" + str(score) + "').querySelector('a.link').click()")
    said = shown_text(s, "error")
    h.expect(re.fullmatch(r"quarry\.lvl packs into \d+ characters, more than the 16384 a link "
                          r"carries: send the level file and its textures instead\.", said),
             f"the large level's link: {said!r}")
    s.js("Array.from(document.querySelectorAll(\"#levels li[data-level^='own:quarry.lvl#']\"))"
         ".filter(li => li.dataset.best !== '" + str(score) + "')"
         ".forEach(li => li.querySelector('button.remove').click())")
    own = "#levels li[data-level^='own:quarry.lvl#']"
    s.wait(lambda: s.js(f"return document.querySelectorAll(\"{own}\").length") == 1,
           "the other quarry removed")
    s.open()
    s.ready()
    s.wait(lambda: s.js(f"return document.querySelector(\"{own}\")"), "quarry listed")
    best = s.js(f"return document.querySelector(\"{own}\").dataset.best")
    h.expect(best == str(score), f"quarry's best listed {best!r}, kept {score}")
    s.console = []
    s.lines()
    s.js(f"document.querySelector(\"{own} button.play\").click()")
    s.wait_line(r"^\[D\] loadlevel finished\.$")
    s.wait(s.game_shown, "quarry taking keys")
    h.expect(not s.find_all(r"^\[E\] "), f"errors: {s.find_all(r'^.E. ')}")
    s.keys("q")
    s.wait(s.ended_status, "the list after Q")
    s.js(f"document.querySelector(\"{own} button.remove\").click()")
    s.wait(lambda: not s.js(f"return document.querySelector(\"{own}\")"), "quarry removed")
    s.open()
    s.ready()
    h.expect(not s.js(f"return document.querySelector(\"{own}\")"), "quarry listed again")
    # The small level's link, in a browser that has it no more: kept, listed and flown.
    s.console = []
    s.driver.get("about:blank")
    s.driver.get(s.base + carried)
    s.wait(s.game_shown, "the linked level taking keys")
    s.keys("u")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the linked level's table")
    h.expect(not s.find_all(r"^\[E\] ") and s.js(
        f"return document.querySelectorAll(\"{own}\").length") == 1, "the linked level not kept")


def scenario_phone(s):
    """On a touch phone: the page says to touch and hold; a touch at the paused start starts the
    flight with space held, its end lets space go, a finger moved on the game scrolls nothing;
    after the crash the outcome is told in words with the kept score, and one tap flies again."""
    s.restart_browser(phone=(390, 844))
    s.open("?level=gates&speed=2&name=alice")
    s.wait(s.game_shown, "gates on the page")
    hint = s.js("return Array.from(document.querySelectorAll('.for-touch, .for-keys'))"
                ".filter(e => e.offsetParent).map(e => e.textContent).join(' ')")
    h.expect("space" not in hint, f"hints shown: {hint!r}")
    h.expect(s.js("return document.getElementById('fly-note').textContent")
             == "Touch and hold to climb.", "the note at the start")
    scrolled = s.js("return window.scrollY")
    s.touch("touchStart")
    s.wait(lambda: s.flight("state") == "flying" and s.flight("held"), "flying with space held")
    s.touch("touchMove", dy=-200)
    # A second finger comes and the first goes: a finger is still held.
    s.touches([(0, 0, -200), (1, 40, 0)], "touchStart")
    s.touches([(0, 0, -200)], "touchEnd")
    lifted = s.flight("ticks")
    s.wait(lambda: s.flight("ticks") > lifted + 1, "two ticks after a finger was lifted")
    h.expect(s.flight("held") is True, "space let go with a finger still held")
    s.touches([(1, 40, 0)], "touchEnd")
    s.wait(lambda: s.flight("state") == "flying" and not s.flight("held"), "space let go")
    h.expect(s.js("return window.scrollY") == scrolled, "the touch scrolled the page")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the crash and its table")
    score = int(table_names(table_in_browser(s, "/veltrask/gates.hgh"))[0][1])
    note = s.js("return document.getElementById('fly-note').textContent")
    # The table held only its zero fillers: no place, the first score.
    h.expect(re.fullmatch(rf"crashed at distance \d+(\.\d+)?, score {score}, your first score "
                          r"here\. Tap to fly again\.", note), f"the end told as {note!r}")
    s.touch("touchStart")
    s.touch("touchEnd")
    s.wait(lambda: len(s.find_all(r"^\[D\] loadlevel finished\.$")) == 2, "the level again")
    s.wait(lambda: s.flight("state") == "flying", "the second game flying")
    wide = s.js("return document.documentElement.scrollWidth")
    h.expect(wide <= 390, f"the page is {wide} px wide on a 390 px screen")


def crashed_at_tick(s):
    """Waits for the game's crash and its table's answer; returns the tick it crashed in."""
    s.wait(lambda: s.js("return page.flight.ended && page.flight.place !== undefined"),
           "the crash and its table")
    return s.flight("ticks")


def next_game(s, count):
    """Waits for the `count`th game of the scenario to be loaded and flying."""
    s.wait(lambda: len(s.find_all(r"^\[D\] loadlevel finished\.$")) == count,
           f"game {count} loaded")
    s.wait(lambda: s.flight("state") == "flying" and s.flight("ticks") >= 1,
           f"game {count} flying")


def scenario_retry_held(s):
    """The press that starts a flight climbs from its first tick for as long as it is held: on a
    phone a tap released at once falls sooner than the retry tap held; on a keyboard the space
    that retries climbs until let go."""
    s.restart_browser(phone=(360, 740))
    s.open("?level=gates&speed=2&name=alice")
    s.wait(s.game_shown, "gates on the page")
    s.touch("touchStart")
    s.touch("touchEnd")
    released = crashed_at_tick(s)
    # What the page heard around the retry, told if the climb is not held. A key sent before the
    # game takes keys is told twice: sent (it waits), then handed to the game.
    # (Added past the page's note of a game's listeners, which would take them away.)
    s.js("window.__heard = []; for (const t of ['pointerdown','pointerup','pointercancel',"
         "'lostpointercapture','blur','visibilitychange','keydown','keyup']) "
         "EventTarget.prototype.addEventListener.call(window, t, e => "
         "__heard.push(t + ' ' + performance.now().toFixed(0)), true);"
         "const send = window.sendKey; window.sendKey = function (k, p) { __heard.push('key ' + k + p"
         " + ' ' + performance.now().toFixed(0) +"
         " (page.game && !page.game.ready ? ' waits' : '')); return send(k, p); };")
    s.touch("touchStart")
    next_game(s, 2)
    h.expect(s.flight("held") is True, "the retry tap's first ticks without the climb: " +
             str(s.js("return __heard")))
    held_from = s.flight("ticks")
    s.wait(lambda: s.flight("ticks") >= held_from + 15, "15 ticks with the tap held")
    h.expect(s.flight("held") is True, "the climb let go while the finger is down")
    s.touch("touchEnd")
    s.wait(lambda: not s.flight("held"), "the climb let go with the finger")
    held = crashed_at_tick(s)
    h.expect(held > released, f"the held retry crashed at tick {held}, the tap at {released}")
    # Space retries and climbs while held.
    for kind in ("keyDown", "keyUp"):
        if kind == "keyUp":
            next_game(s, 3)
            h.expect(s.flight("held") is True, "the retry space's first ticks without the "
                     "climb: " + str(s.js("return __heard")))
        s.driver.execute_cdp_cmd("Input.dispatchKeyEvent", {
            "type": kind, "key": " ", "code": "Space", "windowsVirtualKeyCode": 32,
            **({"text": " "} if kind == "keyDown" else {})})
    s.wait(lambda: not s.flight("held"), "the climb let go with space")


SMALL_CONTROLS = """return Array.from(document.querySelectorAll(
    'button, a, input, select, label.file, #sound-control')).filter(e => e.offsetParent)
  .map(e => [e.id || e.className || e.tagName, e.getBoundingClientRect()])
  .filter(([, r]) => r.width < 44 || r.height < 44).map(([n, r]) => [n, r.width, r.height])"""


def scenario_progress(s):
    """On a 360 x 740 phone: the list in compact entries, six or more to a screen; after a crash
    the level's tries and furthest distance; past a third of the level one control practises from
    a little before the crash, its distance the level's own; a won level marked; the end line in
    view after a win; no control anywhere under 44 x 44 CSS px."""
    s.restart_browser(phone=(360, 740))
    s.open()
    s.ready()
    small = s.js(SMALL_CONTROLS)
    h.expect(not small, f"controls under 44 x 44 in the list: {small}")
    tall = s.js("return Math.max(...Array.from(document.querySelectorAll('#levels li'))"
                ".map(li => li.getBoundingClientRect().height))")
    h.expect(tall * 6 <= 740, f"a list entry {tall} px tall")
    s.open("?level=gates&speed=2&from=700")
    s.wait(s.game_shown, "gates from 700")
    h.expect(shown_text(s, "fly-speed") == "–", "a speed shown before the flight")
    s.touch("touchStart")
    s.touch("touchEnd")
    crashed_at_tick(s)
    at = 700 + s.flight("endDistance")
    h.expect(shown_text(s, "fly-note").startswith(f"crashed at distance {at:g},"),
             f"the practice's distance told as {shown_text(s, 'fly-note')!r}, not {at:g}")
    small = s.js(SMALL_CONTROLS)
    h.expect(not small, f"controls under 44 x 44 at the end: {small}")
    practise = shown_text(s, "practise")
    start = (int(at) - 150) // 50 * 50
    h.expect(practise == f"Practise from {start}", f"the practice control {practise!r}")
    s.driver.find_element("id", "practise").click()
    s.wait(lambda: s.js("return page.game && page.game.flight.offset") == start,
           f"a practice from {start}")
    s.driver.find_element("id", "to-list").click()
    s.wait(lambda: s.js("return !page.running && document.getElementById('game').hidden"),
           "the list")
    s.js("document.getElementById('from').value = ''")
    # An ordinary try: counted, and the furthest is the practice's crash, of the level's 1500.
    s.js("document.querySelector('#levels li[data-level=gates] button.play').click()")
    s.wait(s.game_shown, "gates")
    s.touch("touchStart")
    s.touch("touchEnd")
    crashed_at_tick(s)
    s.driver.find_element("id", "to-list").click()
    facts = s.wait(lambda: s.js("return !page.running && document.querySelector("
                                "'#levels li[data-level=gates] .facts').textContent"), "the list")
    h.expect(re.search(rf"best \d+ · 1 try · furthest {int(at)} of 1500", facts),
             f"gates: {facts!r}")
    # A win, on a level of the player's own: the end line in view, the level marked won.
    level = s.level("long", "[course]\nx = [-20, 20]\nheight = [-100000, 50]\n"
                            "distance = [0, 1000]\ncolor = \"#333333\"\n")
    s.js("document.getElementById('speed').value = '10'")
    s.driver.find_element("id", "level-file").send_keys(level)
    s.wait(s.game_shown, "the level on the page")
    s.touch("touchStart")
    s.touch("touchEnd")
    s.wait(lambda: s.flight("end") == "won" and s.js("return page.flight.place !== undefined"),
           "the win")
    seen = s.js("const r = document.getElementById('fly-note').getBoundingClientRect();"
                "return [r.top, r.bottom, innerHeight]")
    h.expect(seen[0] >= 0 and seen[1] <= seen[2], f"the end line at {seen}")
    s.driver.find_element("id", "to-list").click()
    won = s.wait(lambda: s.js("return !page.running && document.querySelector("
                              "'#levels li[data-level^=\"own:long.lvl#\"]').dataset.won"),
                 "the level marked won")
    h.expect(won == "1", "the level not marked won")


# Counts the requests for the tables' lock a page makes. Set before any page script runs.
LOCK_COUNT = """
window.__locks = 0;
if (navigator.locks) {
  const request = navigator.locks.request.bind(navigator.locks);
  navigator.locks.request = (...args) => { window.__locks++; return request(...args); };
}
"""


def refused(s, query, message):
    """The page opened with `query` says `message` and starts no game."""
    s.open(query, as_link=True)
    s.ready()
    shown = s.wait(lambda: s.js("return !document.getElementById('error').hidden && "
                                "document.getElementById('error').textContent"), f"{query}: a refusal")
    h.expect(shown == message, f"{query}: said {shown!r}, not {message!r}")
    h.expect(not s.js("return page.running || page.last !== null"), f"{query}: a game started")


def scenario_link_refusals(s):
    """What a link carries is read strictly: a speed or practice distance that is no number the
    level tool takes is refused with its words; a replay of a level the page does not host (the
    player's own kept level among them) is refused and files no score; a replay takes no lock for
    the tables; a kept best that is no score is not believed. A flight's link on an own level
    carries the level and flies there."""
    s.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": LOCK_COUNT})
    for query, message in [
            ("from=-700", "--from needs a positive distance, not '-700'"),
            ("from=NaN", "--from needs a positive distance, not 'NaN'"),
            ("from=1e309", "--from needs a positive distance, not '1e309'"),
            ("from=700abc", "--from needs a positive distance, not '700abc'"),
            ("from=1e-300", "--from needs a positive distance, not '1e-300'"),
            ("speed=fast", "--speed needs a number, not 'fast'"),
            ("speed=1e309", "--speed needs a number, not '1e309'")]:
        refused(s, "?level=gates&" + query, message)
    # A kept best that is no score: no Watch for it, and the next best flight takes its place.
    s.open()
    s.ready()
    s.js("localStorage.setItem('veltrask3d.replay.best.gates',"
         "JSON.stringify({bytes: 'AAAA', score: 1e308}))")
    s.open("?level=gates&speed=2")
    s.wait(s.game_shown, "gates")
    h.expect(not s.js("return document.querySelector('li[data-level=gates] button.watch')"),
             "a Watch for a best of score 1e308")
    s.keys("u")
    score = int(crashed_at_tick(s) and s.flight("endScore"))
    s.keys("q")
    s.wait(lambda: s.js("return !page.running"), "the list")
    kept = json.loads(s.js("return localStorage.getItem('veltrask3d.replay.best.gates')"))
    h.expect(kept["score"] == score, f"the kept best {kept['score']}, the flight's {score}")
    link = s.js("return document.getElementById('replay-link').href")
    # A replay flies and ends without the tables' lock.
    s.open(link[link.index("?"):], as_link=True)
    s.wait(lambda: s.js("return page.flight && page.flight.ended && page.running"),
           "the replay flown to its end")
    h.expect(s.js("return window.__locks") == 0, f"{s.js('return window.__locks')} lock requests")
    s.keys("q")
    s.wait(lambda: s.js("return !page.running"), "the replay quit")
    # A flight of an own level: its replay link is refused, and no score is filed.
    level = s.level("mine", "[course]\nx = [-20, 20]\nheight = [-30, 50]\n"
                            "distance = [0, 1000]\ncolor = \"#333333\"\n")
    s.driver.find_element("id", "level-file").send_keys(level)
    s.wait(s.game_shown, "the own level")
    s.keys("u")
    crashed_at_tick(s)
    s.keys("q")
    s.wait(lambda: s.js("return !page.running"), "the list")
    table = own_table(s, "mine.hgh")
    link = s.wait(lambda: (lambda l: l if "#own=" in l else None)(
        s.js("return document.getElementById('replay-link').href")), "the level in the link")
    refused(s, link[link.index("?"):link.index("#")],
            "The replay was flown on mine.lvl, which is not one of these levels.")
    h.expect(own_table(s, "mine.hgh") == table, "the own level's table changed")
    # With the level in the link, the flight flies, and files no score.
    s.open(link[link.index("?"):], as_link=True)
    s.wait(lambda: s.js("return page.flight && page.flight.ended && page.running"),
           "the own level's replay flown to its end")
    h.expect(shown_text(s, "game-player") == "player's flight", shown_text(s, "game-player"))
    s.keys("q")
    s.wait(lambda: s.js("return !page.running"), "the replay quit")
    h.expect(own_table(s, "mine.hgh") == table, "the replay changed the own level's table")


def scenario_leave(s):
    """A running flight pauses when the tab is hidden and when the page loses focus, and the
    page says how to go on; U goes on."""
    s.open("?level=gates&speed=2&name=alice")
    s.wait(s.game_shown, "gates on the page")
    leaving = {
        "hidden tab": "Object.defineProperty(document, 'hidden', {value: true, "
                      "configurable: true});"
                      "document.dispatchEvent(new Event('visibilitychange'));"
                      "delete document.hidden",
        "lost focus": "window.dispatchEvent(new Event('blur'))",
    }
    for case, script in leaving.items():
        s.keys("u")
        s.wait(lambda: s.flight("state") == "flying", f"flying before the {case}")
        s.js(script)
        s.wait(lambda: s.flight("state") == "paused", f"the game's pause after the {case}")
        note = s.js("return document.getElementById('fly-note').textContent")
        h.expect(note == "Paused while you were away. Press U to go on.", f"{case}: {note!r}")


def scenario_flight_told(s):
    """Beside the picture: distance, score, speed and how far along the level as the events tell
    them, the speed rise marked with the speed the game's trace gives, what to beat; the won
    game told in words and the next game's best to beat."""
    level = s.level("long", "[course]\nx = [-20, 20]\nheight = [-100000, 50]\n"
                            "distance = [0, 1000]\ncolor = \"#333333\"\n")
    s.open()
    s.ready()
    s.js("document.getElementById('speed').value = '10'")
    s.driver.find_element("id", "level-file").send_keys(level)
    s.wait(s.game_shown, "the level on the page")
    h.expect(s.js("return document.getElementById('fly-best').textContent") == "none yet",
             "something to beat before the first game")
    s.keys("u")
    s.wait(lambda: s.js("return !document.getElementById('fly-faster').hidden"), "the speed rise")
    rise = s.find_all(r"now _pwr_ : ")
    shown = s.js("return document.getElementById('fly-faster').textContent")
    h.expect(len(rise) == 1 and shown == "Faster! Speed %g" % float(rise[0].split(": ")[-1]),
             f"rise shown {shown!r}, traced {rise}")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the win and its table")
    told = s.js("return ['distance', 'score', 'speed', 'progress'].map("
                "f => document.getElementById('fly-' + f).textContent)")
    distance, score = s.flight("endDistance"), int(s.flight("endScore"))
    speed = "%g" % float(s.find_all(r"now _pwr_ : ")[-1].split(": ")[-1])
    h.expect(told == [str(int(distance)), str(score), speed, "100 %"], f"told {told}")
    kept = int(table_names(own_table(s, "long.hgh"))[0][1])
    note = s.js("return document.getElementById('fly-note').textContent")
    h.expect(note.startswith(f"won at distance {distance:g}, score {kept}, your first score "
                             "here.") and kept == score, f"the end told as {note!r}, kept {kept}")
    h.expect(s.js("return document.getElementById('fly-faster').hidden"),
             "the speed rise still shown after the end")
    s.keys(Keys.ENTER)
    s.wait(lambda: len(s.find_all(r"^\[D\] loadlevel finished\.$")) == 2, "the level again")
    best = s.js("return document.getElementById('fly-best').textContent")
    h.expect(best == str(kept), f"to beat in the second game {best!r}, not {kept}")


def scenario_small_screen(s):
    """On a 360 px phone, upright and on its side: nothing wider than the screen, on the list and
    in a game; the picture as large as the screen allows; the full screen control."""
    for width, height in ((360, 740), (740, 360)):
        s.restart_browser(phone=(width, height))
        s.open()
        s.ready()
        wide = s.js("return document.documentElement.scrollWidth")
        h.expect(wide <= width, f"{width} x {height}: the list is {wide} px wide")
        s.open("?level=gates&speed=2&name=alice")
        s.wait(s.game_shown, "gates on the page")
        wide = s.js("return document.documentElement.scrollWidth")
        box = s.js("const r = document.getElementById('canvas').getBoundingClientRect();"
                   "return [r.width, r.height, r.bottom]")
        h.expect(wide <= width, f"{width} x {height}: the game is {wide} px wide")
        # Upright the picture takes the width (less the page's margins); on its side, the height
        # less the line above it, and it is seen whole.
        side = min(width - 16, height - 48)
        h.expect(box[0] == box[1] and box[0] >= side and box[2] <= height + 1,
                 f"{width} x {height}: the picture {box}")
    # A tap on the control while the game runs (a player's gesture, as full screen needs).
    box = s.js("const r = document.getElementById('fullscreen').getBoundingClientRect();"
               "return [r.left + r.width / 2, r.top + r.height / 2]")
    s.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
        "type": "touchStart", "touchPoints": [{"x": box[0], "y": box[1]}]})
    s.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
    s.wait(lambda: s.js("return document.fullscreenElement && document.fullscreenElement.id")
           == "game", "the game in full screen")


def shown_text(s, element_id):
    return s.js(f"return document.getElementById('{element_id}').textContent")


def list_shown(s):
    """The whole list on the page, no game, at the list's own address."""
    return s.js("return document.getElementById('game').hidden && "
                "!document.getElementById('list').hidden && location.search === '' && "
                "document.querySelectorAll('#levels li').length === page.levels.length && "
                "page.levels.length > 19 && !page.running")


def scenario_link_name(s):
    """A friend's link: the page asks the player's own name once before the first flight and says
    whose link it is ("Beat bob's 1130 on Gates."); the link's name never enters a table. From
    the link's level the Levels control and Back each lead to the whole list, Escape too; a
    reload there shows the list."""
    s.keep_name(None)
    s.open("?level=gates&speed=2&name=bob&best=1130", as_link=True)
    s.wait(lambda: s.js("return !document.getElementById('ask-name').hidden"), "the name asked")
    h.expect(shown_text(s, "ask-link") == "Beat bob's 1130 on Gates.", shown_text(s, "ask-link"))
    s.driver.find_element("id", "ask-name-field").send_keys("carol")
    s.driver.find_element("id", "ask-name-fly").click()
    s.wait(s.game_shown, "gates from the link")
    shown = shown_text(s, "game-player")
    h.expect(shown == "Flying as carol. Beat bob's 1130 on Gates.", f"shown {shown!r}")
    s.keys("u")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the table's answer")
    names = [n for n, _ in table_names(table_in_browser(s, "/veltrask/gates.hgh"))]
    h.expect(names[0] == "carol" and "bob" not in names, f"table {names}")
    # The Levels control on the end screen, then a reload: the list.
    s.driver.find_element("id", "to-list").click()
    s.wait(lambda: list_shown(s), "the whole list after Levels")
    s.driver.refresh()
    s.ready()
    h.expect(list_shown(s), "the list after a reload")
    # The link again (the name is not asked twice): Back while flying, then Escape.
    for way in ("back", "escape"):
        s.open("?level=gates&speed=2&name=bob", as_link=True)
        s.wait(s.game_shown, f"gates from the link before {way}")
        h.expect(s.js("return document.getElementById('ask-name').hidden"), "the name asked again")
        s.keys("u")
        s.wait(lambda: s.flight("state") == "flying", "flying")
        if way == "back":
            s.driver.back()
        else:
            s.keys(Keys.ESCAPE)
        s.wait(lambda: list_shown(s), f"the whole list after {way}")
    h.expect(s.js("return localStorage.getItem('veltrask3d.name')") == "carol", "the name kept")


def scenario_table_in_view(s):
    """The list shows each level's in-game picture; a level's table opens in view below it."""
    s.open()
    s.ready()
    pictures = s.js("return Array.from(document.querySelectorAll('#levels li img'))"
                    ".map(i => [i.closest('li').dataset.level, i.getAttribute('src')])")
    shots = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                         "screenshots")
    for level, src in pictures:
        with open(os.path.join(s.page, src), "rb") as served, \
                open(os.path.join(shots, level + ".png"), "rb") as shot:
            h.expect(served.read() == shot.read(), f"{level}: {src} is not its in-game picture")
    h.expect(len(pictures) == len(s.js("return page.levels")) - 1, f"pictures {pictures}")
    last = s.js("return page.levels[page.levels.length - 1].id")
    s.driver.find_element("css selector", f"#levels li[data-level={last}] button.table").click()
    seen = s.wait(lambda: s.js("""
        const r = document.getElementById('table-view').getBoundingClientRect();
        return r.height > 0 && r.top >= 0 && r.bottom <= innerHeight + 1 &&
          document.getElementById('table-view').previousElementSibling.dataset.level"""),
        "the table in view")
    h.expect(seen == last, f"the table opened below {seen!r}, not {last!r}")


# A gamepad for the page: navigator.getGamepads gives one plain object whose buttons the test sets.
PAD = """
window.__pad = {id: "test pad", index: 0, connected: true, mapping: "standard", timestamp: 0,
  axes: [0, 0, 0, 0], buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
navigator.getGamepads = () => [window.__pad, null, null, null];
"""


def scenario_gamepad(s):
    """A gamepad: the page tells its buttons once it is there; a face button at the paused start
    starts the flight with space held and its release lets go; Start pauses and resumes; after
    the crash a face button flies again; B leads to the list, where the D-pad moves and A plays;
    the pad unplugged mid-flight pauses it."""
    s.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAD})
    s.open("?level=gates&speed=2&name=alice")
    s.wait(s.game_shown, "gates on the page")
    s.js("window.dispatchEvent(new Event('gamepadconnected'))")
    h.expect(s.js("return !document.getElementById('pad-help').hidden"), "no word of the pad")

    def button(number, down):
        """Sets a button, and returns once the page has polled the pad (it polls each frame)."""
        s.js(f"__pad.buttons[{number}] = {{pressed: {str(down).lower()}, value: {int(down)}}};"
             "__pad.timestamp++")
        s.driver.execute_async_script(
            "requestAnimationFrame(() => requestAnimationFrame(arguments[0]))")
    button(2, True)
    s.wait(lambda: s.flight("state") == "flying" and s.flight("held"), "flying with space held")
    button(2, False)
    s.wait(lambda: not s.flight("held"), "space let go")
    for state in ("paused", "flying"):
        button(9, True)
        s.wait(lambda: s.flight("state") == state, f"{state} after Start")
        button(9, False)
    # After the crash a face button flies again.
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the crash and its table")
    button(0, True)
    button(0, False)
    s.wait(lambda: len(s.find_all(r"^\[D\] loadlevel finished\.$")) == 2, "the level again")
    s.wait(lambda: s.flight("state") == "flying", "the second game flying")
    # B leads to the list; the D-pad moves down it, A plays the level picked.
    button(1, True)
    button(1, False)
    s.wait(lambda: s.js("return !page.running && document.getElementById('game').hidden"),
           "the list after B")
    for _ in range(3):
        button(13, True)
        button(13, False)
    picked = s.js("return document.activeElement.closest('li').dataset.level")
    h.expect(picked == s.js("return page.levels[2].id"), f"the D-pad picked {picked!r}")
    button(0, True)
    button(0, False)
    s.wait(lambda: s.js("return page.running && page.last.level.id") == picked,
           f"{picked} played")
    s.wait(s.game_shown, f"{picked} taking keys")
    button(0, True)
    s.wait(lambda: s.flight("state") == "flying", f"{picked} flying")
    # The pad unplugged mid-flight: the flight pauses, the climb let go.
    s.js("navigator.getGamepads = () => [null, null, null, null];"
         "window.dispatchEvent(new Event('gamepaddisconnected'))")
    s.wait(lambda: s.flight("state") == "paused" and not s.flight("held"),
           "paused when the pad went")


def drawn(rgb):
    """Whether a picture has something on its black: more than 100 pixels that are not black."""
    return h.Screen(rgb, 600, 600).count((0, 0, 0)) < 600 * 600 - 100


def native_still(s, game, name):
    """The native window once it stands still with something drawn: two screenshots in a row
    alike."""
    last = [None]

    def still():
        rgb = native_rgb(s, game, name)
        same, last[0] = rgb == last[0], rgb
        return rgb if same and drawn(rgb) else None
    found = web_page.poll(still, TIMEOUT, 0.05)
    h.expect(found, f"{name}: the native window never stood still with its text")
    return found


def scenario_end_screens(s):
    """The page's still end screens are the native window's: a crash in a level with "NEW
    HIGHSCORE!" and the same crash again without it (its table full of higher scores), a won
    level, a fall in the tunnel. Each picture may differ from the native one in 2% of its text's
    pixels and 1% of the rest."""
    higher = table_bytes([("Dravenkol", 100000)] * 10)
    folder = s.native_level_folder()
    won = s.level("long", "[course]\nx = [-20, 20]\nheight = [-100000, 50]\n"
                          "distance = [0, 1000]\ncolor = \"#333333\"\n")
    shutil.copy(won, folder)
    end = r"^\[D\] (pwr = |writehighscore finished)"
    natives = {}
    for case, args in (("crash, new highscore", ["2", "alice", "gates.lvl"]),
                       ("crash, not entered", ["2", "alice", "gates.lvl"]),
                       ("won", ["10", "alice", "long.lvl"]),
                       ("tunnel fall", ["2", "alice"])):
        if case == "crash, not entered":
            with open(os.path.join(folder, "gates.hgh"), "wb") as f:
                f.write(higher)
        game = native_tunnel(s, args, folder) if case == "tunnel fall" else \
            s.native(args, folder)
        game.wait_for(r"^\[D\] loadlevel")
        game.key("u")
        game.wait_for(end)
        natives[case] = native_still(s, game, case.replace(" ", "-") + ".rgb")
        game.key("q")
        game.wait_exit()
    h.expect(natives["crash, new highscore"] != natives["crash, not entered"],
             "the crash with a new highscore looks as the one without")

    def compare(case):
        web = s.shown_canvas(lambda rgb: h.Screen(rgb, 600, 600).count(h.YELLOW) > 100,
                             f"the {case} screen on the canvas")
        native = natives[case]
        shot = h.Screen(native, 600, 600)
        text = shot.count(h.YELLOW) + shot.count(h.GREEN)
        rest = shot.pixels - text - shot.count((0, 0, 0))
        off = differing(web, native)
        print(f"{case}: {off} pixels differ ({text} text pixels, {rest} others)")
        if off > 0.02 * text + 0.01 * rest:
            keep_pictures(s, case.replace(" ", "-"), native, web)
        h.expect(off <= 0.02 * text + 0.01 * rest, f"{case}: {off} pixels differ")

    s.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_SECOND})
    s.open("?level=gates&speed=2&name=alice")
    s.wait(s.game_shown, "gates on the page")
    s.keys("u")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the crash and its table")
    compare("crash, new highscore")
    s.keys("q")
    s.wait(s.ended_status, "the list after Q")
    put_entries(s, {"'/veltrask/gates.hgh'": f"{{mode: 33188, contents: new Uint8Array("
                                             f"{list(higher)})}}"})
    s.js("document.getElementById('play-again').click()")
    s.wait(s.game_shown, "gates again")
    s.keys("u")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the crash and its table")
    compare("crash, not entered")
    s.keys("q")
    s.wait(s.ended_status, "the list after Q")
    s.js("document.getElementById('speed').value = '10'")
    s.driver.find_element("id", "level-file").send_keys(won)
    s.wait(s.game_shown, "the long level on the page")
    s.keys("u")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the win and its table")
    compare("won")
    s.keys("q")
    s.wait(s.ended_status, "the list after Q")
    s.js("document.getElementById('speed').value = '2'")
    s.open("?level=tunnel&speed=2&name=alice")
    s.wait(s.game_shown, "the tunnel on the page")
    s.keys("u")
    s.wait(lambda: s.js("return page.flight.place !== undefined"), "the fall and its table")
    compare("tunnel fall")


def scenario_paused_screen(s):
    """The screen of a flight paused after tick 13 of gates (its text where the craft's height
    puts it) is the native window's, pixel for pixel but for 2% of its text's."""
    tick = 12
    folder = s.native_level_folder()
    native = s.start(s.game, ["2", "alice", "gates.lvl"], cwd=folder, stepped=True)
    keys = native.x.keyboard()
    native.wait_for(r"^\[\*\] Level loaded\.$")
    native.find_window()
    native.focus()
    run_to_tick(native, keys, tick)
    # P while tick 13's line waits: the game pauses once that tick is done.
    keys.down("p")
    keys.up("p")
    native.release()
    native.stop_stepping()
    native.wait_for(r"^\[D\] ")
    native_shot = native_still(s, native, "native-paused.rgb")

    s.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": TIMER_GATE})
    s.open("?level=gates&speed=2&name=alice")
    s.wait(s.game_shown, "gates on the page")
    s.wait_line(r"^\[D\] loadlevel finished\.$")
    s.js(f"window.__gate.holdAfter = {tick}")
    s.keys("u")
    s.wait(lambda: s.js("return window.__gate.held.length") > 0, f"tick {tick} held")
    s.js("tapKey('p'); window.__gate.holdAfter = Infinity;"
         "for (const f of window.__gate.held.splice(0)) f()")
    s.wait(lambda: s.flight("state") == "paused", "the game's pause")
    web = s.shown_canvas(drawn, "the paused screen on the canvas")
    text = 600 * 600 - h.Screen(native_shot, 600, 600).count((0, 0, 0))
    off = differing(web, native_shot)
    print(f"paused at tick {s.flight('ticks')}: {off} of {text} text pixels differ")
    if off > text * 0.02:
        keep_pictures(s, "paused", native_shot, web)
    h.expect(s.flight("ticks") == tick + 1 and off <= text * 0.02,
             f"paused at tick {s.flight('ticks')}: {off} of {text} text pixels differ")


class BoardServer:
    """The world board's server (veltrask3d-server, built beside the native game) on a free port
    of 127.0.0.1, serving the page and its levels, with its store in the scenario's folder."""

    def __init__(self, s):
        program = os.path.join(os.path.dirname(s.game), "server", "veltrask3d-server")
        self.process = subprocess.Popen(
            [program, "--listen", "127.0.0.1:0", "--store", "sqlite:" + s.path("board.sqlite"),
             "--web", s.page, "--levels", os.path.join(s.page, "levels")],
            stdout=subprocess.PIPE, stderr=open(s.path("board-server.log"), "wb"))
        line = b""
        deadline = time.monotonic() + TIMEOUT
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([self.process.stdout], [], [], 1)[0]:
                byte = os.read(self.process.stdout.fileno(), 1)
                if not byte:
                    break
                line += byte
        found = re.search(rb"listening on (http://127\.0\.0\.1:\d+/)", line)
        if not found:
            self.stop()
            raise h.Failure(f"the board's server did not say where it listens: {line!r}")
        self.base = found.group(1).decode()

    def get(self, path):
        with urllib.request.urlopen(self.base + path, timeout=TIMEOUT) as answer:
            return answer.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(TIMEOUT)


def scenario_board(s):
    """The page served by the world board's server: the list shows a World button on the hosted
    levels; a game's flight is posted under the player's name, the server's table holds it with
    the score the page showed, the page tells its world place and the list the world's best; Watch
    on the World table's entry flies that flight again to the same end. Today's tunnel is flown
    with the board's seed for the day, posted, and enters the day's tunnel table."""
    server = BoardServer(s)
    try:
        s.base = server.base
        s.keep_name("alice")
        s.open()
        s.ready()
        s.wait(lambda: s.js("return document.querySelector('#levels li[data-level=gates] "
                            "button.world') !== null"), "a World button on gates")
        h.expect(s.js("return document.getElementById('board-switch').querySelector('input')"
                      ".checked"), "no switch to post flights, on until the player turns it off")
        s.js("document.querySelector('#levels li[data-level=gates] button.play').click()")
        s.wait(s.game_shown, "gates on the page")
        s.keys("u")
        crashed_at_tick(s)
        score, distance = s.flight("endScore"), s.flight("endDistance")
        s.keys("q")
        h.expect(s.wait(s.ended_status, "the list after Q") == "39", "status after Q")
        told = s.wait(lambda: s.js("const line = document.getElementById('board-outcome');"
                                   "return line && line.textContent"), "the world board's answer")
        h.expect(told == "World board: place 1.", f"the page told {told!r}")
        table = json.loads(server.get("api/tables/gates"))
        entries = table["entries"]
        h.expect(len(entries) == 1 and entries[0]["name"] == "alice" and
                 int(entries[0]["score"]) == int(score) and entries[0]["outcome"] == "crash",
                 f"the server's table {table}, the page's flight scored {score}")
        s.wait(lambda: s.js("return document.querySelector('#levels li[data-level=gates] .facts')"
                            ".textContent.includes('World best: alice ' + arguments[0])",
                            int(score)), "the world's best in the list")

        # The World table: the entry as text, and its Watch flies the posted flight.
        s.js("document.querySelector('#levels li[data-level=gates] button.world').click()")
        rows = s.wait(lambda: s.js("const view = document.getElementById('board-table');"
                                   "return view && Array.from(view.querySelectorAll('li'), "
                                   "li => li.textContent)"), "the World table")
        h.expect(rows == [f"alice {int(score)} crash Watch"], f"the World table {rows}")
        s.js("document.querySelector('#board-table li button').click()")
        s.wait(lambda: s.js("return !document.getElementById('game').hidden && page.flight "
                            "&& page.flight.ended"), "the watched flight's end")
        h.expect(s.flight("endScore") == score and s.flight("endDistance") == distance,
                 f"the watched flight ended at {s.flight('endDistance')} scoring "
                 f"{s.flight('endScore')}, the flown one at {distance} scoring {score}")
        s.keys("q")
        s.wait(lambda: s.js("return document.getElementById('game').hidden"), "the list again")

        # Today's tunnel: flown with the day's seed, and on the board's tunnel table.
        s.js("document.querySelector('#levels li[data-level=tunnel] button.daily').click()")
        s.wait(s.game_shown, "today's tunnel on the page")
        s.keys("u")
        crashed_at_tick(s)
        score = s.flight("endScore")
        s.keys("q")
        h.expect(s.wait(s.ended_status, "the list after Q") == "39", "status after Q")
        told = s.wait(lambda: s.js("const line = document.getElementById('board-outcome');"
                                   "return line && line.textContent"), "the world board's answer")
        h.expect(told == "World board: place 1.", f"the page told {told!r}")
        daily = json.loads(server.get("api/daily"))
        table = json.loads(server.get("api/tables/tunnel"))
        entries = table["entries"]
        h.expect(table.get("day") == daily["day"] and len(entries) == 1 and
                 entries[0]["name"] == "alice" and int(entries[0]["score"]) == int(score),
                 f"the server's tunnel table {table} on {daily}, the page's flight scored {score}")
        level, _, name, seeds = replay_start(server.get(f"api/flights/{entries[0]['id']}"))
        h.expect(level == "" and name == "alice" and seeds == (daily["seed"], daily["seed"]),
                 f"the kept replay was flown on {level!r} as {name!r} with seeds {seeds}, "
                 f"the day's seed is {daily['seed']}")
    finally:
        server.stop()


def replay_start(replay):
    """A replay's start (docs/replay-format.md): level, speed, name, (build seed, flight
    seed)."""
    h.expect(replay[:8] == b"VLT3DRPL", f"no replay: {replay[:16]!r}")
    at = 10

    def text():
        nonlocal at
        size = struct.unpack_from("<H", replay, at)[0]
        at += 2 + size
        return replay[at - size:at].decode("utf-8", "replace")
    level = text()
    at += 9  # the level's hash
    speed, name = text(), text()
    return level, speed, name, struct.unpack_from("<II", replay, at)


SCENARIOS = h.scenarios_in(globals())


def add_arguments(parser):
    parser.add_argument("--page", required=True, help="the built page folder (build/web)")
    parser.add_argument("--game", required=True, help="the native veltrask3d binary")
    parser.add_argument("--level-tool", required=True, help="the veltrask3d-level binary")


if __name__ == "__main__":
    sys.exit(h.run_scenario(
        __doc__, SCENARIOS,
        lambda args, work: WebSession(work, os.path.abspath(args.page),
                                      os.path.abspath(args.game),
                                      os.path.abspath(args.level_tool)),
        add_arguments))
