"""Runs the real game in a virtual X server and plays it through the keyboard; shared by the
end-to-end tests and the hardening tests that feed the game damaged files.

An `XServer` is an Xvfb of its own, on a display number it picks itself, so that tests running
side by side never share a keyboard focus. A `Game` is one run of veltrask3d: its trace lines are
collected as they come, and the test waits for the line it needs, with a time-out, instead of
sleeping. Screenshots are raw RGB, judged by how many pixels are near a colour.

Every wait has a time-out: TIMEOUT unless the server or game is given another (a sanitizer build
runs the game several times slower).
"""

import argparse
import collections
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import traceback

# Generous, for a loaded two-core machine: nothing here normally takes more than a few seconds.
TIMEOUT = 30.0

TITLE = "Veltrask3D"
BLACK = (0, 0, 0)
YELLOW = (255, 255, 0)
GREEN = (0, 255, 0)
RED = (255, 0, 0)
BLUE = (0, 0, 255)
MAGENTA = (255, 0, 255)


class Failure(AssertionError):
    """A check that did not hold."""


def expect(condition, message):
    if not condition:
        raise Failure(message)


# --- child processes that cannot outlive the test -------------------------------------------

try:
    _libc = ctypes.CDLL(None, use_errno=True)
except OSError:
    _libc = None
_PR_SET_PDEATHSIG = 1
_test_pid = os.getpid()


def _die_with_test():
    """Runs in the child before exec: if the test process dies, even by SIGKILL from a CTest
    time-out, the kernel kills the child too."""
    if _libc is not None:
        _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    if os.getppid() != _test_pid:
        os._exit(1)


def stop_process(proc, grace=5.0):
    """Ends a process this test started, by its own handle, and reaps it."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# --- the X server -----------------------------------------------------------------------------


class XServer:
    def __init__(self, log_path, timeout=TIMEOUT):
        self.timeout = timeout
        self._keyboard = None
        read_end, write_end = os.pipe()
        self._log = open(log_path, "wb")
        # -displayfd: the server takes the first free display number and writes it to us once it
        # accepts clients. -noreset: it must not reset when one game exits and the next starts.
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x800x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self._log,
            stderr=subprocess.STDOUT, preexec_fn=_die_with_test)
        os.close(write_end)
        # The number and its newline come in two writes, and the server dies if the second one
        # finds the pipe closed: read up to the newline before closing.
        received = b""
        deadline = time.monotonic() + timeout
        try:
            while not received.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], deadline - time.monotonic())
                chunk = os.read(read_end, 64) if ready else b""
                if not chunk:
                    break
                received += chunk
        finally:
            os.close(read_end)
        number = received.decode().strip()
        if not received.endswith(b"\n") or not number.isdigit():
            self.close()
            raise Failure(f"Xvfb did not start (see {log_path})")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        self.env.pop("WAYLAND_DISPLAY", None)

    def close(self):
        if self._keyboard is not None:
            self._keyboard.close()
        stop_process(self.proc)
        self._log.close()

    def keyboard(self):
        """A connection of this process to the server that presses keys through XTest, as the
        keyboard would: within a millisecond of the call, where starting xdotool takes tens."""
        if self._keyboard is None:
            self._keyboard = XTestKeyboard(self.display)
        return self._keyboard

    def tool(self, *args, check=True):
        """Runs an X client (xdotool, xwininfo, import) against this server."""
        result = subprocess.run(args, env=self.env, capture_output=True, text=True,
                                timeout=self.timeout)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed ({result.returncode}): {result.stderr}")
        return result


class XTestKeyboard:
    """Key presses and releases sent through the XTest extension from this process. The server
    treats them as a real keyboard's: it repeats a key held down when auto-repeat is on."""

    def __init__(self, display):
        self._x11 = ctypes.CDLL("libX11.so.6")
        self._xtst = ctypes.CDLL("libXtst.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XStringToKeysym.restype = ctypes.c_ulong
        self._x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x11.XFlush.argtypes = [ctypes.c_void_p]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        self._server = self._x11.XOpenDisplay(display.encode())
        expect(self._server, f"cannot open display {display} for XTest")

    def _send(self, key, down):
        code = self._x11.XKeysymToKeycode(self._server, self._x11.XStringToKeysym(key.encode()))
        expect(code != 0, f"no key code for {key!r}")
        self._xtst.XTestFakeKeyEvent(self._server, code, 1 if down else 0, 0)
        self._x11.XFlush(self._server)

    def down(self, key):
        self._send(key, True)

    def up(self, key):
        self._send(key, False)

    def close(self):
        if self._server:
            self._x11.XCloseDisplay(self._server)
            self._server = None


# --- screenshots ------------------------------------------------------------------------------


class Screen:
    """One screenshot of the game window, as counts of each colour."""

    def __init__(self, data, width, height):
        expect(len(data) == width * height * 3,
               f"screenshot has {len(data)} bytes, not {width}x{height}x3")
        self.pixels = width * height
        self.colours = collections.Counter(zip(data[0::3], data[1::3], data[2::3]))

    def count(self, colour, tolerance=40):
        """Pixels whose every channel is within `tolerance` of `colour`."""
        return sum(n for c, n in self.colours.items()
                   if all(abs(a - b) <= tolerance for a, b in zip(c, colour)))

    def share(self, colour, tolerance=40):
        return self.count(colour, tolerance) / self.pixels

    def summary(self):
        return ", ".join(f"{c}: {n}" for c, n in self.colours.most_common(6))


# --- the game ---------------------------------------------------------------------------------


class Game:
    """One run of veltrask3d, with its standard output collected line by line and its standard
    error kept in a file beside the log."""

    def __init__(self, binary, args, cwd, xserver, log_path, timeout=None):
        self.args = args
        self.timeout = xserver.timeout if timeout is None else timeout
        self.x = xserver
        self.cwd = cwd
        self.lines = []
        self.window = None
        self._done = False
        self._changed = threading.Condition()
        self._log = open(log_path, "w")
        self._shots = 0
        self._stderr_path = log_path + ".stderr"
        self._stderr = open(self._stderr_path, "wb")
        self.proc = subprocess.Popen(
            [binary, *args], cwd=cwd, env=xserver.env, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=self._stderr, preexec_fn=_die_with_test)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            line = raw.decode(errors="replace").rstrip("\n")
            self._log.write(line + "\n")
            with self._changed:
                self.lines.append(line)
                self._changed.notify_all()
        with self._changed:
            self._done = True
            self._changed.notify_all()

    def close(self):
        stop_process(self.proc)
        self._reader.join(self.timeout)
        self._log.close()
        self._stderr.close()

    # Trace lines.

    def wait_for(self, pattern, start=0, timeout=None):
        """Waits for a line matching `pattern` at index `start` or later; returns its index."""
        timeout = self.timeout if timeout is None else timeout
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                for i in range(start, len(self.lines)):
                    if regex.search(self.lines[i]):
                        return i
                start = max(start, len(self.lines))
                left = deadline - time.monotonic()
                if self._done:
                    raise Failure(f"the game ended ({self.proc.wait()}) without a line "
                                  f"matching {pattern!r}")
                if left <= 0:
                    raise Failure(f"no line matching {pattern!r} within {timeout} s")
                self._changed.wait(left)

    def wait_ticks(self, pattern, count, timeout=None):
        """Waits until `count` lines matching `pattern` have come in all; returns the index of
        the last of them. A tick prints several lines: count its own line, never line numbers."""
        line = -1
        for _ in range(count):
            line = self.wait_for(pattern, line + 1, timeout)
        return line

    def find(self, pattern, start=0, end=None):
        """Indexes of the lines seen so far that match `pattern`."""
        regex = re.compile(pattern)
        with self._changed:
            lines = self.lines[start:end]
        return [start + i for i, line in enumerate(lines) if regex.search(line)]

    def seen(self, pattern):
        return bool(self.find(pattern))

    def count(self, pattern):
        """How many of the lines seen so far match `pattern`."""
        return len(self.find(pattern))

    def wait_exit(self, timeout=None):
        """Waits for the game to end by itself; returns its exit status with every line read."""
        timeout = self.timeout if timeout is None else timeout
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the game did not end within {timeout} s") from None
        self._reader.join(self.timeout)
        return status

    def stderr(self):
        """What the game has written to its standard error so far."""
        with open(self._stderr_path, "rb") as f:
            return f.read().decode(errors="replace")

    # The process.

    def cpu_seconds(self):
        """Processor time the running game has used so far, user and system, in seconds: fields
        14 and 15 of /proc/PID/stat, counted after the command name, which may hold spaces."""
        with open(f"/proc/{self.proc.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    # The window and the keyboard.

    def find_window(self, timeout=None):
        """Waits until the game's window is on the screen; returns its id."""
        timeout = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        while True:
            found = self.x.tool("xdotool", "search", "--onlyvisible", "--name",
                                f"^{TITLE}$", check=False).stdout.split()
            if found:
                expect(len(found) == 1, f"more than one window titled {TITLE}: {found}")
                self.window = found[0]
                return self.window
            if self.proc.poll() is not None:
                raise Failure(f"the game ended ({self.proc.returncode}) before its window showed")
            if time.monotonic() > deadline:
                raise Failure(f"no window titled {TITLE} within {timeout} s")
            time.sleep(0.1)

    def window_size(self):
        info = self.x.tool("xwininfo", "-id", self.window).stdout
        width = int(re.search(r"Width: (\d+)", info).group(1))
        height = int(re.search(r"Height: (\d+)", info).group(1))
        return width, height

    def focus(self):
        """Gives the window the keyboard; there is no window manager to do it."""
        if self.window is None:
            self.find_window()
        self.x.tool("xdotool", "windowfocus", "--sync", self.window)

    def key(self, *keys):
        self.x.tool("xdotool", "key", *keys)

    def keydown(self, key):
        self.x.tool("xdotool", "keydown", key)

    def keyup(self, key):
        self.x.tool("xdotool", "keyup", key)

    # Screenshots.

    def screenshot(self):
        self._shots += 1
        path = os.path.join(self.cwd, f"shot-{self._shots}.rgb")
        self.x.tool("import", "-window", self.window, "-depth", "8", f"rgb:{path}")
        with open(path, "rb") as f:
            data = f.read()
        os.remove(path)
        width, height = self.window_size()
        return Screen(data, width, height)

    def wait_for_screen(self, looks_right, what, abort_on=None, timeout=None):
        """Takes screenshots until one satisfies `looks_right`, and returns it. Fails at once when
        a trace line matches `abort_on` first: the picture looked for can no longer come."""
        timeout = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        shot = None
        while True:
            if abort_on is not None and self.seen(abort_on):
                last = f"; the last screenshot had {shot.summary()}" if shot else ""
                raise Failure(f"{what} was not on the screen before a line matching "
                              f"{abort_on!r}{last}")
            shot = self.screenshot()
            if looks_right(shot):
                return shot
            if self.proc.poll() is not None:
                raise Failure(f"the game ended ({self.proc.returncode}) before {what} showed")
            if time.monotonic() > deadline:
                raise Failure(f"no screenshot showed {what} within {timeout} s; the last one "
                              f"had {shot.summary()}")
            time.sleep(0.05)


# --- one scenario's folder, server and games --------------------------------------------------


class Session:
    """What one scenario works with: its folder, its X server (started when first needed) and
    the games it runs, all ended when the scenario ends."""

    def __init__(self, work, timeout=TIMEOUT):
        self.work = work
        self.timeout = timeout
        self.games = []
        self._x = None

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def xserver(self):
        if self._x is None:
            self._x = XServer(self.path("xvfb.log"), timeout=self.timeout)
        return self._x

    def start(self, binary, args, cwd=None):
        """Starts `binary` with `args` on the X server, in `cwd` (the scenario's folder unless
        given); its trace log is game-N.log in the scenario's folder."""
        game = Game(binary, list(args), self.work if cwd is None else cwd, self.xserver(),
                    self.path(f"game-{len(self.games) + 1}.log"))
        self.games.append(game)
        return game

    def close(self):
        for game in self.games:
            game.close()
        if self._x is not None:
            self._x.close()


def add_game_arguments(parser, level_writer):
    """The options of the tests that run the game: its binary and the level writer they use."""
    parser.add_argument("--game", required=True, help="the veltrask3d binary")
    parser.add_argument("--level-writer", required=True, help=f"the {level_writer} binary")


def scenarios_in(names):
    """The functions named scenario_NAME among `names` (a module's globals), by NAME."""
    return {name[len("scenario_"):]: function for name, function in names.items()
            if name.startswith("scenario_")}


def run_game_scenario(description, scenarios, make_session, level_writer):
    """`run_scenario` for a test of the game with its level writer: the options --game and
    --level-writer, and the session `make_session(game, level_writer, work)`."""
    return run_scenario(
        description, scenarios,
        lambda args, work: make_session(os.path.abspath(args.game),
                                        os.path.abspath(args.level_writer), work),
        lambda parser: add_game_arguments(parser, level_writer))


def run_scenario(description, scenarios, open_session, add_arguments):
    """The command line of a window test: `add_arguments` adds its options, then the name of one
    of `scenarios` (name -> function taking the session). The scenario runs in a fresh folder
    under ./work, with the session `open_session(args, work)` returns, and every game and server
    it started is ended when it ends, even after a CTest time-out (SIGTERM). The folder is
    removed when the scenario passes and kept, with the games' trace logs, when it fails; a
    failure prints the last lines of every game. Returns the exit status."""
    parser = argparse.ArgumentParser(description=description.splitlines()[0])
    add_arguments(parser)
    parser.add_argument("scenario", choices=sorted(scenarios))
    args = parser.parse_args()

    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    base = os.path.join(os.getcwd(), "work")
    os.makedirs(base, exist_ok=True)
    work = tempfile.mkdtemp(prefix=args.scenario + "-", dir=base)
    session = None
    try:
        session = open_session(args, work)
        scenarios[args.scenario](session)
    except Exception as problem:  # noqa: BLE001 - every failure is reported the same way
        if isinstance(problem, Failure):
            print(f"FAILED: {problem}")
        else:
            traceback.print_exc(file=sys.stdout)
        for game in session.games if session is not None else []:
            print(f"--- last lines of {' '.join(game.args)}:")
            print("\n".join(game.lines[-12:]))
        print(f"--- the scenario's folder is kept: {work}")
        return 1
    finally:
        if session is not None:
            session.close()
    shutil.rmtree(work)
    print(f"{args.scenario}: passed")
    return 0
