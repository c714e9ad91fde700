#!/usr/bin/env python3
"""Installs the build into a temporary prefix and uses it as a player would: the files where the
install rules put them, `veltrask3d-level play` from an unrelated folder with a home of its own,
the tables in the player's folder, the exit statuses, and updates of the install.

    test_install.py --cmake PATH --build BUILD_FOLDER SCENARIO

Each scenario runs in a fresh folder under ./work, removed when it passes and kept, with the
games' trace logs, when it fails.
"""

import glob
import os
import pwd
import shutil
import signal
import stat
import struct
import subprocess
import sys
import time
import tomllib

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import game_harness as harness  # noqa: E402
from game_harness import TIMEOUT, expect  # noqa: E402
from sound_recording import first_above, read_wav, recording_env  # noqa: E402

TOOL = "veltrask3d-level"
LEVELS = ()    # the shipped levels' names, easiest first, from --levels
TEXTURES = ()  # their textures' names, from --textures
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
TICK = r"^\[D\] lookat\.y = "           # one tick of the random tunnel
LEVEL_TICK = r"^\[D\] !!! gluLookAt"    # one tick of a level file
ANY_CRASH = r"^\[D\] Crashed"
HINT = ("Hold space to climb. U starts, P pauses, Q quits. Hold space while pressing U to start "
        "with a climb.")  # play's first line


class Session(harness.Session):
    """One scenario: its folder, a fresh install under it, a home and an unrelated working
    folder, the X server (started when first needed) and the runs of the tool, all ended when
    the scenario ends."""

    def __init__(self, cmake, build, work):
        super().__init__(work)
        self.prefix = os.path.join(work, "prefix")
        self.home = os.path.join(work, "home")
        self.elsewhere = os.path.join(work, "elsewhere")
        os.makedirs(self.home)
        os.makedirs(self.elsewhere)
        result = subprocess.run([cmake, "--install", build, "--prefix", self.prefix],
                                capture_output=True, text=True, timeout=TIMEOUT)
        expect(result.returncode == 0, f"cmake --install failed: {result.stdout}{result.stderr}")
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                 "XDG_CACHE_HOME")}
        self.env["HOME"] = self.home

    def tool(self):
        return os.path.join(self.prefix, "bin", TOOL)

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def player_levels(self, *parts):
        return os.path.join(self.home, ".local", "share", "veltrask3d", "levels", *parts)

    def game_logs(self):
        """The games' logs in the player's state folder, oldest first."""
        folder = os.path.join(self.home, ".local", "state", "veltrask3d")
        if not os.path.isdir(folder):
            return []
        return sorted(os.path.join(folder, name) for name in os.listdir(folder)
                      if name.startswith("game-") and name.endswith(".log"))

    def build_level(self, name, toml):
        """A level of the test's own, built by the installed tool into the working folder."""
        source = os.path.join(self.elsewhere, name + ".toml")
        with open(source, "w") as f:
            f.write(toml)
        result = self.run("build", source, "-o", os.path.join(self.elsewhere, name + ".lvl"))
        expect(result.returncode == 0, f"build {name}: {result.stderr}")
        return "./" + name + ".lvl"

    def run(self, *args, env=None):
        """The installed tool with no display, from the unrelated folder. `levels` checks every
        level at five speeds, which a sanitizer build does several times slower."""
        return subprocess.run([self.tool(), *args], cwd=self.elsewhere,
                              env=self.env if env is None else env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True,
                              timeout=TIMEOUT * (20 if args[0] == "levels" else 1))

    def play(self, *args, env=None):
        """`veltrask3d-level ARGS` on the X server, from the unrelated folder."""
        x = self.xserver()
        x.env = dict(self.env if env is None else env, DISPLAY=x.display)
        return self.start(self.tool(), args, cwd=self.elsewhere)

    def tables(self, folder):
        return sorted(os.path.relpath(os.path.join(d, name), folder)
                      for d, _, names in os.walk(folder) for name in names
                      if name.endswith(".hgh"))

def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def texture_mean(path):
    data = file_bytes(path)
    count = len(data) // 3
    return tuple(round(sum(data[i::3]) / count) for i in range(3))


def quit_game(game):
    game.focus()
    game.key("q")
    status = game.wait_exit()
    expect(status == 39, f"'q' ended the game with status {status}, not 39")


# --- scenarios --------------------------------------------------------------------------------

SCENARIOS = {}


def level_rows(listing):
    """`levels`' rows by level name, each a dict of its cells by the header's column names (the
    columns are as wide as the header says; the last line counts the levels won)."""
    lines = listing.splitlines()
    header = lines[0]
    names = ["LEVEL", "TITLE", "LENGTH", "WON AT SPEED", "FORGIVING", "BY SIGHT", "BEST OF",
             "PROGRESS"]
    starts = [header.index(name) for name in names] + [None]
    rows = {}
    for line in lines[1:-1]:
        cells = {name: line[starts[i]:starts[i + 1]].strip() for i, name in enumerate(names)}
        rows[cells["LEVEL"]] = cells
    return rows


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


@scenario
def layout(s):
    """The files land where the install rules put them, nothing else is installed, and the
    install still works once moved: the tool finds its data from its own place."""
    expected = {f"bin/{name}" for name in ("veltrask3d", TOOL)}
    expected |= {"libexec/veltrask3d/veltrask3d-replay"}
    expected |= {f"share/veltrask3d/levels/{name}.lvl" for name in LEVELS}
    expected |= {f"share/veltrask3d/levels/{name}.rgb" for name in TEXTURES}
    expected |= {f"share/icons/hicolor/{n}x{n}/apps/veltrask3d.png" for n in ICON_SIZES}
    expected |= {"share/veltrask3d/levels.tsv",
                 "share/applications/org.example.veltrask3d.desktop",
                 "share/metainfo/org.example.veltrask3d.metainfo.xml",
                 "share/man/man6/veltrask3d.6.gz", "share/man/man1/veltrask3d-level.1.gz",
                 "share/doc/veltrask3d/copyright", "share/doc/veltrask3d/changelog.gz"}
    found = {os.path.relpath(os.path.join(d, name), s.prefix)
             for d, _, names in os.walk(s.prefix) for name in names}
    expect(found == expected, f"missing {sorted(expected - found)}, unexpected "
           f"{sorted(found - expected)}")
    for name in ("veltrask3d", TOOL):
        expect(os.access(s.installed("bin", name), os.X_OK), f"bin/{name} is not executable")

    moved = os.path.join(s.work, "moved")
    os.rename(s.prefix, moved)
    s.prefix = moved
    result = s.run("--version")
    expect(result.returncode == 0 and result.stdout.startswith(f"{TOOL} ")
           and result.stdout.split()[1][0].isdigit(), f"--version printed {result.stdout!r}")
    result = s.run("levels", "--name", "una")
    expect(result.returncode == 0, f"levels failed ({result.returncode}): {result.stderr}")
    rows = level_rows(result.stdout)
    expect(list(rows) == list(LEVELS), f"levels listed {result.stdout!r}")
    titles = {"easy": "First Flight", "gates": "Gates", "quarry": "Quarry"}
    for name, row in rows.items():
        if name in titles:
            expect(row["TITLE"] == titles[name], f"{name}: the title is not {titles[name]}")
        expect(row["BEST OF"] == "-", f"{name}: a best score before any game: {row}")
        expect("2" in row["WON AT SPEED"].split(), f"{name} cannot be won at speed 2: {row}")


@scenario
def play_quarry(s):
    """From an unrelated folder, with a home of its own, `play quarry` starts the textured level:
    the window shows the crates' texture. After the crash the table is in the player's level
    folder, not in the install nor where the tool was started; 'q' gives status 39."""
    game = s.play("play", "quarry", "--name", "tess", "--trace")
    game.wait_for(r"^\[\*\] Level loaded\.$")
    crate = texture_mean(s.installed("share", "veltrask3d", "levels", "crate.rgb"))
    game.focus()
    game.keydown("space")  # climbing, the flight lives long enough to be seen
    game.key("u")
    shot = game.wait_for_screen(lambda shot: shot.share(crate, tolerance=30) > 0.01,
                                f"the crates' texture, near {crate}", abort_on=ANY_CRASH)
    game.keyup("space")
    game.wait_for(ANY_CRASH)
    game.wait_for(r"^\[D\] writehighscore finished")
    quit_game(game)
    expect(s.tables(s.home) == [".local/share/veltrask3d/levels/quarry.hgh"],
           f"tables in the home: {s.tables(s.home)}")
    expect(s.tables(s.prefix) == [] and s.tables(s.elsewhere) == [],
           f"tables in the install {s.tables(s.prefix)} or the working folder "
           f"{s.tables(s.elsewhere)}")
    table = file_bytes(s.player_levels("quarry.hgh"))
    expect(table[:20] == b"tess".ljust(20, b"\0"), "tess is not on top of quarry.hgh")
    for name in ("quarry.lvl", "crate.rgb", "ice.rgb", "stone.rgb"):
        expect(file_bytes(s.player_levels(name)) ==
               file_bytes(s.installed("share", "veltrask3d", "levels", name)),
               f"the player's {name} is not the installed one")
    result = s.run("levels", "--name", "tess")
    rows = level_rows(result.stdout)
    score = struct.unpack("<f", table[20:24])[0]
    expect(float(rows["quarry"]["BEST OF"]) == score and rows["gates"]["BEST OF"] == "-",
           f"levels shows tess's best as {rows['quarry']['BEST OF']}, not {score:g}")
    print(f"crate-coloured pixels: {shot.count(crate, tolerance=30)} of {shot.pixels}")


@scenario
def play_tunnel(s):
    """Without a level, `play` flies the tunnel in $XDG_DATA_HOME/veltrask3d, which keeps its
    table; the login name is the default name."""
    data = os.path.join(s.work, "data")
    env = dict(s.env, XDG_DATA_HOME=data)
    game = s.play("play", "--trace", env=env)
    game.focus()
    game.key("u")
    game.wait_for(TICK)
    game.wait_for(ANY_CRASH)
    game.wait_for(r"^\[D\] writehighscore finished")
    quit_game(game)
    expect(game.lines[:1] == [HINT], f"play's first line was not how to fly: {game.lines[:2]}")
    expect(not game.seen(LEVEL_TICK), "the flight was not the tunnel")
    expect(s.tables(data) == ["veltrask3d/random generated.hgh"], f"tables: {s.tables(data)}")
    expect(s.tables(s.home) == [], f"a table went to the home: {s.tables(s.home)}")
    login = pwd.getpwuid(os.getuid()).pw_name[:19].encode()
    table = file_bytes(os.path.join(data, "veltrask3d", "random generated.hgh"))
    expect(table[:20] == login.ljust(20, b"\0"), f"{login} is not on top of the tunnel's table")


@scenario
def play_mute(s):
    """`play` plays the game with sound, and `play --mute` without: the installed game, recorded
    by openal-soft's wave back end, is heard from its first tick, and a muted one records
    nothing. The menu entries play with sound."""
    for mute in (False, True):
        name = "muted" if mute else "heard"
        wav = s.path(name + ".wav")
        env = dict(s.env, XDG_DATA_HOME=s.path("data-" + name),
                   **recording_env(s.path(name + ".conf"), wav))
        game = s.play("play", "--trace", *(["--mute"] if mute else []), env=env)
        game.focus()
        game.key("u")
        game.wait_for(ANY_CRASH)
        if not mute:
            game.poll(lambda: first_above(read_wav(wav), 0.01) is not None, "the game's sound")
        quit_game(game)
        heard = first_above(read_wav(wav), 0) is not None
        expect(heard != mute, f"{name}: the recording {'holds' if heard else 'lacks'} sound")
    entry = file_bytes(s.installed("share/applications/org.example.veltrask3d.desktop")).decode()
    commands = [line for line in entry.splitlines() if line.startswith("Exec=")]
    expect(commands and not any("--mute" in line for line in commands),
           f"a menu entry plays muted: {commands}")


@scenario
def exit_statuses(s):
    """The game's status is the tool's: 1 when the game ends with an error (a table it cannot
    read); the tool's own 1 and 2 for a level it cannot prepare and a wrong command line."""
    os.makedirs(s.player_levels("easy.hgh"))  # a folder where the table should be
    game = s.play("play", "easy", "--name", "vic")
    game.focus()
    game.key("u")
    status = game.wait_exit()
    expect(status == 1, f"the game's error gave status {status}, not 1")
    logs = s.game_logs()
    expect(len(logs) == 1, f"logs of one game: {logs}")
    with open(logs[0]) as f:
        errors = [line[4:].rstrip("\n") for line in f if line.startswith("[E] ")]
    expect(len(errors) == 1, f"the game's log holds {len(errors)} [E] lines, not 1")
    expect(game.lines == [HINT, f"easy: error: {errors[0]} (the game's log: {logs[0]})"],
           f"play printed {game.lines}, not the game's error {errors[0]!r}")

    cases = [
        (["play", "nowhere"], 1, "no shipped level is called 'nowhere'"),
        (["check", "nowhere"], 1, "no shipped level is called 'nowhere'"),
        (["play", "missing.lvl"], 1, "missing.lvl"),
        (["play", "quarry", "--speed", "fast"], 2, "--speed needs a number"),
        (["play", "quarry", "gates"], 2, "not expected: gates"),
        (["play", "--bogus"], 2, "not expected: --bogus"),
        (["levels", "quarry"], 2, "not expected: quarry"),
    ]
    for args, status, message in cases:
        result = s.run(*args)
        expect(result.returncode == status, f"{args}: status {result.returncode}, not {status}")
        expect(message in result.stderr, f"{args}: said {result.stderr!r}")
    expect(s.tables(s.home) == [], f"refused plays wrote {s.tables(s.home)}")


@scenario
def updates(s):
    """A newer level in the install replaces the player's copy and leaves the table; an install
    no newer than the copy, or a copy the player changed since, stays as it is. Run without a
    display: the copies are made before the game fails to open its window."""
    def play(level):
        result = s.run("play", level, "--name", "wes")
        expect(result.returncode == 1, f"play {level} without a display gave status "
               f"{result.returncode}, not the game's 1")

    shipped = s.installed("share", "veltrask3d", "levels", "quarry.lvl")
    copy = s.player_levels("quarry.lvl")
    play("quarry")
    expect(file_bytes(copy) == file_bytes(shipped), "the first play did not copy quarry.lvl")
    table = b"wes".ljust(20, b"\0") + b"\0\0\x48\x43" + b"\0" * 216
    with open(s.player_levels("quarry.hgh"), "wb") as f:
        f.write(table)

    def install(content, stamp):
        """Replaces the installed quarry.lvl, dated `stamp` (nanoseconds)."""
        with open(shipped, "wb") as f:
            f.write(content)
        os.utime(shipped, ns=(stamp, stamp))

    easy = file_bytes(s.installed("share", "veltrask3d", "levels", "easy.lvl"))
    gates = file_bytes(s.installed("share", "veltrask3d", "levels", "gates.lvl"))
    before = file_bytes(copy)
    install(easy, os.stat(copy).st_mtime_ns)  # as old as the copy: not an update
    play("quarry")
    expect(file_bytes(copy) == before, "an install no newer than the copy replaced it")
    install(easy, time.time_ns() - 10**9)  # newer: an update
    play("quarry")
    expect(file_bytes(copy) == easy, "a newer install did not replace the player's copy")
    with open(copy, "ab") as f:  # the player's own change, newer than the install
        f.write(b"\x00")
    play("quarry")
    expect(file_bytes(copy) == easy + b"\x00", "the player's newer copy was replaced")
    install(gates, time.time_ns() + 60 * 10**9)  # an update again, after the player's change
    play("quarry")
    expect(file_bytes(copy) == gates, "a later install did not replace the player's change")
    expect(file_bytes(s.player_levels("quarry.hgh")) == table, "the table was touched")
    # A level file named like a table is refused rather than copied over the table.
    shutil.copy(s.installed("share", "veltrask3d", "levels", "easy.lvl"),
                os.path.join(s.elsewhere, "quarry.hgh"))
    result = s.run("play", "./quarry.hgh")
    expect(result.returncode == 1 and "ten-best table" in result.stderr,
           f"a level named quarry.hgh: status {result.returncode}, {result.stderr!r}")
    expect(file_bytes(s.player_levels("quarry.hgh")) == table, "the table was replaced")
    expect(sorted(os.listdir(s.player_levels())) ==
           ["crate.rgb", "ice.rgb", "quarry.hgh", "quarry.lvl", "stone.rgb"],
           f"the player's folder holds {sorted(os.listdir(s.player_levels()))}")


@scenario
def quiet_play(s):
    """`play` keeps the terminal quiet: the game's trace lines go to a log in the player's state
    folder, of which the last 10 are kept, and once the game is over one line tells how it ended,
    the distance, the score and the place in the level's ten-best table, which is where the
    game put the score. The levels are the test's own: a short course won without a key, and one
    whose wall stops every flight."""
    state = os.path.join(s.home, ".local", "state", "veltrask3d")
    os.makedirs(state)
    old = [os.path.join(state, f"game-20000101-0000{n:02}-1.log") for n in range(12)]
    for path in old + [os.path.join(state, "notes.txt")]:
        with open(path, "w") as f:
            f.write("[D] an old game\n")
    # Tall enough below for 31 ticks of falling (99 units).
    course = ('[course]\nx = [-20, 20]\nheight = [-200, 30]\ndistance = [0, 60]\n'
              'color = "#203040"\n')
    short = s.build_level("short", course)
    wall = s.build_level("wall", course + '[[box]]\nx = [-20, 20]\nheight = [-200, 30]\n'
                         'distance = [20, 40]\ncolor = "#c03020"\n')

    def downloaded_table(level):
        """The table of a level from elsewhere, in its folder other/STEM-HASH, if there is one."""
        stem = os.path.basename(level)[:-4]
        found = glob.glob(s.player_levels("other", glob.escape(stem) + "-*", stem + ".hgh"))
        expect(len(found) <= 1, f"{level} has more than one table: {found}")
        return found[0] if found else None

    def game(level, name, ended):
        """One game of `name` on `level`, quit at its end; returns what play printed. Its end
        shows as the table's change, the only trace of it outside the log."""
        before = downloaded_table(level)
        before = file_bytes(before) if before else None
        run = s.play("play", level, "--name", name)
        if ended:
            run.focus()
            run.key("u")

            def changed():
                table = downloaded_table(level)
                return True if table and file_bytes(table) != before else None
            run.poll(changed, "the score in the table")
        quit_game(run)
        expect(run.lines[:1] == [HINT], f"play's first line was not how to fly: {run.lines}")
        return run.lines[1:]

    # The win: 31 ticks of 2 units pass the far end at 60.
    lines = game(short, "ann", True)
    # Alone above the new table's fillers, the score's place says nothing: it is the first.
    expect(lines == ["short: won at distance 62, score 124, your first score here",
                     "short: won, 1 try"],
           f"after the win play printed {lines}")
    table = file_bytes(downloaded_table(short))
    expect(table[:24] == b"ann".ljust(20, b"\0") + struct.pack("<f", 124),
           "ann's 124 is not on top of short.hgh")
    logs = s.game_logs()
    with open(logs[-1]) as f:
        log = f.read().splitlines()
    expect("[*] Level loaded." in log and "[D] 'Crashed' (you won)" in log,
           f"the newest log {logs[-1]} is not the game's trace: {log[:5]}")
    expect("[D] camera.z = 62.000000, level->max_z = 60.000000." in log,
           "the game's own trace does not put the win at distance 62")
    expect(sum(line.startswith("[D] !!! gluLookAt") for line in log) == 31,
           "the log does not hold the 31 ticks")

    # Crashes into the wall at 22 on tick 11: ann first, bob behind her equal score.
    lines = game(wall, "ann", True) + game(wall, "bob", True)
    expect(lines == ["wall: crashed at distance 22, score 44, your first score here",
                     "wall: furthest 22 of 60, 1 try",
                     "wall: crashed at distance 22, score 44, your first score here",
                     "wall: furthest 22 of 60, 2 tries"],
           f"after the crashes play printed {lines}")
    lines = game(wall, "cy", False)
    expect(lines == ["wall: quit before the flight began"], f"after a quit play printed {lines}")

    # ^C in the terminal interrupts play and the game alike: play outlives it and tells.
    run = s.play("play", wall, "--name", "dee")
    run.find_window()
    with open(f"/proc/{run.proc.pid}/task/{run.proc.pid}/children") as f:
        children = [int(pid) for pid in f.read().split()]
    expect(len(children) == 1, f"play runs {children}, not the game alone")
    os.kill(run.proc.pid, signal.SIGINT)
    os.kill(children[0], signal.SIGINT)
    status = run.wait_exit()
    logs = s.game_logs()
    expect(status == 128 + signal.SIGINT, f"an interrupted game gave status {status}")
    expect(run.lines == [HINT, "wall: the game was ended by signal 2 (Interrupt) at distance 0, "
                         f"score 0 (the game's log: {logs[-1]})"],
           f"after ^C play printed {run.lines}")

    logs = s.game_logs()
    expect(len(logs) == 10, f"{len(logs)} logs kept, not 10")
    expect(logs[:5] == old[-5:], "the oldest logs were not the ones removed")
    expect(os.path.exists(os.path.join(state, "notes.txt")), "a file not a log was removed")
    expect(s.tables(s.elsewhere) == [], f"tables in the working folder {s.tables(s.elsewhere)}")

    # Without a sound card (ALSA's back end has no device here) the terminal stays quiet: the
    # sound libraries print nothing, and the game's one line of it goes to the log.
    run = s.play("play", wall, "--name", "eve", env=dict(s.env, ALSOFT_DRIVERS="alsa"))
    run.find_window()
    quit_game(run)
    library = [line for line in run.stderr().splitlines()
               if "ALSA" in line or "ALSOFT" in line or "AL lib" in line]
    expect(library == [], f"play without a sound card printed {library}")
    with open(s.game_logs()[-1]) as f:
        noted = [line for line in f.read().splitlines() if line.startswith("[i] No sound")]
    expect(noted == ["[i] No sound: no sound device opens; the game plays without sound."],
           f"the log says of the sound {noted}")


def replay_files(s):
    """The replays in the player's state folder: name -> path."""
    folder = os.path.join(s.home, ".local", "state", "veltrask3d")
    return {name: os.path.join(folder, name) for name in sorted(os.listdir(folder))
            if name.endswith(".replay")}


def log_lines(path):
    with open(path) as f:
        return f.read().splitlines()


@scenario
def replays(s):
    """Every game `play` starts keeps its replay beside its log, and the level's best while its
    entry stands; `replays` lists them, newest first. `replay --trace` flies one in the window
    to the game's trace lines, byte for byte those of its log, in the tunnel (whose bars and
    floor come from the seeds) and on a level where space was held; `replay --verify` flies it
    without a window to play's own line. Damaged, cut off, oversized replays and one whose level
    changed are refused with status 1, writing nothing."""
    course = ('[course]\nx = [-20, 20]\nheight = [-200, 60]\ndistance = [0, 80]\n'
              'color = "#203040"\n')
    ledge = s.build_level("ledge", course)

    # A level flown with space held for a while: the replay holds that input.
    run = s.play("play", ledge, "--name", "ria")
    run.focus()
    run.key("u")
    run.keydown("space")
    # The log has no name until the game is over: its ticks are read through the game's own
    # standard output.
    with open(f"/proc/{run.proc.pid}/task/{run.proc.pid}/children") as f:
        game_pid = int(f.read().split()[0])

    def held_ticks():
        with open(f"/proc/{game_pid}/fd/1") as log:
            return True if log.read().count("[D] !!! gluLookAt") >= 6 else None
    run.poll(held_ticks, "ticks with space held")
    run.keyup("space")
    state = os.path.join(s.home, ".local", "state", "veltrask3d")

    def table_written():
        found = glob.glob(s.player_levels("other", "ledge-*", "ledge.hgh"))
        return True if found else None
    run.poll(table_written, "the win's score in the table")
    quit_game(run)
    expect(len(run.lines) == 3 and run.lines[0] == HINT and
           run.lines[1].startswith("ledge: won at distance ") and
           run.lines[2] == "ledge: won, 1 try", f"play printed {run.lines}")
    # A replay tells the place the flight took, without the moment's "first score".
    level_line = run.lines[1].replace("your first score here", "1st in the ten best")
    level_log = s.game_logs()[-1]
    files = replay_files(s)
    expect(len(files) == 2 and any(n.startswith("best-ledge-") for n in files),
           f"replays kept: {list(files)}")
    level_replay = files[os.path.basename(level_log)[:-4] + ".replay"]
    expect(os.path.getsize(level_replay) < 200, f"{level_replay} is not small")

    # The tunnel, flown to its crash without a key.
    run = s.play("play", "--name", "ria")
    run.focus()
    run.key("u")
    tunnel_table = os.path.join(s.home, ".local", "share", "veltrask3d", "random generated.hgh")
    run.poll(lambda: True if os.path.exists(tunnel_table) else None, "the tunnel's table")
    quit_game(run)
    tunnel_log = s.game_logs()[-1]
    tunnel_replay = replay_files(s)[os.path.basename(tunnel_log)[:-4] + ".replay"]

    listed = s.run("replays")
    rows = listed.stdout.splitlines()
    expect(listed.returncode == 0 and len(rows) == 5, f"replays: {listed.stdout!r}")
    expect(rows[1].split()[:3] == ["the", "tunnel", "crashed"] and rows[1].endswith(tunnel_replay),
           f"the newest is not the tunnel's: {rows[1]!r}")
    expect(rows[2].split()[:3] == ["the", "tunnel", "crashed"] and "best-tunnel" in rows[2],
           f"the tunnel's best is not second: {rows}")
    expect([row.split()[:2] for row in rows[3:]] == [["ledge", "won"]] * 2,
           f"the ledge's flights are not listed last: {rows}")

    for replay, log in ((tunnel_replay, tunnel_log), (level_replay, level_log)):
        run = s.play("replay", replay, "--trace")
        run.find_window()
        # Keys other than P and Q do nothing, and P twice stops and starts the flight again:
        # any key the game took as the player's would add a tick, or a climb, to the lines.
        run.focus()
        run.key("space", "u", "x", "p", "p")
        recorded = log_lines(log)
        run.poll(lambda: True if len(run.lines) >= len(recorded) else None, "the flight's lines")
        tables = s.tables(s.home)
        before = {path: file_bytes(os.path.join(s.home, path)) for path in tables}
        quit_game(run)
        expect(run.lines == recorded, f"{replay} flew to other lines than {log}: "
               f"{[(a, b) for a, b in zip(run.lines, recorded) if a != b][:3]}")
        expect({p: file_bytes(os.path.join(s.home, p)) for p in s.tables(s.home)} == before,
               "a replay changed a table")
    # In the window without --trace: play's own line once the flight is over and Q pressed.
    run = s.play("replay", level_replay)
    run.find_window()
    with open(f"/proc/{run.proc.pid}/task/{run.proc.pid}/children") as f:
        game_pid = int(f.read().split()[0])
    recorded = log_lines(level_log)

    def flown():
        with open(f"/proc/{game_pid}/fd/1") as log:
            return True if log.read().splitlines() == recorded else None
    run.poll(flown, "the replay's flight in the game's log")
    quit_game(run)
    expect(run.lines == [level_line], f"replay printed {run.lines}, not play's {level_line!r}")
    verified = s.run("replay", level_replay, "--verify")
    expect(verified.returncode == 0 and verified.stdout.splitlines() == [level_line],
           f"replay --verify: {verified.returncode} {verified.stdout!r} {verified.stderr!r}")

    kept = sorted(os.listdir(state))
    good = file_bytes(level_replay)
    piped = subprocess.run([s.tool(), "replay", "-", "--verify"], input=good, cwd=s.elsewhere,
                           env=s.env, capture_output=True, timeout=TIMEOUT)
    expect(piped.returncode == 0 and piped.stdout.decode().splitlines() == [level_line],
           f"replay - --verify: {piped.returncode} {piped.stdout!r} {piped.stderr!r}")
    bad = os.path.join(s.elsewhere, "bad.replay")
    for damage, words in ((good[:-1], "cut off"), (good[:8] + b"\3" + good[9:], "version 3"),
                          (good + b"\0", "bytes after its end"),
                          (b"VLT3DRPL" + b"\0" * (4 << 20), "larger than a replay can be")):
        with open(bad, "wb") as f:
            f.write(damage)
        for extra in ((), ("--verify",)):
            result = s.run("replay", bad, *extra)
            expect(result.returncode == 1 and words in result.stderr and result.stdout == "",
                   f"replay of a damaged file: {result.returncode} {result.stderr!r}")
    copy = glob.glob(s.player_levels("other", "ledge-*", "ledge.lvl"))[0]
    with open(copy, "ab") as f:
        f.write(b"\0")
    result = s.run("replay", level_replay, "--verify")
    expect(result.returncode == 1 and "no level ledge.lvl with the bytes" in result.stderr,
           f"replay of a changed level: {result.returncode} {result.stderr!r}")
    expect(sorted(os.listdir(state)) == kept, "a refused replay wrote into the state folder")


@scenario
def watch(s):
    """`watch` flies check's safest plan of every shipped level to its win without a window,
    and of the first in the window, where the game says it won."""
    for level in LEVELS:
        result = s.run("watch", level, "--verify")
        expect(result.returncode == 0 and result.stdout.startswith(f"{level}: won at distance"),
               f"watch {level}: {result.returncode} {result.stdout!r} {result.stderr!r}")
    run = s.play("watch", LEVELS[0], "--trace")
    run.wait_for(r"^\[D\] 'Crashed' \(you won\)", timeout=TIMEOUT * 2)
    quit_game(run)
    expect(not run.seen(ANY_CRASH + r" on"), "the plan crashed on its way")


@scenario
def level_names(s):
    """Every command that takes a level takes a shipped level's name as `play` does, and reads
    the installed level by it; `scores` takes one for the player's own table of that level.
    A name that is no shipped level may still be a file in the working folder."""
    def same(args, named):
        by_name = s.run(*args)
        by_path = s.run(*[s.installed("share", "veltrask3d", "levels", f"{named}.lvl")
                          if a == named else a for a in args])
        expect(by_name.returncode == by_path.returncode == 0,
               f"{args}: status {by_name.returncode}: {by_name.stderr}")
        return by_name, by_path

    by_name, by_path = same(["check", "easy", "--speed", "2"], "easy")
    expect(by_name.stdout == by_path.stdout, f"check easy said {by_name.stdout!r}")
    by_name, by_path = same(["dump", "gates"], "gates")
    expect(by_name.stdout == by_path.stdout and "[[box]]" in by_name.stdout, "dump gates")
    picture = os.path.join(s.elsewhere, "quarry.png")
    same(["render", "quarry", "-o", picture], "quarry")
    expect(file_bytes(picture)[:8] == b"\x89PNG\r\n\x1a\n", "render quarry wrote no PNG")

    os.makedirs(s.player_levels())
    with open(s.player_levels("easy.hgh"), "wb") as f:
        f.write(harness.table_bytes([b"una"] * 10, [float(100 - n) for n in range(10)]))
    result = s.run("scores", "easy")
    expect(result.returncode == 0 and "una" in result.stdout and "100" in result.stdout,
           f"scores easy: {result.returncode} {result.stdout!r} {result.stderr!r}")

    # The player's other tables by name: the tunnel's, a practice copy's, a downloaded level's
    # in its folder other/STEM-HASH (not a folder of another form).
    tables = {"tunnel": os.path.join(s.player_levels(), "..", "random generated.hgh"),
              "easy-from-300": s.player_levels("easy-from-300.hgh"),
              "zigzag": s.player_levels("other", "zigzag-0123456789abcdef", "zigzag.hgh"),
              "zigzag-from-40": s.player_levels("other", "zigzag-0123456789abcdef",
                                                "zigzag-from-40.hgh"),
              "loop": s.player_levels("other", "loop-0123456789abcdef", "loop.hgh")}
    os.makedirs(s.player_levels("other", "zigzag-0123456789abcdef"))
    os.makedirs(s.player_levels("other", "loop-0123456789abcdef"))
    os.makedirs(s.player_levels("other", "odd-123"))
    with open(s.player_levels("other", "odd-123", "odd.hgh"), "wb") as f:
        f.write(harness.table_bytes([b"x"] * 10, [1.0] * 10))
    for n, (word, path) in enumerate(tables.items()):
        with open(path, "wb") as f:
            f.write(harness.table_bytes([f"p{n}".encode()] * 10, [float(500 + n)] * 10))
    for n, word in enumerate(tables):
        result = s.run("scores", word)
        expect(result.returncode == 0 and f"p{n} " in result.stdout and f"{500 + n}" in
               result.stdout, f"scores {word}: {result.returncode} {result.stdout!r} "
               f"{result.stderr!r}")
    result = s.run("scores", "odd")
    expect(result.returncode == 1 and "odd: cannot open" in result.stderr,
           f"scores odd read a folder that play never makes: {result.stdout!r}")
    # One name, two levels from elsewhere: both named, neither chosen.
    os.makedirs(s.player_levels("other", "zigzag-fedcba9876543210"))
    second = s.player_levels("other", "zigzag-fedcba9876543210", "zigzag.hgh")
    shutil.copy(tables["zigzag"], second)
    result = s.run("scores", "zigzag")
    expect(result.returncode == 1 and tables["zigzag"] in result.stderr and second in
           result.stderr and result.stdout == "", f"scores of an ambiguous name: "
           f"{result.returncode} {result.stderr!r}")

    # A word that names no shipped level is a file where the tool runs; a shipped name wins.
    shutil.copy(s.installed("share", "veltrask3d", "levels", "gates.lvl"),
                os.path.join(s.elsewhere, "mine"))
    shutil.copy(s.installed("share", "veltrask3d", "levels", "gates.lvl"),
                os.path.join(s.elsewhere, "easy"))
    result = s.run("dump", "mine")
    expect(result.returncode == 0 and "mine" in result.stdout, f"dump mine: {result.stderr}")
    result = s.run("dump", "easy")
    expect(result.returncode == 0 and "levels/easy.lvl" in result.stdout,
           f"dump easy read the file in the working folder: {result.stdout[:80]!r}")


def dumped(s, level):
    """A level file as the installed tool dumps it: its course's and boxes' bounds."""
    result = s.run("dump", level)
    expect(result.returncode == 0, f"dump {level}: {result.stderr}")
    data = tomllib.loads(result.stdout)

    def bounds(box):  # a box of ranges, or one of other corners with its bounds apart
        return box["bounds"] if "bounds" in box else box["x"] + box["height"] + box["distance"]
    return bounds(data["course"]), [bounds(box) for box in data.get("box", [])]


@scenario
def practice(s):
    """`play LEVEL --from D` flies a copy of the level cut at distance D: the boxes wholly behind
    D left out, the rest moved back by D and by the height the flight starts at, the speed the
    level has there; the copy keeps a table of its own beside the level's copy, which `scores`
    names, and play's last line counts the level's own distance."""
    course = ('[course]\nx = [-20, 20]\nheight = [-200, 30]\ndistance = [0, 100]\n'
              'color = "#203040"\n')
    wall = s.build_level("wall", course + '[[box]]\nx = [-20, 20]\nheight = [-200, 30]\n'
                         'distance = [20, 40]\ncolor = "#c03020"\n[[box]]\nx = [-20, 20]\n'
                         'height = [-200, -150]\ndistance = [60, 90]\ncolor = "#30c020"\n')
    # The wall stops every flight from the start; from 50 on, a fall with no key wins: 26 ticks
    # of 2 units pass the copy's end at 50, which is the level's 102.
    run = s.play("play", wall, "--name", "ann", "--from", "50")
    run.focus()
    run.key("u")
    copies = glob.glob(s.player_levels("other", "wall-*"))
    expect(len(copies) == 1, f"the level's folders: {copies}")
    table = os.path.join(copies[0], "wall-from-50.hgh")
    run.poll(lambda: os.path.exists(table) or None, "the practice's table")
    quit_game(run)
    expect(run.lines[0] == HINT and run.lines[1].startswith("wall-from-50: wall from distance "
                                                            "50, in the middle of the widest "
                                                            "gap there, -85, at speed 2;")
           and run.lines[2:] == ["wall-from-50: won at distance 102, score 104, your first "
                                 "score here"], f"play --from printed {run.lines}")
    expect(sorted(os.listdir(copies[0])) == ["wall-from-50.hgh", "wall-from-50.lvl", "wall.lvl"],
           f"the level's folder holds {sorted(os.listdir(copies[0]))}")
    result = s.run("scores", "wall-from-50")
    expect(result.returncode == 0 and "ann" in result.stdout and "104" in result.stdout,
           f"scores wall-from-50: {result.stdout!r} {result.stderr!r}")
    # Flown again, its line counts the level's own distance as play's did; a replay tells the
    # place the flight took, without the moment's "first score".
    state = os.path.join(s.home, ".local", "state", "veltrask3d")
    kept = glob.glob(os.path.join(state, "game-*.replay"))
    verified = s.run("replay", kept[0], "--verify")
    told = [line.replace("your first score here", "1st in the ten best") for line in run.lines[2:]]
    expect(len(kept) == 1 and verified.stdout.splitlines() == told,
           f"replay --verify printed {verified.stdout!r}, not play's {told}")
    bounds, boxes = dumped(s, os.path.join(copies[0], "wall-from-50.lvl"))
    rise = -200 - bounds[2]  # how far the copy's heights sit below the level's
    expect(bounds == [-20, 20, -200 - rise, 30 - rise, -50, 50] and
           boxes == [[-20, 20, -200 - rise, -150 - rise, 10, 40]],
           f"the copy from 50 holds the course {bounds} and boxes {boxes}")
    expect(bounds[2] < 0 < bounds[3] and not boxes[0][2] < 0 < boxes[0][3],
           "the copy does not start in the open")

    # A shipped level, cut where check's plan flies: made before the game fails without a
    # display. Every box that reaches past D is kept, moved by the same amounts as the course.
    level = LEVELS[1]
    whole_bounds, whole_boxes = dumped(s, level)
    cut = whole_bounds[5] / 2
    result = s.run("play", level, "--from", f"{cut:g}")
    expect(result.returncode == 1 and result.stdout.splitlines()[:2] ==
           [HINT, f"{level}-from-{cut:g}: {level} from distance {cut:g}, at the height of "
            f"check's plan, " + result.stdout.splitlines()[1].split("plan, ")[-1]],
           f"play {level} --from {cut:g}: {result.returncode} {result.stdout!r}")
    bounds, boxes = dumped(s, s.player_levels(f"{level}-from-{cut:g}.lvl"))
    rise = whole_bounds[2] - bounds[2]

    def moved(b, a):
        """Whether `b` is box `a` moved, to the float rounding of the move."""
        return all(abs(x - y) < 1e-3 for x, y in
                   zip(b, [a[0], a[1], a[2] - rise, a[3] - rise, a[4] - cut, a[5] - cut]))
    expect(moved(bounds, whole_bounds), f"the course {bounds} is not {whole_bounds} moved")
    kept = [b for b in whole_boxes if b[5] > cut]
    expect(0 < len(kept) < len(whole_boxes) and len(boxes) == len(kept) and
           all(moved(b, a) for b, a in zip(boxes, kept)),
           f"the copy's boxes are not the level's from {cut:g} on, moved")
    expect(not any(b[4] < 0 < b[5] and b[2] < 0 < b[3] for b in boxes),
           "the copy starts inside a box")
    # From 100 and from 100.5: two copies, whose names keep the whole distance and are their
    # tables' names whole (a table's name ends at the first dot).
    for cut, name in (("100", f"{level}-from-100"), ("100.5", f"{level}-from-100_5")):
        result = s.run("play", level, "--from", cut)
        expect(result.stdout.splitlines()[1:2] and
               result.stdout.splitlines()[1].startswith(f"{name}: {level} from distance {cut},")
               and os.path.exists(s.player_levels(name + ".lvl")),
               f"play {level} --from {cut}: {result.stdout!r}")
    for args, message in ((["play", "--from", "10"], "--from needs a level"),
                          (["play", level, "--from", f"{whole_bounds[5]:g}"], "practice starts "
                           "between them"),
                          (["play", level, "--from", "-5"], "--from needs a positive distance")):
        result = s.run(*args)
        expect(result.returncode in (1, 2) and message in result.stderr,
               f"{args}: {result.returncode} {result.stderr!r}")


def fnv_text(data):
    """The tool's content hash (64-bit FNV-1a) of `data`, as 16 hex digits."""
    value = 0xcbf29ce484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001b3) % 2**64
    return f"{value:016x}"


@scenario
def levels_cache(s):
    """`levels` keeps what check finds of each level in $XDG_CACHE_HOME/veltrask3d, keyed by the
    level file's content and the tool's build: a second call reads it and writes nothing; an
    entry is worked out again when its level changes, when the entry is damaged, and for another
    build of the tool. Three levels keep the checks short."""
    kept = LEVELS[:3]
    with open(s.installed("share", "veltrask3d", "levels.tsv")) as f:
        rows = [line for line in f if line.split("\t")[0] in kept]
    with open(s.installed("share", "veltrask3d", "levels.tsv"), "w") as f:
        f.writelines(rows)
    cache = os.path.join(s.work, "cache")
    env = dict(s.env, XDG_CACHE_HOME=cache)
    findings = os.path.join(cache, "veltrask3d", "levels-findings")

    def listed(tool=None):
        if tool is None:
            result = s.run("levels", "--name", "una", env=env)
        else:
            result = subprocess.run([tool, "levels", "--name", "una"], cwd=s.elsewhere, env=env,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                    timeout=TIMEOUT * 20)
        expect(result.returncode == 0 and result.stderr == "",
               f"levels: status {result.returncode}, {result.stderr!r}")
        rows = result.stdout.splitlines()
        expect(rows[-1] == f"0 of {len(kept)} won", f"levels ended with {rows[-1]!r}")
        return level_rows(result.stdout)

    def entries():
        with open(findings) as f:
            lines = f.read().splitlines()
        return lines[:2], {line.split("\t")[1]: line for line in lines[2:]}

    def keyed(line):
        """The check the player's key gives `line` in this cache file."""
        with open(findings + ".key") as f:
            key = f.read().encode()
        parts = (key, str(os.geteuid()).encode(), findings.encode(), line.encode(), key)
        return fnv_text(b"".join(part + b"\0" for part in parts))

    def plant(name, cells, check=keyed):
        """A well-formed entry of `name` with `cells`, in place of its own."""
        head, lines = entries()
        fields = lines[name].split("\t")
        line = "\t".join([fields[0], name, *cells])
        lines[name] = line + "\t" + check(line)
        with open(findings, "w") as f:
            f.write("\n".join(head + list(lines.values())) + "\n")

    first = listed()
    expect(list(first) == list(kept), f"levels listed {list(first)}")
    head, lines = entries()
    expect(sorted(lines) == sorted(kept), f"the cache holds {sorted(lines)}")
    for name in kept:
        level = file_bytes(s.installed("share", "veltrask3d", "levels", name + ".lvl"))
        expect(lines[name].startswith(fnv_text(level) + "\t"),
               f"{name}'s entry is not keyed by its content: {lines[name]!r}")
    before = os.stat(findings)
    expect(listed() == first, "a second call listed other findings")
    after = os.stat(findings)
    expect((after.st_ino, after.st_mtime_ns) == (before.st_ino, before.st_mtime_ns),
           "a second call wrote the cache again")

    key_mode = stat.S_IMODE(os.stat(findings + ".key").st_mode)
    expect(key_mode == 0o600, f"the cache's key has mode {key_mode:o}")
    # Findings planted with the public hash alone, as anyone could, are not shown.
    easy, other, changed = kept
    plant(easy, ["5", "\x1b]0;owned\x07", "1%"], check=lambda line: fnv_text(line.encode()))
    expect(listed() == first, "an entry without the player's key was shown")
    # Planted findings the key vouches for are shown: the cache is read, not the levels checked
    # again.
    plant(easy, ["5", "99.5", "1/2/3%"])
    plant(changed, ["4", "77.5", "4/5/6%"])
    shown = listed()
    for name, cells in ((easy, ["5", "99.5", "1/2/3%"]), (changed, ["4", "77.5", "4/5/6%"])):
        shown_cells = [shown[name][column] for column in ("WON AT SPEED", "FORGIVING", "BY SIGHT")]
        expect(shown_cells == cells, f"{name}: the cache was not used: {shown[name]!r}")
    # A changed level is checked again; the others are still read.
    with open(s.installed("share", "veltrask3d", "levels", changed + ".lvl"), "ab") as f:
        f.write(b"\0")  # a record with neither bit: the same flights
    shown = listed()
    expect(shown[changed] == first[changed], f"{changed} changed and was not checked again: "
           f"{shown[changed]!r}")
    expect(shown[easy]["FORGIVING"] == "99.5", f"{easy} was checked again")
    # A damaged entry is not trusted: worked out again and written anew.
    _, planted = entries()
    with open(findings) as f:
        text = f.read()
    with open(findings, "w") as f:
        f.write(text.replace(planted[easy], planted[easy].replace("99.5", "99.4")))
    shown = listed()
    expect(shown[easy] == first[easy], f"a damaged entry was shown: {shown[easy]!r}")
    _, lines_now = entries()
    expect(lines_now[easy] == lines[easy], f"the damaged entry was not written anew: "
           f"{lines_now[easy]!r}")
    # Another build of the tool never reads this one's findings.
    plant(other, ["1", "55.5", "7/8/9%"])
    rebuilt = s.installed("bin", TOOL + "-rebuilt")
    shutil.copy2(s.tool(), rebuilt)
    with open(rebuilt, "ab") as f:
        f.write(b"\0")
    expect(listed(rebuilt) == first, "another build of the tool read this one's findings")
    head_now, _ = entries()
    expect(head_now[0] == head[0] and head_now[1] != head[1],
           f"the cache does not name the other build: {head_now}")
    # A FIFO in the cache's place is never read (nothing waits on it) and is replaced.
    os.remove(findings)
    os.mkfifo(findings)
    expect(listed() == first, "levels with a FIFO for its cache listed other findings")
    expect(stat.S_ISREG(os.lstat(findings).st_mode), "the FIFO was not replaced by the cache")


# --- running one scenario ---------------------------------------------------------------------


def add_arguments(parser):
    parser.add_argument("--cmake", required=True, help="the cmake program")
    parser.add_argument("--build", required=True, help="the build folder to install")
    parser.add_argument("--levels", required=True, help="the shipped levels, separated by ';'")
    parser.add_argument("--textures", required=True, help="their textures, separated by ';'")


def open_session(args, work):
    global LEVELS, TEXTURES  # noqa: PLW0603 - set once, from the build's own lists
    LEVELS = tuple(args.levels.split(";"))
    TEXTURES = tuple(args.textures.split(";"))
    return Session(args.cmake, args.build, work)


def main():
    return harness.run_scenario(__doc__, SCENARIOS, open_session, add_arguments)


if __name__ == "__main__":
    sys.exit(main())
