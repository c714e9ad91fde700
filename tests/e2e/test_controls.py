#!/usr/bin/env python3
"""The controls and the pace of the game as a player feels them, in a virtual X server with key
auto-repeat on (as on every desktop): a released space key lets go at once, and the ticks come
every 25 ms, without bursts after a stall.

    test_controls.py --game PATH --level-writer PATH SCENARIO

The scenario runs in a fresh folder under ./work, removed when it passes and kept, with the
game's trace log, when it fails. Timing checks are loose: the machine may be busy.
"""

import os
import re
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import game_harness as harness  # noqa: E402
from game_harness import expect  # noqa: E402

LEVEL_TICK = r"^\[D\] !!! gluLookAt"  # one tick of a level file
HOLD_TICKS = 120                      # about 3 s of space held, in ticks


def wait_ticks(game, count):
    """Waits until the game has traced `count` ticks; returns the index of the last one."""
    return game.wait_ticks(LEVEL_TICK, count)


def start_flight(game):
    game.wait_for(r"^\[\*\] Level loaded\.$")
    game.focus()
    game.key("u")
    wait_ticks(game, 1)


def space_release(game):
    """Holding space climbs for as long as it is held, and no longer: the tick that the release
    runs is the first one that falls, so the ceiling 10 units above the release height is never
    reached. The floor crash that ends the flight traces the height and vertical speed, from
    which the tick of the release and its height are worked out."""
    start_flight(game)
    game.keydown("space")
    pressed = game.count(LEVEL_TICK)
    wait_ticks(game, pressed + HOLD_TICKS)
    game.keyup("space")
    released = game.count(LEVEL_TICK)

    crash = game.wait_for(r"^\[D\] Crashed")
    expect(game.lines[crash] == "[D] Crashed on if (camera.y < (level->min_y)).",
           f"the flight ended with {game.lines[crash]!r}, not on the floor below")
    height_line = game.lines[game.wait_for(r"^\[D\] camera\.y = \S+, level->min_y", crash)]
    height = float(re.match(r"\[D\] camera\.y = (\S+),", height_line).group(1))
    speed_line = game.lines[game.wait_for(r"^\[D\] pwr = ", crash)]
    speed = float(speed_line.rsplit("=", 1)[1])
    # Ticks since the release (its own included): each took 0.2 off the 0.5 of the climb.
    falling = round((0.5 - speed) / 0.2)
    release_tick = len(game.find(LEVEL_TICK, 0, crash)) - falling + 1
    release_height = height - (0.5 * falling - 0.1 * falling * (falling - 1))
    print(f"space held from tick {pressed} to {release_tick} (key up sent by tick {released}), "
          f"released at height {release_height:.1f}")
    # `released` counts the trace lines read so far, which on a busy machine trail the game by a
    # few ticks; the fault this guards against went on climbing for some 40 ticks after 3 s.
    expect(release_tick <= released + 6,
           f"the craft went on climbing until tick {release_tick}; the key went up by tick "
           f"{released}")
    expect(release_height > 0.5 * HOLD_TICKS - 10,
           f"the craft climbed only to {release_height:.1f} in {HOLD_TICKS} ticks of space held")


def ticks_per_second(game, seconds):
    before, started = game.count(LEVEL_TICK), time.monotonic()
    time.sleep(seconds)
    return (game.count(LEVEL_TICK) - before) / (time.monotonic() - started)


def tick_pace(game):
    """An empty level runs 40 ticks a second: at least 39 in the best of a few 3-second spans,
    never more than about 40. After the game was stopped for a second it goes on at that pace,
    without a burst of ticks to make up for the time lost."""
    start_flight(game)
    rates = []
    while len(rates) < 3 and (not rates or max(rates) < 39):
        rates.append(ticks_per_second(game, 3))
    print("ticks per second: " + ", ".join(f"{rate:.1f}" for rate in rates))
    expect(max(rates) >= 39, f"the game ran at most {max(rates):.1f} ticks a second")
    expect(max(rates) <= 42, f"the game ran {max(rates):.1f} ticks a second")

    os.kill(game.proc.pid, signal.SIGSTOP)
    time.sleep(1)
    before = game.count(LEVEL_TICK)
    os.kill(game.proc.pid, signal.SIGCONT)
    time.sleep(0.25)
    after_stall = game.count(LEVEL_TICK) - before
    print(f"ticks in the first 0.25 s after a 1 s stop: {after_stall}")
    expect(after_stall <= 15, f"{after_stall} ticks in 0.25 s after a stop: a burst")
    expect(not game.seen(r"^\[D\] Crashed|you won"), "the flight ended")


# Each scenario with the level it flies.
SCENARIOS = {
    "space_release": ("low_ceiling", space_release),
    "tick_pace": ("open_course", tick_pace),
}


def open_session(args, work):
    """The scenario's level written as c.lvl in its folder, and the game started on it."""
    kind, _ = SCENARIOS[args.scenario]
    subprocess.run([args.level_writer, kind, os.path.join(work, "c.lvl")], check=True)
    session = harness.Session(work)
    session.start(os.path.abspath(args.game), ["2", "pilot", "c.lvl"])
    return session


def main():
    # Each scenario plays the one game open_session started.
    scenarios = {name: lambda s, play=play: play(s.games[0])
                 for name, (_, play) in SCENARIOS.items()}
    return harness.run_scenario(
        __doc__, scenarios, open_session,
        lambda parser: harness.add_game_arguments(parser, "e2e_write_level"))


if __name__ == "__main__":
    sys.exit(main())
