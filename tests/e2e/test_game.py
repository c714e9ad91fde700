#!/usr/bin/env python3
"""Plays Veltrask3D in a virtual X server as a player would, and checks what it shows on the
screen, prints and writes.

    test_game.py --game PATH --level-writer PATH SCENARIO

Each scenario runs in a fresh folder under ./work, which is removed when it passes and kept, with
the games' trace logs, when it fails.
"""

import os
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

import game_harness as harness  # noqa: E402
from game_harness import (BLACK, BLUE, GREEN, MAGENTA, TIMEOUT, YELLOW,  # noqa: E402
                          expect)

WEB_ADDRESS = "https://veltrask3d.example.org"
USAGE = ("[E] Bad number of arguments. Syntax : veltrask3d speed name [level_file_name].\n"
         " If level_file_name is not given, veltrask3d will generate a random level.\n\n"
         f"[i] {WEB_ADDRESS}\n\n")
TICK = r"^\[D\] lookat\.y = "                # one tick of the random tunnel
LEVEL_TICK = r"^\[D\] !!! gluLookAt"         # one tick of a level file
ANY_CRASH = r"^\[D\] Crashed"
TABLE_SIZE = 240
FILLER = "Dravenkol"


class Session(harness.Session):
    """One scenario's folder, X server and games, with the game and level writer it runs."""

    def __init__(self, game_binary, level_writer, work):
        super().__init__(work)
        self.game_binary = game_binary
        self.level_writer = level_writer

    def play(self, *args):
        """Starts the game with its command-line arguments, in the scenario's folder."""
        return self.start(self.game_binary, args)

    def run_without_display(self, *args):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        return subprocess.run([self.game_binary, *args], cwd=self.work, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=TIMEOUT)

    def write_level(self, kind, path):
        subprocess.run([self.level_writer, kind, os.path.join(self.work, path)], check=True)

    def tables(self):
        """Every high-score file in the scenario's folder, relative to it."""
        return sorted(os.path.relpath(os.path.join(folder, name), self.work)
                      for folder, _, names in os.walk(self.work)
                      for name in names if name.endswith(".hgh"))


# --- what the game shows and writes -----------------------------------------------------------


def text_screen(shot):
    """Only text on black: the pause or end screen, not the flight."""
    return shot.share(BLACK) > 0.95 and shot.count(YELLOW) >= 300


def quit_game(game):
    game.focus()
    game.key("q")
    status = game.wait_exit()
    expect(status == 39, f"'q' ended the game with status {status}, not 39")


def read_table(path):
    """The ten (name, score) records of a high-score file."""
    with open(path, "rb") as f:
        data = f.read()
    expect(len(data) == TABLE_SIZE, f"{path} has {len(data)} bytes, not {TABLE_SIZE}")
    return [(data[i:i + 20], struct.unpack("<f", data[i + 20:i + 24])[0])
            for i in range(0, TABLE_SIZE, 24)]


def record(name, score):
    """A table record as the file holds it: the name NUL-filled to 20 bytes."""
    return (name.encode().ljust(20, b"\0"), float(score))


def fillers(count):
    return [record(FILLER, 0.0)] * count


def show(table):
    """A table as text: names without their NUL fill (marked when the fill is not all NUL)."""
    def name(raw):
        text = raw.split(b"\0", 1)[0].decode(errors="replace")
        return text if raw == raw.split(b"\0", 1)[0].ljust(20, b"\0") else text + "(+junk)"
    return ", ".join(f"{name(raw)} {score:g}" for raw, score in table)


def expect_table(path, expected):
    table = read_table(path)
    expect(table == expected, f"{os.path.basename(path)} holds [{show(table)}], not "
           f"[{show(expected)}]")


def entry_of(path, name):
    """The score of `name`'s one entry in the table at `path`, and its rank (0 first)."""
    table = read_table(path)
    ranks = [rank for rank, (raw, _) in enumerate(table) if raw == record(name, 0)[0]]
    expect(len(ranks) == 1, f"{name} has {len(ranks)} entries in [{show(table)}]")
    return table[ranks[0]][1], ranks[0]


# --- scenarios --------------------------------------------------------------------------------

SCENARIOS = {}


def scenario(function):
    SCENARIOS[function.__name__] = function
    return function


@scenario
def usage_errors(s):
    """A wrong command line is refused before the display is touched: with no display at all the
    game prints its message, ends with status 1 and says nothing on standard error (where the
    window toolkit would complain)."""
    for args in ([], ["2"], ["2", "tester", "one.lvl", "extra"]):
        result = s.run_without_display(*args)
        expect(result.returncode == 1, f"{args}: status {result.returncode}, not 1")
        expect(result.stdout == USAGE, f"{args}: printed {result.stdout!r}, not the usage text")
        expect(result.stderr == "", f"{args}: standard error {result.stderr!r}")

    result = s.run_without_display("nan", "tester")
    expect(result.returncode == 1, f"speed nan: status {result.returncode}, not 1")
    lines = result.stdout.splitlines()
    expect(len(lines) == 1 and lines[0].startswith("[E] "),
           f"speed nan: printed {result.stdout!r}, not one [E] line")
    expect(result.stderr == "", f"speed nan: standard error {result.stderr!r}")
    expect(s.tables() == [], f"a refused start wrote {s.tables()}")


@scenario
def pause_screen(s):
    """The game starts paused: a 600 x 600 window, black with the yellow pause line. Nothing
    moves until the player resumes, and 'q' quits with status 39 and no score."""
    game = s.play("2", "tester")
    game.find_window()
    size = game.window_size()
    expect(size == (600, 600), f"the window is {size[0]} x {size[1]}, not 600 x 600")

    shot = game.wait_for_screen(text_screen, "the pause text")
    expect(shot.count(GREEN) == 0, f"the pause screen has green: {shot.summary()}")
    expect(shot.count(YELLOW) < 5000, f"the pause screen is more than a line: {shot.summary()}")

    quit_game(game)
    expect(not game.seen(TICK), "the game ran a tick while paused")
    expect(s.tables() == [], f"quitting wrote {s.tables()}")


@scenario
def tunnel_flight(s):
    """Space held from the start: the flight climbs through the yellow and green tunnel; 'p'
    brings back the pause text, and 'q' quits with status 39 without recording a score."""
    game = s.play("2", "tester")
    game.focus()
    game.keydown("space")
    game.key("u")
    game.wait_for(TICK)
    shot = game.wait_for_screen(
        lambda shot: shot.count(YELLOW) > 20000 and shot.count(GREEN) > 20000,
        "the yellow and green tunnel", abort_on=ANY_CRASH)
    expect(shot.share(BLACK) < 0.5, f"the tunnel leaves most of the view black: {shot.summary()}")

    game.key("p")
    shot = game.wait_for_screen(text_screen, "the pause text after 'p'", abort_on=ANY_CRASH)
    expect(shot.count(GREEN) == 0, f"the pause screen has green: {shot.summary()}")

    game.keyup("space")
    quit_game(game)
    expect(not game.seen(ANY_CRASH), "the flight crashed")
    expect(s.tables() == [], f"quitting wrote {s.tables()}")


@scenario
def crash_and_highscores(s):
    """Falling without space crashes into the tunnel floor. The first crash creates the table
    with the player on top; a lower score goes in behind it; a score of 0 beats no record."""
    table = s.path("random generated.hgh")

    alice = s.play("2", "alice")
    alice.focus()
    alice.key("u")
    crash = alice.wait_for(ANY_CRASH)
    shot = alice.wait_for_screen(text_screen, "the game-over text")
    expect(shot.count(GREEN) >= 200, f"no green NEW HIGHSCORE! line: {shot.summary()}")
    # The tunnel is drawn from a seed of the clock, so the scores are not known beforehand: the
    # first one goes on top, a lower one behind it, and a score of 0 nowhere.
    first, rank = entry_of(table, "alice")
    expect(rank == 0 and first > 0 and first == int(first), f"alice's score is {first}")
    # A crashed game cannot be resumed: 'u' runs no tick before 'q' ends it.
    alice.key("u")
    quit_game(alice)
    expect(alice.find(TICK, crash) == [], "'u' resumed a crashed game")
    expect(s.tables() == ["random generated.hgh"], f"tables written: {s.tables()}")
    expect_table(table, [record("alice", first)] + fillers(9))

    bob = s.play("1", "bob")
    bob.focus()
    bob.key("u")
    bob.wait_for(ANY_CRASH)
    shot = bob.wait_for_screen(text_screen, "bob's game-over text")
    expect(shot.count(GREEN) >= 200, f"bob entered the table without NEW HIGHSCORE!: "
           f"{shot.summary()}")
    second, _ = entry_of(table, "bob")
    expect(0 < second < first, f"bob's score {second} is not between 0 and alice's {first}")
    quit_game(bob)
    expect_table(table, [record("alice", first), record("bob", second)] + fillers(8))

    carol = s.play("0.001", "carol")
    carol.focus()
    carol.key("u")
    carol.wait_for(ANY_CRASH)
    shot = carol.wait_for_screen(text_screen, "carol's game-over text")
    expect(shot.count(GREEN) == 0, f"a score of 0 showed NEW HIGHSCORE!: {shot.summary()}")
    quit_game(carol)
    expect_table(table, [record("alice", first), record("bob", second)] + fillers(8))


@scenario
def level_box_crash(s):
    """A level file with a blue wall ahead: the flight shows it, crashes into it, and the table
    is written beside the level file."""
    os.mkdir(s.path("levels"))
    s.write_level("box_ahead", "levels/one.lvl")
    game = s.play("2", "dana", "levels/one.lvl")
    game.wait_for(r"^\[\*\] Level loaded\.$")
    game.focus()
    game.key("u")
    game.wait_for_screen(lambda shot: shot.share(BLUE) > 0.5, "the blue wall ahead",
                         abort_on=ANY_CRASH)

    crash = game.wait_for(r"^\[D\] Crashed on ispartof\(container, camera\)\.$")
    expect(game.find(ANY_CRASH, 0, crash) == [], "the flight crashed before the wall")
    shot = game.wait_for_screen(text_screen, "the game-over text")
    expect(shot.count(GREEN) >= 200, f"no green NEW HIGHSCORE! line: {shot.summary()}")
    quit_game(game)

    expect(s.tables() == ["levels/one.hgh"], f"tables written: {s.tables()}")
    # The wall's near side is at distance 120: tick 61 is the first beyond it (122 units at
    # speed 2), and scores 122 x 2.
    expect(len(game.find(LEVEL_TICK, 0, crash)) == 61, "the crash was not on tick 61")
    expect_table(s.path("levels", "one.hgh"), [record("dana", 244)] + fillers(9))


@scenario
def level_win(s):
    """A level file whose course ends 30 units ahead: flying past its end wins; resuming finds
    the end again, and the game's one entry moves to the new score."""
    s.write_level("short_course", "short.lvl")
    game = s.play("2", "erin", "short.lvl")
    game.focus()
    game.key("u")
    won = game.wait_for(r"^\[D\] 'Crashed' \(you won\)$")
    expect(not game.seen(r"^\[D\] Crashed"), "the flight crashed")
    shot = game.wait_for_screen(text_screen, "the winning text")
    expect(shot.count(GREEN) >= 200, f"no green NEW HIGHSCORE! line: {shot.summary()}")
    # The course ends at distance 30: tick 16 is the first beyond it (32 units at speed 2).
    expect(len(game.find(LEVEL_TICK, 0, won)) == 16, "the win was not on tick 16")
    expect(read_table(s.path("short.hgh")) == [record("erin", 64)] + fillers(9),
           "short.hgh does not hold erin's entry with 64")

    game.key("u")
    won_again = game.wait_for(r"^\[D\] 'Crashed' \(you won\)$", won + 1)
    game.wait_for_screen(text_screen, "the winning text after resuming")
    quit_game(game)
    expect(not game.seen(r"^\[D\] Crashed"), "the flight crashed")
    # U runs one tick, which reaches the end again at 34 units.
    expect(read_table(s.path("short.hgh")) == [record("erin", 68)] + fillers(9),
           "short.hgh does not hold erin's one entry, moved to 68")


@scenario
def level_texture(s):
    """A textured wall ahead is drawn with its texture file: one flat magenta."""
    s.write_level("texture_ahead", "wall.lvl")
    with open(s.path("magenta.rgb"), "wb") as f:
        f.write(bytes(MAGENTA) * (256 * 256))
    game = s.play("2", "fay", "wall.lvl")
    game.wait_for(r"^\[D\] container->textured = 1$")
    game.focus()
    game.key("u")
    game.wait_for_screen(lambda shot: shot.share(MAGENTA, tolerance=8) > 0.5,
                         "the magenta wall ahead", abort_on=ANY_CRASH)
    quit_game(game)


@scenario
def level_load_errors(s):
    """A level file or texture that cannot be read ends the game with an [E] line and status 1,
    before it records anything."""
    s.write_level("texture_ahead", "no-texture.lvl")  # magenta.rgb is never written
    with open(s.path("junk.lvl"), "wb") as f:
        f.write(b"\0" * 616)
    cases = [
        ("nowhere.lvl", ["[E] Error reading file."]),
        ("no-texture.lvl", ["[E] Can't open texture file!", ""]),
        ("junk.lvl", [f"[E] Not a valid level file. Your install may be corrupted. Visit "
                      f"{WEB_ADDRESS} and contact me for more information."]),
    ]
    for level, last_lines in cases:
        game = s.play("2", "gus", level)
        status = game.wait_exit()
        expect(status == 1, f"{level}: status {status}, not 1")
        tail = game.lines[-len(last_lines):]
        expect(tail == last_lines, f"{level}: the output ends with {tail}, not {last_lines}")
        expect(len(game.find(r"^\[E\] ")) == 1, f"{level}: more than one [E] line")
    expect(s.tables() == [], f"failed starts wrote {s.tables()}")


def address_space(pid):
    """The address space a process holds, in KiB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1])
    raise harness.Failure(f"no VmSize for process {pid}")


@scenario
def level_out_of_memory(s):
    """A level larger than the memory the game may have ends the game with "Can't allocate
    memory..." and status 1, never a crash, and its ten-best table is left as it was. The limit
    (ulimit -v) is what the game holds with a small level loaded plus 40 MiB, a third of what the
    level's boxes take. An address-sanitized game reserves terabytes of address space as it
    starts, so it cannot run under such a limit: the other builds test this."""
    with open(s.game_binary, "rb") as binary:
        if b"__asan_init" in binary.read():
            print("skipped: an address-sanitized build")
            return
    s.write_level("box_ahead", "small.lvl")
    s.write_level("many_boxes", "many.lvl")
    probe = s.play("2", "gus", "small.lvl")
    probe.wait_for(r"^\[D\] loadlevel finished")
    limit = address_space(probe.proc.pid) + 40 * 1024
    quit_game(probe)
    table = harness.table_bytes([b"Dravenkol"] * 10, [float(100 - i) for i in range(10)])
    with open(s.path("many.hgh"), "wb") as f:
        f.write(table)
    game = s.start("/bin/sh", ["-c", f'ulimit -v {limit} && exec "$0" 2 gus many.lvl',
                               s.game_binary])
    status = game.wait_exit()
    expect(status == 1, f"status {status}, not 1 (stderr: {game.stderr()[-300:]})")
    expect(game.lines[-1:] == ["[E] Can't allocate memory..."],
           f"the output ends with {game.lines[-3:]}")
    expect(len(game.find(r"^\[E\] ")) == 1, "more than one [E] line")
    with open(s.path("many.hgh"), "rb") as f:
        expect(f.read() == table, "the table was changed")
    expect(s.tables() == ["many.hgh"], f"tables after the run: {s.tables()}")


# --- running one scenario ---------------------------------------------------------------------


def main():
    return harness.run_game_scenario(__doc__, SCENARIOS, Session, "e2e_write_level")


if __name__ == "__main__":
    sys.exit(main())
