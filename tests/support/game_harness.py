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
import fcntl
import os
import re
import select
import shutil
import signal
import struct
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


def table_bytes(names, scores):
    """A ten-best table file's bytes: each name NUL-filled (or cut) to 20 bytes, then the score
    as a little-endian float."""
    return b"".join(n.ljust(20, b"\0")[:20] + struct.pack("<f", s) for n, s in zip(names, scores))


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
    treats them as a real keyboard's: it repeats a key held down when auto-repeat is on. Each
    call returns once the server has handled the key."""

    def __init__(self, display):
        self._x11 = ctypes.CDLL("libX11.so.6")
        self._xtst = ctypes.CDLL("libXtst.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self._x11.XStringToKeysym.restype = ctypes.c_ulong
        self._x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        self._x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self._x11.XPending.argtypes = [ctypes.c_void_p]
        self._x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        self._server = self._x11.XOpenDisplay(display.encode())
        expect(self._server, f"cannot open display {display} for XTest")
        self._watched = None

    def _code(self, key):
        code = self._x11.XKeysymToKeycode(self._server, self._x11.XStringToKeysym(key.encode()))
        expect(code != 0, f"no key code for {key!r}")
        return code

    def _send(self, key, down):
        self._xtst.XTestFakeKeyEvent(self._server, self._code(key), 1 if down else 0, 0)
        # Back only once the server has made the key event and sent it to the game.
        self._x11.XSync(self._server, 0)

    def down(self, key):
        self._send(key, True)

    def up(self, key):
        self._send(key, False)

    def wait_repeat(self, key, window, timeout):
        """Waits until the server repeats `key`, held down, into `window` (a press that no key
        went down for), and returns True; False when none comes within `timeout` s. A key let
        go right after a repeat is the case a game that takes the repeat's release for the real
        one gets wrong."""
        if self._watched != window:
            key_press_mask, key_release_mask = 1, 2
            self._x11.XSelectInput(self._server, int(window), key_press_mask | key_release_mask)
            self._x11.XSync(self._server, 0)
            self._watched = window
        event = ctypes.create_string_buffer(192)  # an XEvent
        key_press, code = 2, self._code(key)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self._x11.XPending(self._server) > 0:
                self._x11.XNextEvent(self._server, event)
                kind = int.from_bytes(event.raw[0:4], "little")
                if kind == key_press and int.from_bytes(event.raw[84:88], "little") == code:
                    return True
            time.sleep(0.0005)
        return False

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

    def __init__(self, binary, args, cwd, xserver, log_path, timeout=None,
                 stdout=subprocess.PIPE, env=None):
        self.args = args
        self.timeout = xserver.timeout if timeout is None else timeout
        self.x = xserver
        self.cwd = cwd
        self.lines = []
        self.times = []  # time.monotonic() when each line was read
        self.window = None
        self._done = False
        self._changed = threading.Condition()
        self._log = open(log_path, "w")
        self._shots = 0
        self._stderr_path = log_path + ".stderr"
        self._stderr = open(self._stderr_path, "wb")
        self._reader_waits = False
        self.proc = subprocess.Popen(
            [binary, *args], cwd=cwd, env=dict(xserver.env, **(env or {})),
            stdin=subprocess.DEVNULL,
            stdout=stdout, stderr=self._stderr, preexec_fn=_die_with_test)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        # Chunks straight from the pipe, so that `wait_settled` can tell when every byte the
        # game wrote has been read and split into lines.
        fd = self.proc.stdout.fileno()
        partial = b""
        while True:
            with self._changed:
                self._reader_waits = True
                self._changed.notify_all()
            chunk = os.read(fd, 65536)
            with self._changed:
                self._reader_waits = False
            if not chunk:
                break
            *complete, partial = (partial + chunk).split(b"\n")
            self._add_lines(complete)
        self._add_lines([partial] if partial else [])
        with self._changed:
            self._done = True
            self._changed.notify_all()

    def _add_lines(self, complete):
        for raw in complete:
            line = raw.decode(errors="replace")
            self._log.write(line + "\n")
            with self._changed:
                self.lines.append(line)
                self.times.append(time.monotonic())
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

    def poll(self, check, what, timeout=None, interval=0.01):
        """Calls `check` until it returns something other than None, and returns that. Fails
        when the game ends first, or after `timeout` s; `what` names what was waited for."""
        timeout = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + timeout
        while True:
            found = check()
            if found is not None:
                return found
            if self.proc.poll() is not None:
                raise Failure(f"the game ended ({self.proc.returncode}) before {what}")
            if time.monotonic() > deadline:
                raise Failure(f"no {what} within {timeout} s")
            time.sleep(interval)

    def system_call(self):
        """The system call the game's main thread waits in, as /proc shows it (the number, then
        the arguments in hex), or [] while it runs."""
        try:
            with open(f"/proc/{self.proc.pid}/syscall") as call:
                fields = call.read().split()
        except OSError:
            return []
        return fields if fields and fields[0].isdigit() else []

    _WAITING_FOR_EVENTS = {"7", "23", "270", "271"}  # poll, select, pselect6, ppoll on x86_64

    def wait_settled(self, timeout=None):
        """Waits until the game waits for events (paused, or at its end screen: no tick to
        come) and every line it wrote has been read."""
        def settled():
            fields = self.system_call()
            if not fields or fields[0] not in self._WAITING_FOR_EVENTS:
                return None
            if self.proc.stdout is not None and not self.proc.stdout.closed:
                held = bytearray(4)
                fcntl.ioctl(self.proc.stdout.fileno(), 0x541B, held)  # FIONREAD
                if int.from_bytes(held, "little") != 0:
                    return None
            with self._changed:
                return True if self._reader_waits or self._done else None
        self.poll(settled, "the game settled", timeout)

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


class SteppedGame(Game):
    """A run of veltrask3d that writes each trace line only when the test lets it: its standard
    output is a pipe kept full, so every write waits, and the test sees what is waiting before
    it makes room for exactly that write. A key sent while tick N's line waits is handled right
    after tick N, as when a player presses it the moment the line is printed, however busy the
    machine is. Until `start_stepping` the game writes freely; `stop_stepping` lets it go on."""

    _F_SETPIPE_SZ = 1031
    _FIONREAD = 0x541B
    _WRITE = 1  # the write system call's number on x86_64

    def __init__(self, binary, args, cwd, xserver, log_path, timeout=None, env=None):
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, self._F_SETPIPE_SZ, 4096)
        self._capacity = fcntl.fcntl(write_end, self._F_SETPIPE_SZ + 1)  # F_GETPIPE_SZ
        # Only the test's end reads without waiting; the game's writes must wait (the flag
        # would be shared with the game's copy of the write end).
        os.set_blocking(read_end, False)
        self._pipe = (read_end, write_end)
        self._stepping = False
        self._pending = b""
        self._unread_written = 0  # bytes the game wrote that are logged but still in the pipe
        self._partial = b""
        super().__init__(binary, args, cwd, xserver, log_path, timeout, stdout=write_end,
                         env=env)

    def _read(self):
        pass  # this game's lines are read by `_drain` and `step`

    def close(self):
        stop_process(self.proc)
        for end in self._pipe:
            os.close(end)
        self._pipe = ()
        self._log.close()
        self._stderr.close()

    def _add(self, data):
        """Logs the bytes the game wrote, split into lines."""
        self._partial += data
        *complete, self._partial = self._partial.split(b"\n")
        self._add_lines(complete)

    def _drain(self):
        """Reads what the pipe holds: room made for the filler and for writes logged already."""
        while True:
            try:
                data = os.read(self._pipe[0], 65536)
            except BlockingIOError:
                return
            data = data.replace(b"\0", b"")
            skipped = min(len(data), self._unread_written)
            self._unread_written -= skipped
            self._add(data[skipped:])

    def wait_for(self, pattern, start=0, timeout=None):
        if self._stepping:
            return super().wait_for(pattern, start, 0)

        def found():
            self._drain()
            matches = self.find(pattern, start)
            if not matches and self.proc.poll() is not None:
                self._drain()  # all it wrote before it ended
                matches = self.find(pattern, start)
            return matches[0] if matches else None

        return self.poll(found, f"line matching {pattern!r}", timeout, interval=0.002)

    def start_stepping(self):
        """From here on the game's next write waits: the pipe is filled with NUL bytes, which
        are no part of any trace line. Call it while the game writes nothing (paused)."""
        self._drain()
        os.write(self._pipe[1], b"\0" * (self._capacity - self._held()))
        self._stepping = True

    def _held(self):
        """Bytes in the pipe."""
        held = bytearray(4)
        fcntl.ioctl(self._pipe[0], self._FIONREAD, held)
        return int.from_bytes(held, "little")

    def _waiting_write(self, timeout):
        """The bytes of the write the game waits in, read from its memory."""
        def waiting_write():
            fields = self.system_call()
            # Waiting in a write to standard output with the pipe full: waiting for room.
            if (len(fields) > 3 and fields[0] == str(self._WRITE) and int(fields[1], 16) == 1
                    and self._held() == self._capacity):
                with open(f"/proc/{self.proc.pid}/mem", "rb") as memory:
                    memory.seek(int(fields[2], 16))
                    return memory.read(int(fields[3], 16))
            return None
        return self.poll(waiting_write, "write of a trace line", timeout, interval=0.0005)

    def step(self, timeout=None):
        """Waits until the game waits to write, logs what it writes, and returns the index of
        its first line. The game stands still until `release`."""
        self._pending = self._waiting_write(self.timeout if timeout is None else timeout)
        first = len(self.lines)
        self._add(self._pending)
        return first

    def release(self):
        """Lets exactly the write the game waits in go through: the game runs until its next
        write. A pipe makes room a page at a time, so the game is stopped, the pipe emptied and
        filled again to leave room for just that write, and the game continued: its write
        starts over and fits, and the one after waits."""
        os.kill(self.proc.pid, signal.SIGSTOP)
        self.poll(lambda: True if self._state() == "T" else None, "stop", interval=0.0002)
        self._drain()
        os.write(self._pipe[1], b"\0" * (self._capacity - len(self._pending)))
        self._unread_written += len(self._pending)
        self._pending = b""
        os.kill(self.proc.pid, signal.SIGCONT)
        # Back once that write is in the pipe, so that the next `step` cannot take it for the
        # next write.
        self.poll(lambda: True if self._held() == self._capacity else None,
                  "write it was let make", interval=0.0002)

    def _state(self):
        """The game's state letter: R running, S waiting, T stopped, Z ended."""
        with open(f"/proc/{self.proc.pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]

    def stop_stepping(self):
        """Lets the game write freely again, and reads what it writes."""
        self._stepping = False
        self._drain()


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

    def start(self, binary, args, cwd=None, stepped=False, env=None):
        """Starts `binary` with `args` on the X server, in `cwd` (the scenario's folder unless
        given), with the variables of `env` added to the environment; its trace log is
        game-N.log in the scenario's folder. A `stepped` game writes each line only when the
        test lets it (`SteppedGame`)."""
        log = self.path(f"game-{len(self.games) + 1}.log")
        cwd = self.work if cwd is None else cwd
        if stepped:
            game = SteppedGame(binary, list(args), cwd, self.xserver(), log, env=env)
        else:
            game = Game(binary, list(args), cwd, self.xserver(), log, env=env)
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
