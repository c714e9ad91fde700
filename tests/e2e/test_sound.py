#!/usr/bin/env python3
"""Listens to Veltrask3D in a virtual X server: openal-soft's wave back end, chosen by a config
file named in ALSOFT_CONF, writes what the game plays to a WAV file as it plays, in real time.

    test_sound.py --game PATH --level-writer PATH SCENARIO

The game runs with its real 25 ms tick, so that a tick and a moment of the recording can be
matched: the first sound is the hum, started on the game's first tick; each tick's trace line is
timed as the test reads it, and a sound due on tick N starts (tick N's line - tick 1's line)
after the hum's start.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import game_harness as harness  # noqa: E402
from game_harness import expect  # noqa: E402
from sound_recording import (RATE, data_size, first_above, read_wav,  # noqa: E402
                             recording_env)

LEVEL_TICK = r"^\[D\] !!! gluLookAt"  # one tick of a level file
BOX_CRASH = r"^\[D\] Crashed on ispartof\(container, camera\)\.$"
TICK_SECONDS = 0.025
# Levels of the recording, in parts of full scale. Any sound the game makes is far above the
# first; the hum, played quietly, stays under the second, which the crash passes in its first
# milliseconds.
HEARD = 0.01
LOUD = 0.35
SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


class Session(harness.Session):
    def __init__(self, game_binary, level_writer, work):
        super().__init__(work)
        self.game_binary = game_binary
        self.level_writer = level_writer

    def folder(self, name):
        """A folder of its own for one game, with its level (and so its table) in it."""
        os.mkdir(self.path(name))
        subprocess.run([self.level_writer, "box_ahead", self.path(name, "one.lvl")],
                       check=True)
        return self.path(name)

    def recording(self, name):
        """The environment of a game whose sound goes to NAME.wav in the scenario's folder."""
        return recording_env(self.path(name + ".conf"), self.path(name + ".wav"))

    def fly_to_crash(self, folder, env):
        """Plays the level in `folder` until the crash into the wall, with no key but U."""
        game = self.start(self.game_binary, ["2", "dana", "one.lvl"], cwd=folder, env=env)
        game.wait_for(r"^\[\*\] Level loaded\.$")
        game.focus()
        game.key("u")
        game.wait_for(BOX_CRASH)
        return game


def quit_game(game):
    game.focus()
    game.key("q")
    status = game.wait_exit()
    expect(status == 39, f"'q' ended the game with status {status}, not 39")


def wait_recorded(game, path, seconds_after):
    """Waits until the recording holds `seconds_after` seconds past its first loud sound, and
    returns its samples."""
    def enough():
        samples = read_wav(path)
        loud = first_above(samples, LOUD)
        return samples if loud is not None and len(samples) >= loud + seconds_after * RATE \
            else None
    return game.poll(enough, f"{seconds_after} s recorded after the crash in {path}")


def line_time(game, pattern, nth=0):
    """When the test read the `nth` line matching `pattern`."""
    return game.times[game.find(pattern)[nth]]


@scenario
def crash_heard(s):
    """The hum starts on the first tick and goes on quietly through the flight; the crash is
    heard from the crash's own tick, within two ticks of where the ticks put it, and the hum
    stops with it. The table takes the score, so the highscore sound follows; then silence, and
    the device rests while the game stands at its end screen (the recording stops)."""
    env = s.recording("crash")
    game = s.fly_to_crash(s.folder("crash"), env)
    samples = wait_recorded(game, s.path("crash.wav"), 1.3)
    game.poll(lambda: data_size(s.path("crash.wav")) > 0, "the device's rest at the end screen")
    expect(game.proc.poll() is None, "the game ended by itself")
    quit_game(game)

    hum = first_above(samples, HEARD)
    crash = first_above(samples, LOUD)
    expect(hum is not None and hum < crash, "no hum before the crash")
    flight = samples[hum:crash]
    expect(max(abs(v) for v in flight) < LOUD, "the hum is loud")
    # Heard all through the flight: no stretch of 50 ms without a sample above the threshold.
    gaps = [i for i in range(0, len(flight) - 2205, 2205)
            if max(abs(v) for v in flight[i:i + 2205]) < HEARD]
    expect(gaps == [], f"the hum stopped during the flight at {gaps[:3]}")

    crash_tick = len(game.find(LEVEL_TICK, 0, game.find(BOX_CRASH)[0]))
    expect(crash_tick == 61, f"the crash was on tick {crash_tick}, not 61")
    # The tick's own line, printed before its sounds start (the crash's line comes after the
    # table's write, which may take a while).
    due = line_time(game, LEVEL_TICK, crash_tick - 1) - line_time(game, LEVEL_TICK)
    heard = (crash - hum) / RATE
    expect(abs(heard - due) <= 2 * TICK_SECONDS,
           f"the crash was heard {heard:.3f} s after the first tick, due after {due:.3f} s")
    # After the crash's and the highscore's sounds (under a second), nothing: the hum stopped.
    tail = samples[crash + int(1.0 * RATE):crash + int(1.3 * RATE)]
    expect(max(abs(v) for v in tail) == 0, "sound after the crash's and highscore's end")


@scenario
def highscore_heard(s):
    """The highscore sound is heard only when the score enters the table: the same crash with a
    table already full of better scores ends in silence sooner."""
    endings = {}
    for name, table in (("entered", None), ("full", [1e6] * 10)):
        folder = s.folder(name)
        if table:
            with open(os.path.join(folder, "one.hgh"), "wb") as file:
                file.write(harness.table_bytes([b"ace"] * 10, table))
        env = s.recording(name)
        game = s.fly_to_crash(folder, env)
        samples = wait_recorded(game, s.path(name + ".wav"), 1.2)
        quit_game(game)
        crash = first_above(samples, LOUD)
        after = samples[crash + int(0.75 * RATE):crash + int(0.85 * RATE)]
        endings[name] = max(abs(v) for v in after)
    expect(endings["entered"] > HEARD, f"no highscore sound: {endings}")
    expect(endings["full"] == 0, f"a sound 0.75 s after a crash that entered nothing: {endings}")


@scenario
def traces_same(s):
    """The trace lines are byte for byte the same recorded through the wave back end, played into
    nothing (the null back end), without any device, and muted by the launcher; a muted game
    records nothing."""
    runs = {
        "wave": s.recording("wave"),
        "null": {"ALSOFT_DRIVERS": "null"},
        "no device": {"ALSOFT_DRIVERS": "no-such-driver"},
        "muted": dict(s.recording("muted"), VELTRASK_MUTE="1"),
    }
    traces = {}
    for number, (name, env) in enumerate(runs.items()):
        game = s.fly_to_crash(s.folder(f"run-{number}"), env)
        quit_game(game)
        traces[name] = game.lines
    for name, lines in traces.items():
        expect(lines == traces["wave"], f"the trace {name} differs from the one with sound")
    expect(any(abs(v) > LOUD for v in read_wav(s.path("wave.wav"))), "nothing recorded")
    expect(all(v == 0 for v in read_wav(s.path("muted.wav"))), "the muted game was heard")


@scenario
def settings_cannot_hold(s):
    """A sound settings file that would hold the game (a FIFO no one writes) or fill its memory
    (/dev/zero) leaves it flying as without sound; without a sound card (ALSA's back end has no
    device here) the sound libraries print nothing, and the game says one line of its own only
    where a launcher asks for it (play's log)."""
    fifo = s.path("settings.fifo")
    os.mkfifo(fifo)
    runs = {
        "fifo": {"ALSOFT_CONF": fifo},
        "zero": {"ALSOFT_CONF": "/dev/zero"},
        "no card": {"ALSOFT_DRIVERS": "alsa"},
        "no card, noted": {"ALSOFT_DRIVERS": "alsa", "VELTRASK_SOUND_NOTE": "1"},
    }
    for number, (name, env) in enumerate(runs.items()):
        game = s.fly_to_crash(s.folder(f"settings-{number}"), env)
        quit_game(game)
        library = [line for line in game.stderr().splitlines()
                   if "ALSA" in line or "ALSOFT" in line or "AL lib" in line]
        expect(library == [], f"{name}: the sound libraries printed {library}")
        notes = [line for line in game.lines if line.startswith("[i] No sound")]
        expect(len(notes) == (1 if "noted" in name else 0), f"{name}: noted {notes}")


def main():
    return harness.run_game_scenario(__doc__, SCENARIOS, Session, "e2e_write_level")


if __name__ == "__main__":
    sys.exit(main())
