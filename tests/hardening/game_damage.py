"""The real game fed damaged files and odd arguments, in a virtual X server of its own.

    game_damage.py --game PATH --level-writer PATH SCENARIO

Every run must end with the game's message and status 1, or play normally (and quit with 'Q',
status 39): none may crash, hang or lose a high-score table. Trace lines are followed as they come;
every wait has a time-out. The levels come from the level writer, which uses the game's own
format code; the high-score tables are stated here, byte by byte, as the test expects them.
"""

import os
import re
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import game_harness as harness  # noqa: E402
from game_harness import expect  # noqa: E402

TIMEOUT = 60.0  # generous: the sanitizer build runs the game several times slower
TICK_TUNNEL = r"^\[D\] lookat\.y = "
TICK_LEVEL = r"^\[D\] !!! gluLookAt is not supported"
NOT_A_LEVEL = "Not a valid level file. Your install may be corrupted."


class Context(harness.Session):
    """What one scenario works with: its folder, its X server and the games it runs."""

    def __init__(self, binary, level_writer, work):
        super().__init__(work, timeout=TIMEOUT)
        self.binary = binary
        self.level_writer = level_writer

    def write_level(self, kind, name):
        """Writes the level `kind` of the level writer as `name` in the scenario's folder."""
        subprocess.run([self.level_writer, kind, self.path(name)], check=True, timeout=TIMEOUT)


# --- files ------------------------------------------------------------------------------------


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def read(path):
    with open(path, "rb") as source:
        return source.read()


table = harness.table_bytes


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
    return ctx.start(ctx.binary, args)


def press(game, key):
    """Gives the game's window the keyboard, once it shows, and presses `key`."""
    game.focus()
    game.key(key)


def status(game):
    """The game's exit status, once it has ended by itself without a sanitizer report."""
    code = game.wait_exit()
    errors = game.stderr()
    expect("Sanitizer" not in errors and "runtime error" not in errors,
           f"sanitizer report:\n{errors[-3000:]}")
    return code


def quit_game(game):
    press(game, "q")
    code = status(game)
    expect(code == 39, f"'q' ended the game with status {code}, not 39")


def ends_with_message(ctx, args, message):
    game = run(ctx, args)
    game.wait_for("^" + re.escape("[E] " + message))
    code = status(game)
    expect(code == 1, f"{args}: status {code}, not 1")


def plays_until_quit(ctx, args, tick):
    game = run(ctx, args)
    game.wait_for(r"loadlevel.*finished")
    press(game, "u")
    game.wait_ticks(tick, 21)  # ticks go on by themselves
    press(game, "p")
    quit_game(game)
    return game


def crash_in_tunnel(ctx, args):
    """Starts the tunnel and lets the craft fall to the floor; returns once the table is written."""
    game = run(ctx, args)
    game.wait_for(r"loadlevel.*finished")
    press(game, "u")
    game.wait_for(r"^\[D\] writehighscore finished")
    quit_game(game)
    return game


def scenario_damaged_levels(ctx):
    write(ctx.path("wall.raw"), bytes(256 * 256 * 3))
    cases = {
        "cut_in_course": "Error reading file (read_rectangle failed)",
        "cut_in_bounds": "Error reading file (read_quad_info failed)",
        "flipped_signature": NOT_A_LEVEL,
        # A 15-byte texture name with no NUL, naming no file here.
        "texture_name_without_nul": "Can't open texture file!",
    }
    for kind, message in cases.items():
        ctx.write_level(kind, kind + ".lvl")
        ends_with_message(ctx, ["2", "eve", kind + ".lvl"], message)
    # The texture message ends in a newline of its own: an empty line follows.
    last = ctx.games[-1].lines
    expect(last[-1] == "", f"no empty line after the texture message: {last[-3:]}")


def scenario_special_levels(ctx):
    ctx.write_level("all_nan", "nan.lvl")
    plays_until_quit(ctx, ["2", "eve", "nan.lvl"], TICK_LEVEL)
    ctx.write_level("infinite_course", "inf.lvl")
    plays_until_quit(ctx, ["2", "eve", "inf.lvl"], TICK_LEVEL)
    # A 15-byte texture name with no NUL names a file that exists: the level loads and plays.
    write(ctx.path("abcdefghijklmno"), bytes(256 * 256 * 3))
    ctx.write_level("texture_name_without_nul", "no_nul.lvl")
    plays_until_quit(ctx, ["2", "eve", "no_nul.lvl"], TICK_LEVEL)


def scenario_damaged_tables(ctx):
    path = ctx.path("random generated.hgh")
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
    table_path = ctx.path("random generated.hgh")
    # Letters for a speed fly at 2.0, which falls to the floor and ends in the table.
    game = crash_in_tunnel(ctx, ["abc", "eve"])
    expect(game.count(r"_pwr_ \(prev\. value\)") == 0, "the speed rose before the crash")
    expect(read(table_path)[:20] == b"eve".ljust(20, b"\0"), "eve is not on top of the table")
    os.remove(table_path)
    crash_in_tunnel(ctx, ["2", "x" * 300])
    expect(read(table_path)[:20] == b"x" * 19 + b"\0", "the long name was not cut to 19")


def scenario_paused_costs_nothing(ctx):
    """A paused game waits for events instead of running: at the start screen, after 'P' in
    flight and at the end screen its main thread settles in the wait for the next event, and no
    tick runs until a key comes; keys still work at once. (The processor time it uses while
    paused is bench/paused_cpu.sh's to measure.)"""
    game = run(ctx, ["2", "eve"])
    game.wait_for(r"loadlevel.*finished")
    game.wait_settled()  # the start screen
    press(game, "u")
    game.wait_for(TICK_TUNNEL)
    press(game, "p")
    game.wait_settled()  # paused, with every line it wrote before the pause read
    ticks = game.count(TICK_TUNNEL)
    expect(not game.seen(r"^\[D\] Crashed"), "the flight ended before the pause")
    game.wait_settled()
    expect(game.count(TICK_TUNNEL) == ticks, "ticks ran while paused")
    press(game, "u")
    # Resumed: the fall goes on by itself to the floor, which takes more ticks than the one the
    # key runs. Ticks are counted by their own line; each prints several.
    game.wait_for(r"^\[D\] writehighscore finished")
    resumed = game.count(TICK_TUNNEL) - ticks
    expect(resumed >= 2, f"{resumed} tick(s) after 'u': the flight did not go on by itself")
    game.wait_settled()  # the end screen
    quit_game(game)


def scenario_shared_texture(ctx):
    """Boxes naming one texture file share one texture; each still traces its load."""
    write(ctx.path("a.raw"), bytes(range(256)) * 768)
    write(ctx.path("b.raw"), bytes(256 * 256 * 3))
    ctx.write_level("shared_texture", "shared.lvl")  # a.raw, a.raw, b.raw, a.raw
    game = run(ctx, ["2", "eve", "shared.lvl"])
    game.wait_for(r"loadlevel finished")
    expect(game.count(r"^\[D\] Calling loadtexture$") == 4, "not one load trace per record")
    names = [int(line.split("=")[1]) for line in game.lines
             if line.startswith("[D] container->texture  = ")]
    expect(len(names) == 4 and names[0] == names[1] == names[3] != names[2],
           f"texture names {names}: a.raw's three boxes must share one, b.raw another")
    quit_game(game)


SCENARIOS = harness.scenarios_in(globals())


def main():
    return harness.run_game_scenario(__doc__, SCENARIOS, Context, "hardening_write_level")


if __name__ == "__main__":
    sys.exit(main())
