#!/usr/bin/python3
"""Screenshots of the game itself, for the README: each level flown at speed 2 by the winning
flight `check --plan` gives, in a virtual X server, its window taken at a fixed tick.

    level_screenshots.py --game GAME --tool LEVEL_TOOL --levels BUILT_LEVELS --out FOLDER NAME...

The game is stepped (see `SteppedGame` in tests/support/game_harness.py): the window is taken
while the game waits to write the first line of the next tick, so that it shows exactly the
picture of the tick asked for, however busy the machine is. Writes FOLDER/NAME.png at the
window's own size, 600 x 600.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))

import game_harness as harness  # noqa: E402
from game_harness import expect  # noqa: E402

LEVEL_TICK = r"^\[D\] !!! gluLookAt"  # one tick of a level file
FLIGHT_END = r"^\[D\] Crashed|you won"
SHOT_TICK = 100  # 2.5 s into the flight: the first obstacles near


def winning_plan(tool, level):
    """The spans of ticks in which `check --plan` holds space at speed 2."""
    run = subprocess.run([tool, "check", level, "--speed", "2", "--plan"], capture_output=True,
                         text=True, check=False)
    expect(run.returncode == 0, f"check found no winning flight for {level}: {run.stderr}")
    return [(int(v[0]), int(v[1])) for k, *v in (line.split() for line in run.stdout.splitlines())
            if k == "hold"]


def shoot(session, game_binary, tool, levels, name, out):
    for file in os.listdir(levels):
        if file == f"{name}.lvl" or file.endswith(".rgb"):
            shutil.copy(os.path.join(levels, file), session.path(file))
    spans = winning_plan(tool, session.path(f"{name}.lvl"))
    game = session.start(game_binary, ["2", "docs", f"{name}.lvl"], stepped=True)
    game.find_window()
    keys = game.x.keyboard()
    presses = {first - 1 for first, _ in spans}
    releases = {last for _, last in spans}
    game.wait_for(r"^\[\*\] Level loaded\.$")
    game.focus()
    game.start_stepping()
    if 0 in presses:
        keys.down("space")  # pressed while paused: the climb starts with tick 1
    keys.down("u")
    keys.up("u")
    tick = 0
    while True:
        first = game.step()
        expect(not game.find(FLIGHT_END, first), f"{name}: the flight ended before tick "
               f"{SHOT_TICK}")
        if any(game.find(LEVEL_TICK, first)):
            if tick == SHOT_TICK:  # the next tick waits: the window shows this one
                game.x.tool("import", "-window", game.window, "-strip", f"png:{out}")
                break
            tick += 1
            if tick in presses:
                keys.down("space")
            if tick in releases:
                keys.up("space")
        game.release()
    keys.up("space")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--tool", required=True)
    parser.add_argument("--levels", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()
    for name in args.names:
        work = tempfile.mkdtemp(prefix=f"shot-{name}-")
        session = harness.Session(work)
        try:
            shoot(session, os.path.abspath(args.game), os.path.abspath(args.tool),
                  os.path.abspath(args.levels), name, os.path.join(args.out, f"{name}.png"))
        finally:
            session.close()
        shutil.rmtree(work)
        print(f"{name}: tick {SHOT_TICK}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
