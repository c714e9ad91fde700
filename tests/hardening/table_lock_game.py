"""The real game while another user holds its ten-best table, in a virtual X server of its own.

    table_lock_game.py --game PATH --level-writer PATH SCENARIO

Another user on the machine can lock a table that every user may read. The game must draw its
end screen first, keep answering the window while it waits for the table (Q quits with status
39, the score not written and the player told), wait 10 s in all at most, relocks included, and
then go on without the score (the player told, the end screen kept) instead of ending with an
error. Another user is made with useradd, so the scenarios need root; without it they are
skipped (status 77).
"""

import os
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)

import game_harness as harness  # noqa: E402
from game_harness import BLACK, GREEN, YELLOW, Failure, expect  # noqa: E402
from table_game import OLD_TABLE, TABLE, TIMEOUT, Context  # noqa: E402

SKIPPED = 77
LOCK_WAIT = 10.0  # the game's whole wait for the table, in seconds
MARGIN = 4.0      # for a loaded machine: the wait is timed by the game's clock
QUICK = 5.0       # an answer that does not wait for the table comes within this
NOT_WRITTEN = "was not written to the highscore table"
WRITE_STARTED = r"^\[D\] strtok\(\) and strcat\(\) worked"
CRASH = r"^\[D\] Crashed"

# Another user's program that holds a shared lock on the table until it is stopped.
HOLD = """
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.flock(fd, fcntl.LOCK_SH)
print("held", flush=True)
sys.stdin.read()
"""

# The table's owner, replacing the table with a locked copy over and over: each round the game
# finds the lock it waited for on a table that is gone.
RELOCK = """
import fcntl, os, sys, time
path = sys.argv[1]
with open(path, "rb") as f:
    data = f.read()
held = os.open(path, os.O_RDONLY)
fcntl.flock(held, fcntl.LOCK_EX)
print("held", flush=True)
rounds = 0
while True:
    new = os.path.join(os.path.dirname(path), ".relock")
    fd = os.open(new, os.O_RDWR | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, data)
    fcntl.flock(fd, fcntl.LOCK_EX)
    os.rename(new, path)
    os.close(held)
    held = fd
    rounds += 1
    print(f"round {rounds}", flush=True)
    time.sleep(0.3)
"""


def text_screen(shot):
    """Only text on black: the end screen, not the flight."""
    return shot.share(BLACK) > 0.95 and shot.count(YELLOW) >= 300


class LockContext(Context):
    """A scenario's folder readable by another user, who is made for the scenario and removed
    with it, and that user's programs."""

    def __init__(self, binary, level_writer, work):
        super().__init__(binary, level_writer, work)
        os.chmod(work, 0o755)
        self.user = f"vtlock{os.getpid()}"
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell",
                        "/usr/sbin/nologin", self.user], check=True, timeout=TIMEOUT,
                       capture_output=True)
        self.holders = []

    def as_user(self, script, path, cwd=None):
        """Runs `script` (Python) as the other user with `path`; returns once it says "held"."""
        proc = subprocess.Popen(
            ["setpriv", f"--reuid={self.user}", f"--regid={self.user}", "--clear-groups", "--",
             sys.executable, "-c", script, path],
            cwd=cwd or self.work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        self.holders.append(proc)
        line = proc.stdout.readline()
        expect(line == "held\n", f"the other user did not lock the table: {line!r} "
                                 f"{proc.stderr.read() if proc.poll() is not None else ''}")
        return proc

    def close(self):
        for proc in self.holders:
            harness.stop_process(proc)
        super().close()
        subprocess.run(["userdel", self.user], timeout=TIMEOUT, capture_output=True)


def crash(ctx, cwd=None):
    """Starts a tunnel game for bob, lets it fall to the floor, and returns it with the time its
    table write started."""
    game = ctx.start(ctx.binary, ["2", "bob"], cwd=cwd)
    game.wait_for(r"loadlevel.*finished")
    game.focus()
    game.key("u")
    game.wait_for(WRITE_STARTED)
    return game, time.monotonic()


def end_screen_without_entry(game):
    shot = game.wait_for_screen(text_screen, "the end screen", timeout=QUICK)
    expect(shot.count(GREEN) == 0, f"NEW HIGHSCORE! before the score was written: "
                                   f"{shot.summary()}")
    game.wait_for(CRASH)


def told(game, timeout):
    """Waits for the game to tell the player on standard error that the score was not written;
    returns when it did."""
    game.poll(lambda: True if NOT_WRITTEN in game.stderr() else None,
              "line telling the player the score was not written", timeout, interval=0.05)
    return time.monotonic()


def quits_at_once(game):
    game.focus()
    start = time.monotonic()
    game.key("q")
    code = game.wait_exit(timeout=QUICK)
    expect(code == 39, f"'q' ended the game with status {code}, not 39")
    return time.monotonic() - start


def pending_scores(ctx):
    """The files beside the table that keep scores for a later game."""
    return [name for name in os.listdir(ctx.work) if name.startswith(".veltrask3d-pending.")]


def scenario_quit_while_locked(ctx):
    """Another user holds a shared lock: the end screen shows at once, Q quits at once with
    status 39, the table is unchanged and the player is told, and that the score is kept. Once
    the lock is let go, the player's next game enters the kept score with its own."""
    ctx.write(TABLE, OLD_TABLE)
    os.chmod(ctx.path(TABLE), 0o644)
    holder = ctx.as_user(HOLD, ctx.path(TABLE))
    game, _ = crash(ctx)
    end_screen_without_entry(game)
    quits_at_once(game)
    expect(NOT_WRITTEN in game.stderr(), f"the player was not told: {game.stderr()!r}")
    expect("kept beside the table" in game.stderr(), f"not told it is kept: {game.stderr()!r}")
    expect(not game.seen(r"^\[E\]"), "the game ended with an error")
    expect(ctx.read(TABLE) == OLD_TABLE, "the table changed")
    kept = pending_scores(ctx)
    expect(len(kept) == 1 and os.stat(ctx.path(kept[0])).st_mode & 0o777 == 0o600,
           f"the score is not kept for the player alone: {kept}")

    holder.stdin.close()
    holder.wait(TIMEOUT)
    game, _ = crash(ctx)
    game.wait_for(r"^\[D\] writehighscore finished", timeout=QUICK)
    quits_at_once(game)
    entries = ctx.read(TABLE).count(b"bob".ljust(20, b"\0"))
    expect(entries == 2, f"{entries} entries of bob, not the kept score and the new one")
    expect(pending_scores(ctx) == [], f"the kept score stayed: {pending_scores(ctx)}")


def scenario_written_once_free(ctx):
    """The lock let go while the end screen shows: the score goes in, and the end screen is
    drawn again with NEW HIGHSCORE!."""
    ctx.write(TABLE, OLD_TABLE)
    os.chmod(ctx.path(TABLE), 0o644)
    holder = ctx.as_user(HOLD, ctx.path(TABLE))
    game, _ = crash(ctx)
    end_screen_without_entry(game)
    expect(not game.seen(r"^\[D\] writehighscore finished"), "written while locked")
    holder.stdin.close()  # the holder reads to the end of its input, then lets go
    holder.wait(TIMEOUT)
    game.wait_for(r"^\[D\] writehighscore finished", timeout=LOCK_WAIT)
    shot = game.wait_for_screen(lambda s: text_screen(s) and s.count(GREEN) >= 200,
                                "NEW HIGHSCORE!", timeout=QUICK)
    quits_at_once(game)
    new = ctx.read(TABLE)
    expect(len(new) == 240 and b"bob".ljust(20, b"\0") in new and new != OLD_TABLE,
           f"bob is not in the table ({shot.summary()})")
    expect(NOT_WRITTEN not in game.stderr(), f"the player was told wrong: {game.stderr()!r}")


def scenario_wait_runs_out(ctx):
    """A lock held for longer than the game waits: after 10 s the player is told, the table is
    unchanged, and the game stays on its end screen (no error) until Q."""
    ctx.write(TABLE, OLD_TABLE)
    os.chmod(ctx.path(TABLE), 0o644)
    ctx.as_user(HOLD, ctx.path(TABLE))
    game, started = crash(ctx)
    end_screen_without_entry(game)
    waited = told(game, LOCK_WAIT + MARGIN) - started
    expect(LOCK_WAIT - 1 <= waited <= LOCK_WAIT + MARGIN, f"the wait took {waited:.1f} s")
    expect(game.proc.poll() is None, f"the game ended ({game.proc.returncode})")
    expect(not game.seen(r"^\[E\]"), "the game ended with an error")
    game.wait_for_screen(text_screen, "the end screen", timeout=QUICK)
    quits_at_once(game)
    expect(ctx.read(TABLE) == OLD_TABLE, "the table changed")


def scenario_relocked(ctx):
    """The table's owner, in a sticky shared folder, replaces and relocks it over and over: the
    whole wait, relocks included, still ends after 10 s, with the score not written."""
    shared = ctx.path("shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    table = os.path.join(shared, TABLE)
    ctx.write(os.path.join("shared", TABLE), OLD_TABLE)
    subprocess.run(["chown", f"{ctx.user}:{ctx.user}", table], check=True, timeout=TIMEOUT)
    os.chmod(table, 0o644)
    owner = ctx.as_user(RELOCK, table, cwd=shared)
    game, started = crash(ctx, cwd=shared)
    end_screen_without_entry(game)
    waited = told(game, LOCK_WAIT + MARGIN) - started
    expect(waited <= LOCK_WAIT + MARGIN, f"the wait took {waited:.1f} s")
    expect(game.proc.poll() is None, f"the game ended ({game.proc.returncode})")
    quits_at_once(game)
    owner.send_signal(signal.SIGTERM)
    owner.wait(TIMEOUT)
    rounds = owner.stdout.read().count("round")
    expect(rounds >= 2, f"the owner relocked the table only {rounds} times")
    expect(b"bob".ljust(20, b"\0") not in ctx.read(os.path.join("shared", TABLE)),
           "bob's score was written")


SCENARIOS = harness.scenarios_in(globals())


def main():
    if os.geteuid() != 0 or not all(shutil.which(tool)
                                    for tool in ("useradd", "userdel", "setpriv")):
        print("skipped: another user is made with useradd and setpriv, which need root")
        return SKIPPED
    return harness.run_game_scenario(__doc__, SCENARIOS, LockContext, "hardening_write_level")


if __name__ == "__main__":
    sys.exit(main())
