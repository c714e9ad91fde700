"""The real game fed damaged files and odd arguments, in a virtual X server of its own.

    game_damage.py --game PATH SCENARIO

Every run must end with the game's message and status 1, or play normally (and quit with 'Q',
status 39): none may crash, hang or lose a high-score table. Trace lines are followed as they come;
every wait has a time-out.
"""

import argparse
import math
import os
import re
import select
import struct
import subprocess
import sys
import tempfile
import threading
import time

TIMEOUT = 60.0  # generous: the sanitizer build runs the game several times slower
TICK_TUNNEL = r"^\[D\] lookat\.y = "
TICK_LEVEL = r"^\[D\] !!! gluLookAt is not supported"
SIGNATURE = 0x3EDAF640
NOT_A_LEVEL = "Not a valid level file. Your install may be corrupted."


class Failure(AssertionError):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


class XServer:
    def __init__(self, work):
        read_end, write_end = os.pipe()
        self.log = open(os.path.join(work, "xvfb.log"), "wb")
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x800x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=self.log,
            stderr=subprocess.STDOUT)
        os.close(write_end)
        received = b""
        deadline = time.monotonic() + TIMEOUT
        while not received.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], deadline - time.monotonic())
            chunk = os.read(read_end, 64) if ready else b""
            if not chunk:
                break
            received += chunk
        os.close(read_end)
        expect(received.strip().isdigit(), "Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + received.decode().strip())

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.log.close()

    def xdotool(self, *args):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                                timeout=TIMEOUT)
        expect(result.returncode == 0, f"xdotool {' '.join(args)}: {result.stderr}")
        return result.stdout


class Game:
    """One run of the game, its standard output collected line by line."""

    def __init__(self, binary, args, cwd, x):
        self.x = x
        self.lines = []
        self.done = False
        self.changed = threading.Condition()
        self.stderr = tempfile.TemporaryFile(dir=cwd)
        self.proc = subprocess.Popen([binary, *args], cwd=cwd, env=x.env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=self.stderr)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for raw in self.proc.stdout:
            with self.changed:
                self.lines.append(raw.decode(errors="replace").rstrip("\n"))
                self.changed.notify_all()
        with self.changed:
            self.done = True
            self.changed.notify_all()

    def wait_for(self, pattern, start=0, timeout=TIMEOUT):
        """Index of the first line at `start` or later that matches `pattern`."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        with self.changed:
            while True:
                for i in range(start, len(self.lines)):
                    if regex.search(self.lines[i]):
                        return i
                start = len(self.lines)
                expect(not self.done, f"the game ended without a line matching {pattern!r}; "
                                      f"last lines: {self.lines[-5:]}")
                left = deadline - time.monotonic()
                expect(left > 0, f"no line matching {pattern!r} within {timeout} s")
                self.changed.wait(left)

    def count(self, pattern):
        regex = re.compile(pattern)
        with self.changed:
            return sum(1 for line in self.lines if regex.search(line))

    def key(self, name):
        window = ""
        deadline = time.monotonic() + TIMEOUT
        while not window and time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--name", "^Veltrask3D$"],
                                   env=self.x.env, capture_output=True, text=True)
            window = found.stdout.split()[0] if found.stdout.split() else ""
            if not window:
                time.sleep(0.1)
        expect(window, "no game window")
        self.x.xdotool("windowfocus", "--sync", window)
        self.x.xdotool("key", name)

    def cpu_seconds(self):
        with open(f"/proc/{self.proc.pid}/stat") as stat:
            fields = stat.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def status(self):
        try:
            status = self.proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure("the game did not end")
        self.reader.join(TIMEOUT)
        self.stderr.seek(0)
        errors = self.stderr.read().decode(errors="replace")
        expect("Sanitizer" not in errors and "runtime error" not in errors,
               f"sanitizer report:\n{errors[-3000:]}")
        return status

    def quit(self):
        self.key("q")
        status = self.status()
        expect(status == 39, f"'q' ended the game with status {status}, not 39")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


# --- files ------------------------------------------------------------------------------------


def box_body(low, high, near, far, value=None):
    """576 bytes of faces and 24 of bounds; `value` replaces every float when given."""
    corners = b"".join(struct.pack("<6f", -5, low, -near, 1, 0, 0) for _ in range(24))
    if value is not None:
        return struct.pack("<150f", *([value] * 150))
    return corners + struct.pack("<6f", -5, 5, low, high, near, far)


def level(records=b"", course=None):
    return (struct.pack("<I3f", SIGNATURE, 0, 0, 0) + (course or box_body(-40, 40, 0, 1000))
            + records)


def texture_record(name, near):
    return b"\x40" + box_body(50, 60, near, near + 5) + name.ljust(15, b"\0")


def colour_record(near):
    return b"\x80" + box_body(50, 60, near, near + 5)


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def read(path):
    with open(path, "rb") as source:
        return source.read()


def table(names, scores):
    return b"".join(n.ljust(20, b"\0")[:20] + struct.pack("<f", s) for n, s in zip(names, scores))


def expected_table(old, name, score):
    """What a table file must become when `name` enters `score`: its first 240 bytes, zero-filled,
    with the new record in front of the first strictly smaller score."""
    old = old[:240].ljust(240, b"\0")
    records = [old[i:i + 24] for i in range(0, 240, 24)]
    for i, record in enumerate(records):
        if score > struct.unpack("<f", record[20:])[0]:
            records.insert(i, name.ljust(20, b"\0") + struct.pack("<f", score))
            break
    return b"".join(records[:10])


# --- scenarios --------------------------------------------------------------------------------


def run(ctx, args):
    game = Game(ctx.binary, args, ctx.work, ctx.x)
    ctx.games.append(game)
    return game


def ends_with_message(ctx, args, message):
    game = run(ctx, args)
    game.wait_for("^" + re.escape("[E] " + message))
    status = game.status()
    expect(status == 1, f"{args}: status {status}, not 1")


def plays_until_quit(ctx, args, tick):
    game = run(ctx, args)
    game.wait_for(r"loadlevel.*finished")
    game.key("u")
    first = game.wait_for(tick)
    game.wait_for(tick, first + 20)  # ticks go on by themselves
    game.key("p")
    game.quit()
    return game


def crash_in_tunnel(ctx, args):
    """Starts the tunnel and lets the craft fall to the floor; returns once the table is written."""
    game = run(ctx, args)
    game.wait_for(r"loadlevel.*finished")
    game.key("u")
    game.wait_for(r"^\[D\] writehighscore finished")
    game.quit()
    return game


def scenario_damaged_levels(ctx):
    whole = level(colour_record(100) + texture_record(b"wall.raw", 200))
    write(os.path.join(ctx.work, "wall.raw"), bytes(256 * 256 * 3))
    cases = {
        "cut_course.lvl": (whole[:16 + 300], "Error reading file (read_rectangle failed)"),
        "cut_bounds.lvl": (whole[:616 + 1 + 576 + 10], "Error reading file (read_quad_info failed)"),
        "flipped_signature.lvl": (bytes([whole[0] ^ 0x10]) + whole[1:], NOT_A_LEVEL),
        "no_nul_missing.lvl": (level(texture_record(b"abcdefghijklmno", 100)),
                               "Can't open texture file!"),
    }
    for name, (data, message) in cases.items():
        write(os.path.join(ctx.work, name), data)
        ends_with_message(ctx, ["2", "eve", name], message)
    # The texture message ends in a newline of its own: an empty line follows.
    last = ctx.games[-1].lines
    expect(last[-1] == "", f"no empty line after the texture message: {last[-3:]}")


def scenario_special_levels(ctx):
    nan, inf = math.nan, math.inf
    write(os.path.join(ctx.work, "nan.lvl"),
          level(b"\x80" + box_body(0, 0, 0, 0, value=nan), course=box_body(0, 0, 0, 0, value=nan)))
    plays_until_quit(ctx, ["2", "eve", "nan.lvl"], TICK_LEVEL)
    write(os.path.join(ctx.work, "inf.lvl"),
          level(colour_record(100), course=box_body(-inf, inf, 0, inf)))
    plays_until_quit(ctx, ["2", "eve", "inf.lvl"], TICK_LEVEL)
    # A 15-byte texture name with no NUL names a file that exists: the level loads and plays.
    write(os.path.join(ctx.work, "abcdefghijklmno"), bytes(256 * 256 * 3))
    write(os.path.join(ctx.work, "no_nul.lvl"), level(texture_record(b"abcdefghijklmno", 100)))
    plays_until_quit(ctx, ["2", "eve", "no_nul.lvl"], TICK_LEVEL)


def scenario_damaged_tables(ctx):
    path = os.path.join(ctx.work, "random generated.hgh")
    whole = table([b"ann", b"ben", b"cy", b"di", b"ed", b"flo", b"gus", b"hal", b"ivy", b"jo"],
                  [900000, 800000, 700000, 600000, 500000, 400000, 300000, 200000, 100000, -5])
    cases = {
        "empty": b"",
        "short": whole[:100],
        "long": whole + b"\xab" * 60,
        "names without a NUL": table([bytes([65 + i]) * 20 for i in range(10)],
                                     [900000 - 100000 * i for i in range(10)]),
    }
    for label, old in cases.items():
        write(path, old)
        crash_in_tunnel(ctx, ["2", "bob"])
        new = read(path)
        expect(len(new) == 240, f"{label}: the table has {len(new)} bytes")
        # bob is in it (a crash scores 0 or more, which beats the zero or negative records)
        entries = [new[i:i + 24] for i in range(0, 240, 24)]
        mine = [e for e in entries if e[:20] == b"bob".ljust(20, b"\0")]
        expect(len(mine) == 1, f"{label}: bob is in the table {len(mine)} times")
        score = struct.unpack("<f", mine[0][20:])[0]
        expect(new == expected_table(old, b"bob", score),
               f"{label}: the old records did not keep their order around bob's {score}")


def scenario_odd_arguments(ctx):
    ends_with_message(ctx, ["1e39", "eve"], 'The speed must be a finite number, not "1e39".')
    plays_until_quit(ctx, ["1e30", "eve"], TICK_TUNNEL)
    plays_until_quit(ctx, ["-5", "eve"], TICK_TUNNEL)
    table_path = os.path.join(ctx.work, "random generated.hgh")
    # Letters for a speed fly at 2.0, which falls to the floor and ends in the table.
    game = crash_in_tunnel(ctx, ["abc", "eve"])
    expect(game.count(r"_pwr_ \(prev\. value\)") == 0, "the speed rose before the crash")
    expect(read(table_path)[:20] == b"eve".ljust(20, b"\0"), "eve is not on top of the table")
    os.remove(table_path)
    crash_in_tunnel(ctx, ["2", "x" * 300])
    expect(read(table_path)[:20] == b"x" * 19 + b"\0", "the long name was not cut to 19")


def scenario_paused_costs_nothing(ctx):
    """A paused game waits for events without using the processor; keys still work at once."""
    game = run(ctx, ["2", "eve"])
    game.wait_for(r"loadlevel.*finished")

    def paused_cpu(label):
        time.sleep(0.5)
        before = game.cpu_seconds()
        time.sleep(3)
        used = game.cpu_seconds() - before
        # A game that spins while paused keeps a core busy; one that waits uses next to none.
        expect(used < 0.3, f"{label}: {used:.2f} s of CPU in 3 s while paused")

    paused_cpu("start screen")
    game.key("u")
    first = game.wait_for(TICK_TUNNEL)
    game.key("p")
    time.sleep(1)  # lines the game wrote before the pause reach us
    ticks = game.count(TICK_TUNNEL)
    paused_cpu("paused in flight")
    expect(game.count(TICK_TUNNEL) == ticks, "ticks ran while paused")
    game.key("u")
    game.wait_for(TICK_TUNNEL, first + ticks + 20)  # resumed, going on without further keys
    game.wait_for(r"^\[D\] writehighscore finished")
    paused_cpu("end screen")
    game.quit()


def scenario_shared_texture(ctx):
    """Boxes naming one texture file share one texture; each still traces its load."""
    write(os.path.join(ctx.work, "a.raw"), bytes(range(256)) * 768)
    write(os.path.join(ctx.work, "b.raw"), bytes(256 * 256 * 3))
    records = b"".join(texture_record(name, near) for name, near in
                       [(b"a.raw", 100), (b"a.raw", 200), (b"b.raw", 300), (b"a.raw", 400)])
    write(os.path.join(ctx.work, "shared.lvl"), level(records))
    game = run(ctx, ["2", "eve", "shared.lvl"])
    game.wait_for(r"loadlevel finished")
    expect(game.count(r"^\[D\] Calling loadtexture$") == 4, "not one load trace per record")
    names = [int(line.split("=")[1]) for line in game.lines
             if line.startswith("[D] container->texture  = ")]
    expect(len(names) == 4 and names[0] == names[1] == names[3] != names[2],
           f"texture names {names}: a.raw's three boxes must share one, b.raw another")
    game.quit()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("scenario")
    options = parser.parse_args()
    scenario = globals()["scenario_" + options.scenario]

    class Context:
        pass

    ctx = Context()
    ctx.binary = os.path.abspath(options.game)
    ctx.games = []
    with tempfile.TemporaryDirectory(prefix="veltrask-hardening-") as work:
        ctx.work = work
        ctx.x = XServer(work)
        try:
            scenario(ctx)
        except Failure as failure:
            print(f"FAILED: {failure}")
            for game in ctx.games[-1:]:
                print("--- last lines of the last game:", *game.lines[-15:], sep="\n")
            return 1
        finally:
            for game in ctx.games:
                game.close()
            ctx.x.close()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
