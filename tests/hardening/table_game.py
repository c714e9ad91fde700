"""The real game and its ten-best table, in a virtual X server of its own.

    table_game.py --game PATH --level-writer PATH SCENARIO

A table that fails to read, a table that is a FIFO, a level named like its table, a game killed
while it writes the table, a game started with its standard descriptors closed, and one whose
event pipe has no reader. Each must end
with the game's message and status 1, or play and quit with 'Q' (status 39), within a time-out,
and leave the table whole.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import game_harness as harness  # noqa: E402
from game_harness import Failure, expect  # noqa: E402

TIMEOUT = 60.0  # generous: the sanitizer build runs the game several times slower
TABLE = "random generated.hgh"


table = harness.table_bytes


OLD_TABLE = table([b"ann", b"ben", b"cy"] + [b"Dravenkol"] * 7, [900, 800, 700] + [0] * 7)


class Context(harness.Session):
    def __init__(self, binary, level_writer, work):
        super().__init__(work, timeout=TIMEOUT)
        self.binary = binary
        self.level_writer = level_writer

    def run(self, args, binary=None):
        return self.start(binary or self.binary, args)

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as source:
            return source.read()


def press(game, key):
    game.focus()
    game.key(key)


def ends_with(game, message):
    game.wait_for("^" + re.escape(message))
    code = game.wait_exit()
    expect(code == 1, f"status {code}, not 1")


def strace(ctx, *options):
    """The game's command line under strace with `options`; the game's status is strace's."""
    expect(shutil.which("strace") is not None, "strace is not installed")
    return ["-f", "-qq", "-o", "/dev/null", *options, ctx.binary]


def scenario_read_error(ctx):
    """A table whose read fails (EIO, injected) ends the game and is not replaced."""
    ctx.write(TABLE, OLD_TABLE)
    game = ctx.run(strace(ctx, "-e", "trace=read", "-e", "inject=read:error=EIO",
                          "-P", ctx.path(TABLE)) + ["2", "bob"], binary="strace")
    game.wait_for(r"loadlevel.*finished")
    press(game, "u")
    ends_with(game, f"[E] Can't read highscore file {TABLE}: Input/output error. "
                    "The table is left as it is.")
    expect(ctx.read(TABLE) == OLD_TABLE, "the table changed")


def scenario_fifo_table(ctx):
    """A table that is a FIFO neither blocks the game nor is replaced."""
    os.mkfifo(ctx.path(TABLE))
    game = ctx.run(["2", "bob"])
    game.wait_for(r"loadlevel.*finished")
    press(game, "u")
    ends_with(game, f"[E] Can't read highscore file {TABLE}: not a regular file.")
    expect(os.path.exists(ctx.path(TABLE)) and not os.path.isfile(ctx.path(TABLE)),
           "the FIFO was replaced")


def scenario_level_named_like_table(ctx):
    """A level whose table would be the level file itself is refused at start-up."""
    subprocess.run([ctx.level_writer, "infinite_course", ctx.path("x.hgh")], check=True,
                   timeout=TIMEOUT)
    level = ctx.read("x.hgh")
    game = ctx.run(["2", "bob", "x.hgh"])
    ends_with(game, "[E] The level file x.hgh is also its highscore file x.hgh")
    expect(ctx.read("x.hgh") == level, "the level file changed")
    names = [n for n in os.listdir(ctx.work) if not n.startswith(("game-", "xvfb"))]
    expect(names == ["x.hgh"], f"the folder holds {names}")


def game_pid(tracer):
    """The game traced by strace: strace's one child."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        for task in os.listdir(f"/proc/{tracer}/task"):
            with open(f"/proc/{tracer}/task/{task}/children") as children:
                found = children.read().split()
            if found:
                return int(found[0])
        time.sleep(0.05)
    raise Failure("strace started no game")


FSYNC = 74  # the system call's number on x86_64


def wait_in_system_call(pid, number):
    """Waits until the process `pid` is held in the system call `number` (strace holds it there
    before the call runs)."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        with open(f"/proc/{pid}/syscall") as call:
            if call.read().split()[0] == str(number):
                return
        time.sleep(0.005)
    raise Failure(f"the game did not come to system call {number}")


def scenario_killed_while_writing(ctx):
    """A game killed while its new table is on the way to disk (its fsync held for 5 s) leaves
    the old table whole and no temp file; the same with SIGTERM, which waits for the write."""
    for kill_with, expected in ((signal.SIGKILL, "old"), (signal.SIGTERM, "new")):
        ctx.write(TABLE, OLD_TABLE)
        game = ctx.run(strace(ctx, "-e", "trace=fsync",
                              "-e", "inject=fsync:delay_enter=5000000") + ["2", "bob"],
                       binary="strace")
        game.wait_for(r"loadlevel.*finished")
        press(game, "u")
        game.wait_for(r"^\[D\] strtok\(\) and strcat\(\) worked")
        pid = game_pid(game.proc.pid)
        wait_in_system_call(pid, FSYNC)
        os.kill(pid, kill_with)
        game.wait_exit()
        names = [n for n in os.listdir(ctx.work) if not n.startswith(("game-", "xvfb"))]
        expect(names == [TABLE], f"{kill_with.name}: the folder holds {names}")
        new = ctx.read(TABLE)
        if expected == "old":
            expect(new == OLD_TABLE, f"{kill_with.name}: the table changed")
        else:
            expect(len(new) == 240 and b"bob".ljust(20, b"\0") in new and new != OLD_TABLE,
                   f"{kill_with.name}: the table was not written whole")


def scenario_closed_descriptors(ctx):
    """Started with standard output (or all of 0 to 2) closed, the game still plays: its traces
    do not go into the X connection. It crashes in the tunnel, writes its table and quits."""
    for closing in ("1>&-", "0<&- 1>&- 2>&-"):
        if os.path.exists(ctx.path(TABLE)):
            os.remove(ctx.path(TABLE))
        game = ctx.run(["-c", f'exec {closing} "$0" 2 eve', ctx.binary], binary="/bin/sh")
        game.find_window()
        press(game, "u")
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(ctx.path(TABLE)):
            expect(game.proc.poll() is None, f"{closing}: the game ended ({game.proc.returncode})")
            expect(time.monotonic() < deadline, f"{closing}: no table within {TIMEOUT} s")
            time.sleep(0.1)
        game.wait_settled()  # the table written, the end screen up
        press(game, "q")
        code = game.wait_exit()
        expect(code == 39, f"{closing}: status {code}, not 39")
        written = ctx.read(TABLE)
        expect(len(written) == 240 and written.startswith(b"eve\0"),
               f"{closing}: the table is not eve's new table")


# Starts the game with VELTRASK_EVENTS_FD naming the write end of a pipe whose read end is closed
# before the game starts: every event write finds no reader.
DEAD_PIPE_LAUNCHER = """
import os, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # Python ignores it, and the game would inherit that
read_end, write_end = os.pipe()
os.close(read_end)
os.set_inheritable(write_end, True)
os.environ["VELTRASK_EVENTS_FD"] = str(write_end)
os.execv(sys.argv[1], sys.argv[1:])
"""


def scenario_dead_event_pipe(ctx):
    """A launcher that goes away never ends the game: with its event pipe's reader gone, the
    game starts, flies to its crash, writes its score and quits with Q."""
    game = ctx.run(["-c", DEAD_PIPE_LAUNCHER, ctx.binary, "2", "eve"], binary=sys.executable)
    game.find_window()
    press(game, "u")
    game.wait_for(r"^\[D\] writehighscore finished")
    game.wait_settled()  # the end screen up
    expect(game.proc.poll() is None, f"the game ended ({game.proc.returncode})")
    press(game, "q")
    code = game.wait_exit()
    expect(code == 39, f"status {code}, not 39")
    written = ctx.read(TABLE)
    expect(len(written) == 240 and written.startswith(b"eve\0"), "the table is not eve's table")


SCENARIOS = harness.scenarios_in(globals())


def main():
    return harness.run_game_scenario(__doc__, SCENARIOS, Context, "hardening_write_level")


if __name__ == "__main__":
    sys.exit(main())
