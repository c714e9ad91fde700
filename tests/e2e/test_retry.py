#!/usr/bin/env python3
"""`veltrask3d-level play` in a terminal, as a player meets it: once the game window closes, one
key flies again, moves on to the next level, practises from before the crash or ends, and the
terminal is left as it was found on every way out.

    test_retry.py --level-tool PATH SCENARIO

The tool is the build tree's, which finds the game and the shipped levels beside itself as an
install does; its terminal is a pseudo-terminal of the test's, its game on an Xvfb of its own.
"""

import glob
import os
import pty
import re
import signal
import subprocess
import sys
import termios
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import game_harness as harness  # noqa: E402
from game_harness import TIMEOUT, TITLE, expect  # noqa: E402

PROMPT_END = ", Q is done"
# A course tall enough below for the craft to fall past its wall's front at 200 (at speed 2,
# about 100 ticks and 1000 units of fall), where it crashes: past a third of the course's 300.
WALL_LEVEL = ('[course]\nx = [-20, 20]\nheight = [-1400, 30]\ndistance = [0, 300]\n'
              'color = "#203040"\n'
              '[[box]]\nx = [-20, 20]\nheight = [-1400, 30]\ndistance = [200, 300]\n'
              'color = "#c03020"\n')
TOOL = None


class Terminal:
    """The tool run on a pseudo-terminal: what it writes there is collected as it comes, and keys
    are typed into it as a player types them."""

    def __init__(self, args, cwd, env):
        self.master, self.slave = pty.openpty()
        self.mode = termios.tcgetattr(self.slave)  # the mode a shell leaves the terminal in
        self.text = ""
        self._changed = threading.Condition()
        self._done = False
        self.proc = subprocess.Popen([TOOL, *args], cwd=cwd, env=env, stdin=self.slave,
                                     stdout=self.slave, stderr=self.slave, start_new_session=True,
                                     preexec_fn=harness._die_with_test)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                chunk = b""
            with self._changed:
                if not chunk:
                    self._done = True
                else:
                    self.text += chunk.decode(errors="replace")
                self._changed.notify_all()
            if not chunk:
                return

    def wait_count(self, pattern, count, timeout=TIMEOUT):
        """Waits until `pattern` has been written `count` times in all; returns the matches."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                found = regex.findall(self.text)
                if len(found) >= count:
                    return found
                left = deadline - time.monotonic()
                if left <= 0 or self._done or self.proc.poll() is not None:
                    raise harness.Failure(f"{pattern!r} not written {count} times; the terminal "
                                          f"shows:\n{self.text}")
                self._changed.wait(min(left, 0.2))

    def type(self, keys):
        os.write(self.master, keys)

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise harness.Failure(f"play did not end; the terminal shows:\n{self.text}") from None

    def expect_mode_restored(self):
        mode = termios.tcgetattr(self.slave)
        expect(mode == self.mode, f"the terminal's mode was left changed: {mode} != {self.mode}")

    def close(self):
        harness.stop_process(self.proc)
        os.close(self.master)
        os.close(self.slave)


class Session(harness.Session):
    """A scenario's folder, with a home of its own for the player's files, and its terminals."""

    def __init__(self, work):
        super().__init__(work)
        self.home = self.path("home")
        os.makedirs(self.home)
        self.terminals = []

    def level(self, name, toml):
        """A level of the test's own, built by the tool into the scenario's folder."""
        source = self.path(name + ".toml")
        with open(source, "w") as f:
            f.write(toml)
        result = subprocess.run([TOOL, "build", source, "-o", self.path(name + ".lvl")],
                                capture_output=True, text=True, timeout=TIMEOUT)
        expect(result.returncode == 0, f"build {name}: {result.stderr}")
        return self.path(name + ".lvl")

    def play(self, *args):
        x = self.xserver()
        env = {k: v for k, v in x.env.items()
               if k not in ("XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                            "VELTRASK3D_LEVEL_MAKER")}
        env["HOME"] = self.home
        env["ALSOFT_DRIVERS"] = "null"  # no sound card here
        terminal = Terminal(["play", *args], self.work, env)
        self.terminals.append(terminal)
        return terminal

    def wait_table(self, stem):
        """Waits until the level `stem` from elsewhere has a ten-best table: its game has ended."""
        deadline = time.monotonic() + TIMEOUT
        pattern = os.path.join(self.home, ".local", "share", "veltrask3d", "levels", "other",
                               glob.escape(stem) + "-*", stem + ".hgh")
        while not glob.glob(pattern):
            expect(time.monotonic() < deadline, f"no table {pattern} within {TIMEOUT} s")
            time.sleep(0.05)

    def window(self, terminal):
        """Waits for the one game window; returns its id."""
        deadline = time.monotonic() + TIMEOUT
        while True:
            found = self.xserver().tool("xdotool", "search", "--onlyvisible", "--name",
                                        f"^{TITLE}$", check=False).stdout.split()
            if len(found) == 1:
                return found[0]
            expect(len(found) <= 1, f"more than one game window: {found}")
            expect(terminal.proc.poll() is None, f"play ended:\n{terminal.text}")
            expect(time.monotonic() < deadline, f"no game window; the terminal shows:\n"
                   f"{terminal.text}")
            time.sleep(0.1)

    def keys(self, window, *keys):
        x = self.xserver()
        x.tool("xdotool", "windowfocus", "--sync", window)
        x.tool("xdotool", "key", *keys)

    def close(self):
        for terminal in self.terminals:
            terminal.close()
        super().close()


SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


@scenario
def again_and_practice(s):
    """A crash past a third of a level offers F; F flies a practice copy from a little before
    the crash; Enter then flies that practice again; Q ends play with the game's status."""
    wall = s.level("wall", WALL_LEVEL)
    run = s.play(wall, "--name", "ann")
    s.keys(s.window(run), "u")
    s.wait_table("wall")  # the crash's score
    s.keys(s.window(run), "q")
    run.wait_count(r"wall: crashed at distance 2\d\d, score \d+, your first score here", 1)
    run.wait_count(r"wall: furthest 2\d\d of 300, 1 try", 1)
    prompts = run.wait_count(r"Enter flies again[^\r\n]*", 1)
    expect(prompts[0] == "Enter flies again, F practises from before the crash, Q is done",
           f"after a crash at 200 of 300 in a level of no pack the menu offered {prompts[0]!r}")

    run.type(b"f")
    run.wait_count(r"wall-from-100: wall from distance 100", 1)
    s.keys(s.window(run), "q")
    prompts = run.wait_count(r"Enter flies again[^\r\n]*", 2)
    expect(prompts[1] == "Enter flies again" + PROMPT_END,
           f"after a practice quit before its start the menu offered {prompts[1]!r}")

    run.type(b"\r")
    run.wait_count(r"wall-from-100: wall from distance 100", 2)
    s.keys(s.window(run), "q")
    run.wait_count(r"Enter flies again", 3)
    run.type(b"q")
    status = run.wait_exit()
    expect(status == 39, f"play ended with {status}, not the game's 39 after Q")
    run.expect_mode_restored()


@scenario
def next_level(s):
    """After the tunnel, N flies the first shipped level; keys that pick nothing are ignored, and
    Ctrl-C in the raw terminal ends play like Q."""
    run = s.play("--name", "bo")
    s.keys(s.window(run), "q")
    prompt = run.wait_count(r"Enter flies again[^\r\n]*", 1)[0]
    expect(prompt == "Enter flies again, N the next level" + PROMPT_END,
           f"after the tunnel the menu offered {prompt!r}")
    run.type(b"xf")  # nothing, and F is not offered
    run.type(b"n")
    s.keys(s.window(run), "q")
    prompt = run.wait_count(r"Enter flies again[^\r\n]*", 2)[1]
    expect("N the next level" in prompt, f"after the first level the menu offered {prompt!r}")
    expect("runway: quit before the flight began" in run.text,
           f"N did not fly the first level:\n{run.text}")
    run.type(b"\x03")
    expect(run.wait_exit() == 39, "Ctrl-C at the menu did not end play like Q")
    run.expect_mode_restored()


@scenario
def signal_at_menu(s):
    """A signal that ends play while it waits for a key leaves the terminal as it was."""
    run = s.play("--name", "cy")
    s.keys(s.window(run), "q")
    run.wait_count(r"Enter flies again", 1)
    expect(not termios.tcgetattr(run.slave)[3] & termios.ICANON,
           "the terminal is not in raw mode while the menu waits")
    run.proc.send_signal(signal.SIGTERM)
    expect(run.wait_exit() == -signal.SIGTERM, "SIGTERM at the menu did not end play by it")
    run.expect_mode_restored()


def add_arguments(parser):
    parser.add_argument("--level-tool", required=True, help="the veltrask3d-level binary")


def open_session(args, work):
    global TOOL  # noqa: PLW0603 - set once, from the command line
    TOOL = os.path.abspath(args.level_tool)
    return Session(work)


if __name__ == "__main__":
    sys.exit(harness.run_scenario(__doc__, SCENARIOS, open_session, add_arguments))
