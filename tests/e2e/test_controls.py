#!/usr/bin/env python3
"""The controls of the game as a player feels them, in a virtual X server with key auto-repeat on
(as on every desktop): a hold of space of any length flies as the keys asked, also with another
key held and when space is let go right after a repeat; and a winning flight of the level tool's
`check` wins on its tick. The flights are stepped (see `SteppedGame`): each key is sent through
XTest while the line of the tick it follows waits to be written, so it is felt from the next tick
on, exactly. The pace of the ticks is a timing, measured by bench/tick_pace.sh.

    test_controls.py --game PATH --level-writer PATH [--level-tool PATH --levels DIR] SCENARIO

The scenario runs in a fresh folder under ./work, removed when it passes and kept, with the
game's trace log, when it fails.
"""

import os
import re
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import game_harness as harness  # noqa: E402
from game_harness import expect  # noqa: E402

LEVEL_TICK = r"^\[D\] !!! gluLookAt"  # one tick of a level file


def wait_ticks(game, count):
    """Waits until the game has traced `count` ticks; returns the index of the last one."""
    return game.wait_ticks(LEVEL_TICK, count)


FLIGHT_END = r"^\[D\] Crashed|you won"


def fly(game, actions, before=()):
    """Starts the flight with U and flies it to its end, the game stepped: `actions` maps a
    tick to what is done on the keyboard right after that tick's line (felt from the next
    tick on); `before` is done while the game is still paused. Returns the index of the line
    that ended the flight; every line up to it has been read."""
    keys = game.x.keyboard()
    game.wait_for(r"^\[\*\] Level loaded\.$")
    game.focus()
    game.start_stepping()
    for action in before:
        action(keys)
    keys.down("u")
    keys.up("u")
    tick = 0
    while True:
        first = game.step()
        ended = game.find(FLIGHT_END, first)
        if re.search(LEVEL_TICK, game.lines[first]):
            tick += 1
            for action in actions.get(tick, ()):
                action(keys)
        game.release()
        if ended:
            game.stop_stepping()
            return ended[0]


def press(key):
    return lambda keys: keys.down(key)


def let_go(key, window):
    """Lets go of `key` right after the server has repeated it, if it repeats within 0.1 s
    (the repeats come every 40 ms once a key has been held 660 ms)."""
    def act(keys):
        keys.wait_repeat(key, window, 0.1)
        keys.up(key)
    return act


# Space pressed right after tick 3's line and released right after the line of tick 3 + the
# ticks held, then no key until the floor 30 units below the start ends the flight: the tick of
# that crash, the height and the vertical speed it traces. A release that the server's key
# repeats undo for a moment climbs on: 45 ticks so undone crash on tick 77 at -33.8, 80 ticks on
# tick 115 at -31.6. 20 ticks are shorter than the delay before a key repeats (660 ms).
FLOOR_CRASHES = {
    20: (47, -33.8, -4.3),
    45: (74, -30.1, -4.7),
    80: (113, -32.6, -5.5),
    150: (189, -33.6, -6.7),
}
PRESS_AFTER = 3  # the tick whose line the press follows


def floor_crash(game, held, other_key=None):
    """Flies one hold of space, as FLOOR_CRASHES describes, and returns the crash (tick,
    height, vertical speed). `other_key` "before": the key x is held from before the start to
    the end; "during": x is pressed halfway through the hold and held to the end. Either runs
    ticks of its own (a press of x is a tick like any other), which change nothing in the
    flight: ticks are counted by their lines."""
    game.find_window()
    actions = {PRESS_AFTER: [press("space")],
               PRESS_AFTER + held: [let_go("space", game.window)]}
    if other_key == "during":
        actions.setdefault(PRESS_AFTER + held // 2, []).append(press("x"))
    before = [press("x")] if other_key == "before" else []  # paused: no tick runs
    crash = fly(game, actions, before)
    if other_key is not None:
        game.x.keyboard().up("x")
    expect(game.lines[crash] == "[D] Crashed on if (camera.y < (level->min_y)).",
           f"the flight ended with {game.lines[crash]!r}, not on the floor below")
    height_line = game.lines[game.wait_for(r"^\[D\] camera\.y = \S+, level->min_y", crash)]
    height = float(re.match(r"\[D\] camera\.y = (\S+),", height_line).group(1))
    speed = float(game.lines[game.wait_for(r"^\[D\] pwr = ", crash)].rsplit("=", 1)[1])
    return len(game.find(LEVEL_TICK, 0, crash)), height, speed


def expect_crash(game, held, expected, other_key=None):
    """The crash of `floor_crash` is the one the keys ask for (height and speed as the trace
    lines print them, to a tenth here)."""
    tick, height, speed = floor_crash(game, held, other_key)
    flown = f"{held} ticks held: floor on tick {tick}, camera.y {height:.1f}, pwr {speed:.1f}"
    print(flown)
    expect(tick == expected[0] and abs(height - expected[1]) < 0.05 and
           abs(speed - expected[2]) < 0.05, f"{flown}; the keys asked for {expected}")


def space_release(session, args):
    """Holding space climbs for as long as it is held, and no longer: after 120 ticks held (3 s)
    the craft falls from the tick the release comes, so the ceiling, 10 units above the height
    it reaches, is never touched, and it crashes on the floor 50 units below the start on the
    tick, at the height and with the speed that the keys give."""
    game = session.start(args.game, ["2", "pilot", "c.lvl"], stepped=True)
    expect_crash(game, 120, (160, -55.3, -6.9))


def space_holds(session, args, other_key=None):
    """Holds of space shorter and longer than the key repeat delay fly as the keys asked: the
    crash on the floor comes on the tick, at the height and with the speed that the press and
    the release give."""
    for held in sorted(FLOOR_CRASHES) if other_key is None else [80]:
        game = session.start(args.game, ["2", "pilot", "c.lvl"], stepped=True)
        expect_crash(game, held, FLOOR_CRASHES[held], other_key)
        game.close()


def winning_plan(tool, level, speed):
    """The ticks in which `check --plan` holds space to win `level`, as (first, last) spans, and
    the tick of the win: its lines are "win TICK", "clearance UNITS" and "hold FIRST LAST"."""
    run = subprocess.run([tool, "check", level, "--speed", speed, "--plan"], capture_output=True,
                         text=True, check=False)
    expect(run.returncode == 0, f"check found no winning flight for {level}: {run.stderr}")
    spans, win_tick = [], None
    for line in run.stdout.splitlines():
        key, *values = line.split()
        if key == "win":
            win_tick = int(values[0])
        elif key == "hold":
            spans.append((int(values[0]), int(values[1])))
    expect(win_tick is not None, f"check's plan for {level} has no win tick: {run.stdout}")
    return spans, win_tick


def check_plan(session, args):
    """The winning flight `check` gives for gates at speed 2, flown through the keyboard with
    key auto-repeat on, wins on the tick `check` states. Its holds run up to 55 ticks, far
    longer than the repeat delay."""
    levels = os.path.abspath(args.levels)
    for name in os.listdir(levels):
        if name == "gates.lvl" or name.endswith(".rgb"):
            shutil.copy(os.path.join(levels, name), session.path(name))
    spans, win_tick = winning_plan(os.path.abspath(args.level_tool), session.path("gates.lvl"),
                                   "2")
    game = session.start(args.game, ["2", "pilot", "gates.lvl"], stepped=True)
    game.find_window()
    actions, before = {}, []
    for first, last in spans:
        if first == 1:
            before.append(press("space"))  # pressed while paused: the climb starts with tick 1
        else:
            actions.setdefault(first - 1, []).append(press("space"))
        actions.setdefault(last, []).append(let_go("space", game.window))
    end = fly(game, actions, before)
    tick = len(game.find(LEVEL_TICK, 0, end))
    print(f"check's plan {spans} for gates: {game.lines[end]} on tick {tick}; check says "
          f"tick {win_tick}")
    expect("you won" in game.lines[end], f"the flight ended with {game.lines[end]!r} on tick "
           f"{tick}, not in a win on tick {win_tick}")
    expect(tick == win_tick, f"won on tick {tick}, not on tick {win_tick}")


# Each scenario with the level it writes as c.lvl, if any, and what it does.
SCENARIOS = {
    "space_release": ("low_ceiling", space_release),
    "space_holds": ("floor_below", space_holds),
    "space_hold_other_key_before": ("floor_below",
                                    lambda s, a: space_holds(s, a, other_key="before")),
    "space_hold_other_key_during": ("floor_below",
                                    lambda s, a: space_holds(s, a, other_key="during")),
    "check_plan": (None, check_plan),
}


def main():
    parsed = {}

    def open_session(args, work):
        parsed["args"] = args
        args.game = os.path.abspath(args.game)
        kind, _ = SCENARIOS[args.scenario]
        if kind is not None:
            subprocess.run([args.level_writer, kind, os.path.join(work, "c.lvl")], check=True)
        return harness.Session(work)

    def add_arguments(parser):
        harness.add_game_arguments(parser, "e2e_write_level")
        parser.add_argument("--level-tool", help="the veltrask3d-level binary (check_plan)")
        parser.add_argument("--levels", help="the folder of the built levels (check_plan)")

    scenarios = {name: lambda s, play=play: play(s, parsed["args"])
                 for name, (_, play) in SCENARIOS.items()}
    return harness.run_scenario(__doc__, scenarios, open_session, add_arguments)


if __name__ == "__main__":
    sys.exit(main())
