"""The player's files against another user on the same machine, a downloaded level and a USB stick.

    file_safety.py --cmake PATH --build DIR --end-game PATH --no-links PATH SCENARIO

Each scenario sets up what a hostile local user or a hostile download would, as root with two
users made for it (A attacks, B is the player), with fs.protected_symlinks set to 1 for its
duration, then checks that nothing of B's was overwritten, deleted or disclosed, and that every
refusal says why. Exits 77 (skipped) when not run as root.
"""

import argparse
import contextlib
import glob
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
TIMEOUT = 120
TEXTURE_BYTES = 196608  # what the game reads of a texture
PREFIX = ".veltrask3d-new."


sys.dont_write_bytecode = True  # no __pycache__ in the source folder
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from game_harness import Failure, expect, table_bytes as table  # noqa: E402

OLD_TABLE = table([b"ann"] + [b"Dravenkol"] * 9, [900] + [0] * 9)


class World:
    """A work folder, the install (made when asked for), the users A and B and their homes."""

    def __init__(self, options):
        self.options = options
        self.work = tempfile.mkdtemp(prefix="veltrask-files-")
        os.chmod(self.work, 0o755)
        self.users = {}
        self.prefix = None
        self.saved_protection = None

    # --- users --------------------------------------------------------------------------

    def user(self, role):
        """Makes the user `role` ("a" or "b") with a home of its own; its name, uid and home."""
        if role not in self.users:
            name = f"vf{role}{os.getpid() % 100000}"
            home = os.path.join(self.work, "home-" + role)
            subprocess.run(["useradd", "--no-create-home", "--home-dir", home, "--shell",
                            "/usr/sbin/nologin", "--user-group", name], check=True)
            uid = int(subprocess.run(["id", "-u", name], capture_output=True, text=True,
                                     check=True).stdout)
            os.makedirs(home, mode=0o700)
            os.chown(home, uid, uid)
            self.users[role] = (name, uid, home)
        return self.users[role]

    def home(self, role):
        return self.user(role)[2]

    def run(self, role, args, env=None, cwd=None, **more):
        """`args` run as the user `role`, or as root for None."""
        base = {"PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C"}
        # A sanitizer build's settings stay those of the stage that runs it.
        base.update({k: v for k, v in os.environ.items() if k.endswith("SAN_OPTIONS")})
        if role is None:
            command = list(args)
            base["HOME"] = self.work
        else:
            name, uid, home = self.user(role)
            base["HOME"] = home
            command = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--init-groups", "--",
                       *args]
        base.update(env or {})
        return subprocess.run(command, env=base, cwd=cwd or self.work, capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=TIMEOUT, **more)

    def make(self, role, path, data=b"", mode=0o644):
        """A file of `role` (root for None)."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        os.chmod(path, mode)
        if role is not None:
            uid = self.user(role)[1]
            os.chown(path, uid, uid)

    def folder(self, role, path, mode=0o755):
        os.makedirs(path, exist_ok=True)
        os.chmod(path, mode)
        if role is not None:
            uid = self.user(role)[1]
            os.chown(path, uid, uid)
        return path

    def link(self, role, target, path):
        os.symlink(target, path)
        if role is not None:
            uid = self.user(role)[1]
            os.lchown(path, uid, uid)

    # --- the install --------------------------------------------------------------------

    def install(self):
        if self.prefix is None:
            self.prefix = os.path.join(self.work, "prefix")
            result = subprocess.run([self.options.cmake, "--install", self.options.build,
                                     "--prefix", self.prefix], capture_output=True, text=True,
                                    timeout=TIMEOUT)
            expect(result.returncode == 0, f"cmake --install failed: {result.stderr}")
        return self.prefix

    def tool(self):
        return os.path.join(self.install(), "bin", "veltrask3d-level")

    def game(self):
        return os.path.join(self.install(), "bin", "veltrask3d")

    def shipped(self, name):
        found = glob.glob(os.path.join(self.install(), "**", "levels", name), recursive=True)
        expect(found, f"no installed {name}")
        return found[0]

    def level(self, path, textures, role="b"):
        """A level at `path` with one textured box for each name in `textures`."""
        source = os.path.join(self.work, "source.toml")
        boxes = "".join(
            f'[[box]]\nx = [-20.0, 20.0]\nheight = [-30.0, -10.0]\n'
            f'distance = [{100 + 50 * i}.0, {120 + 50 * i}.0]\ntexture = "{name}"\n\n'
            for i, name in enumerate(textures))
        with open(source, "w") as out:
            out.write('start = [0.0, 0.0, 0.0]\n\n[course]\nx = [-20.0, 20.0]\n'
                      'height = [-30.0, 30.0]\ndistance = [0.0, 1000.0]\n\n' + boxes)
        built = os.path.join(self.work, "built.lvl")
        result = self.run(None, [self.tool(), "build", source, "-o", built])
        expect(result.returncode == 0, f"build failed: {result.stderr.decode()}")
        with open(built, "rb") as level:
            self.make(role, path, level.read())

    # --- clean-up -----------------------------------------------------------------------

    def protect_links(self):
        """fs.protected_symlinks = 1 for the scenario, restored afterwards."""
        setting = "/proc/sys/fs/protected_symlinks"
        with open(setting) as value:
            self.saved_protection = value.read().strip()
        try:
            with open(setting, "w") as value:
                value.write("1")
        except OSError as failure:
            print(f"note: fs.protected_symlinks stays {self.saved_protection}: {failure}")
            self.saved_protection = None

    def close(self):
        if self.saved_protection is not None:
            with open("/proc/sys/fs/protected_symlinks", "w") as value:
                value.write(self.saved_protection)
        for name, _, _ in self.users.values():
            subprocess.run(["userdel", name], capture_output=True)
        shutil.rmtree(self.work, ignore_errors=True)


def read(path):
    with open(path, "rb") as source:
        return source.read()


def text(result):
    return (result.stdout + result.stderr).decode(errors="replace")


def temp_files(folder):
    """Every file under `folder` that a write left behind: this program's or a `.NAME.XXXXXX`."""
    left = []
    for root, folders, files in os.walk(folder):
        left += [os.path.join(root, f) for f in files + folders if f.startswith(".")]
    return left


# --- the ten-best table ------------------------------------------------------------------


def table_link_in_shared_folder(w):
    """A link named like a table is never followed, whoever made it and wherever it is: A's links
    in a sticky shared folder and in A's own 0755 folder, B's own link, and a link out of a
    download B unpacked leave B's file, a file B does not have yet and root's file as they were,
    and the game says why."""
    shared = w.folder(None, os.path.join(w.work, "s"), 0o1777)
    notes = os.path.join(w.home("b"), "notes.txt")
    w.make("b", notes, b"B's notes\n")
    etc = w.folder(None, os.path.join(w.work, "etc"))
    config = os.path.join(etc, "config")
    w.make(None, config, b"root's settings\n")
    login = os.path.join(w.home("b"), ".bash_login")
    w.link("a", notes, os.path.join(shared, "random generated.hgh"))
    w.link("a", login, os.path.join(shared, "missing.hgh"))
    w.link("a", config, os.path.join(shared, "root.hgh"))
    levels_of_a = w.folder("a", os.path.join(w.work, "levels-of-a"), 0o755)
    w.link("a", notes, os.path.join(levels_of_a, "one.hgh"))
    mine = os.path.join(w.home("b"), "mine.hgh")
    w.make("b", mine, OLD_TABLE)
    w.link("b", mine, os.path.join(shared, "own.hgh"))
    download = w.folder("b", os.path.join(w.home("b"), "downloads", "pack"))
    bashrc = os.path.join(w.home("b"), ".bashrc")
    w.make("b", bashrc, b"B's shell settings\n")
    w.link("b", "../../.bashrc", os.path.join(download, "evil.hgh"))

    cases = ((("b", os.path.join(shared, "random generated")), "another user"),
             (("b", os.path.join(shared, "missing.lvl")), "another user"),
             ((None, os.path.join(shared, "root.lvl")), "another user"),
             (("b", os.path.join(levels_of_a, "one.lvl")), "another user"),
             (("b", os.path.join(shared, "own.lvl")), "a symbolic link"),
             (("b", os.path.join(download, "evil.lvl")), "a symbolic link"))
    for (player, level), reason in cases:
        result = w.run(player, [w.options.end_game, level, "bea", "70"])
        expect(result.returncode == 1, f"{level}: status {result.returncode}: {text(result)}")
        expect("Can't open highscore file for writing!" in text(result) and
               reason in text(result) and "never written through a link" in text(result),
               f"{level}: no reason given: {text(result)}")
    expect(read(notes) == b"B's notes\n", "B's notes were overwritten through A's link")
    expect(not os.path.lexists(login), "a link to a file B did not have created it")
    expect(read(config) == b"root's settings\n", "root's file was overwritten through A's link")
    expect(read(mine) == OLD_TABLE and os.path.islink(os.path.join(shared, "own.hgh")),
           "B's own link was followed, or removed")
    expect(read(bashrc) == b"B's shell settings\n", "B's .bashrc was overwritten through a link")


def table_hard_link(w):
    """A second name of B's file, or of root's, named like a table (which A can make where
    fs.protected_hardlinks is 0; root makes it here) is never written through, by B or by root
    playing, and the game says why."""
    shared = w.folder(None, os.path.join(w.work, "s"), 0o1777)
    notes = os.path.join(w.home("b"), "notes.txt")
    w.make("b", notes, b"B's notes\n")
    etc = w.folder(None, os.path.join(w.work, "etc"))
    config = os.path.join(etc, "config")
    w.make(None, config, b"root's settings\n")
    os.link(notes, os.path.join(shared, "notes.hgh"))
    os.link(config, os.path.join(shared, "config.hgh"))
    for player, level in (("b", "notes.lvl"), (None, "config.lvl")):
        result = w.run(player, [w.options.end_game, os.path.join(shared, level), "bea", "70"])
        expect(result.returncode == 1, f"{level}: status {result.returncode}: {text(result)}")
        expect("Can't open highscore file for writing!" in text(result) and
               "names (hard links)" in text(result), f"{level}: no reason given: {text(result)}")
    expect(read(notes) == b"B's notes\n", "B's notes were overwritten through a hard link")
    expect(read(config) == b"root's settings\n", "root's file was overwritten through a hard link")

def temp_clean_up(w):
    """The clean-up after a killed game removes only this program's temp files that B owns and
    no writer holds: B's backups and look-alike names, A's files in a shared folder, and a link
    of the temp name stay."""
    room = w.folder("b", os.path.join(w.work, "b"))
    w.make("b", os.path.join(room, "gates.hgh"), OLD_TABLE)
    kept = ("gates.hgh.backup", "gates.hgh.a1B2c3", "notes.txt.backup")
    for name in kept:
        w.make("b", os.path.join(room, name), name.encode())
    stale = os.path.join(room, PREFIX + "k1LLed")
    w.make("b", stale, b"half a table")
    os.utime(stale, (time.time() - 3600, time.time() - 3600))
    w.link("b", os.path.join(room, "notes.txt.backup"), os.path.join(room, PREFIX + "l1nked"))

    shared = w.folder(None, os.path.join(w.work, "g"), 0o777)
    w.make("b", os.path.join(shared, "x.hgh"), OLD_TABLE, 0o666)
    theirs = [os.path.join(shared, n) for n in ("x.hgh.backup", PREFIX + "AAAAAA")]
    for path in theirs:
        w.make("a", path, b"A's", 0o666)
        os.utime(path, (time.time() - 3600, time.time() - 3600))

    for level in (os.path.join(room, "gates.lvl"), os.path.join(shared, "x.lvl")):
        result = w.run("b", [w.options.end_game, level, "bea", "70"])
        expect(result.returncode == 0, f"{level}: {text(result)}")
    for name in kept:
        expect(read(os.path.join(room, name)) == name.encode(), f"B's {name} was removed")
    expect(os.path.islink(os.path.join(room, PREFIX + "l1nked")), "a link was removed")
    expect(not os.path.exists(stale), "a killed game's temp file of B's was not removed")
    for path in theirs:
        expect(os.path.exists(path), f"A's {os.path.basename(path)} was removed")


# --- the tool's outputs ------------------------------------------------------------------


def tool_output_link(w):
    """`dump -o` onto a link A planted in a sticky shared folder leaves B's file as it is and
    says why; B's own link there is replaced, never written through."""
    shared = w.folder(None, os.path.join(w.work, "s"), 0o1777)
    notes = os.path.join(w.home("b"), "notes.txt")
    w.make("b", notes, b"B's notes\n")
    w.link("a", notes, os.path.join(shared, "easy.toml"))
    result = w.run("b", [w.tool(), "dump", w.shipped("easy.lvl"), "-o",
                         os.path.join(shared, "easy.toml")])
    expect(result.returncode != 0, "dump wrote through A's link")
    expect("another user" in text(result), f"no reason given: {text(result)}")
    expect(read(notes) == b"B's notes\n", "B's notes became TOML")

    w.link("b", notes, os.path.join(shared, "own.toml"))
    result = w.run("b", [w.tool(), "dump", w.shipped("easy.lvl"), "-o",
                         os.path.join(shared, "own.toml")])
    expect(result.returncode == 0, f"B's own link was not replaced: {text(result)}")
    expect(read(notes) == b"B's notes\n", "B's notes were written through B's own link")
    expect(read(os.path.join(shared, "own.toml")).startswith(b"# Veltrask3D level"),
           "the output is not where the link was")


def tool_killed(w):
    """A tool killed (SIGKILL) between naming its new output and renaming it leaves a temp file
    that the next write to that folder removes."""
    out = w.folder(None, os.path.join(w.work, "out"))
    target = os.path.join(out, "easy.toml")
    renames = "rename,renameat,renameat2"
    killed = w.run(None, ["strace", "-f", "-o", "/dev/null", "-e", f"trace={renames}",
                          "-e", f"inject={renames}:signal=KILL",
                          w.tool(), "dump", w.shipped("easy.lvl"), "-o", target])
    expect(killed.returncode != 0, "the tool was not killed")
    time.sleep(0.05)
    result = w.run(None, [w.tool(), "dump", w.shipped("easy.lvl"), "-o", target])
    expect(result.returncode == 0, text(result))
    expect(temp_files(out) == [], f"left behind: {temp_files(out)}")


# --- play ----------------------------------------------------------------------------------


def data_home(w, role="b"):
    return os.path.join(w.home(role), ".local", "share", "veltrask3d")


def play(w, role, *args, env=None):
    return w.run(role, [w.tool(), "play", *args], env=env)


def play_shared_data_home(w):
    """With XDG_DATA_HOME in a shared folder, A's planted levels folder with a link named like a
    shipped level does not make `play` replace B's .bashrc: play refuses A's folder."""
    shared = w.folder(None, os.path.join(w.work, "shared"), 0o1777)
    planted = os.path.join(shared, "veltrask3d", "levels")
    w.folder("a", os.path.join(shared, "veltrask3d"), 0o777)
    w.folder("a", planted, 0o777)
    bashrc = os.path.join(w.home("b"), ".bashrc")
    w.make("b", bashrc, b"alias ll='ls -l'\n")
    w.link("a", bashrc, os.path.join(planted, "gates.lvl"))
    result = play(w, "b", "gates", env={"XDG_DATA_HOME": shared})
    expect(read(bashrc) == b"alias ll='ls -l'\n", "B's .bashrc was replaced by level bytes")
    expect(result.returncode != 0, "play used A's folder")
    expect("another user's folder" in text(result), f"no reason given: {text(result)}")


def play_open_folders(w):
    """The folders play makes are B's alone even under umask 000; a folder of B's that others
    may write in (0775 or 0777: A planted links there named like B's copies of gates) is refused,
    saying how to mend it, and B's file behind A's links stays."""
    result = w.run("b", ["sh", "-c", 'umask 000; exec "$@"', "sh", w.tool(), "play", "gates"])
    levels = os.path.join(data_home(w), "levels")
    state = os.path.join(w.home("b"), ".local", "state", "veltrask3d")
    for folder in (data_home(w), levels, state):
        mode = stat.S_IMODE(os.stat(folder).st_mode)
        expect(mode == 0o700, f"{folder} was made {mode:o} ({text(result)})")
    bashrc = os.path.join(w.home("b"), ".bashrc")
    w.make("b", bashrc, b"alias ll='ls -l'\n")
    for name in ("gates.lvl", "gates-from-100.lvl"):
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(levels, name))
        w.link("a", bashrc, os.path.join(levels, name))
    # As umask 002 with a shared group, or 000, left folders made before.
    for mode in (0o775, 0o777):
        os.chmod(levels, mode)
        for args in (["gates"], ["gates", "--from", "100"]):
            result = play(w, "b", *args)
            expect(result.returncode == 1 and f"chmod go-w {levels}" in text(result),
                   f"{mode:o}, play {' '.join(args)}: status {result.returncode}, {text(result)}")
    expect(read(bashrc) == b"alias ll='ls -l'\n", "B's .bashrc was replaced")


def play_texture_link(w):
    """A downloaded level's texture that is a link leading out of its folder (to B's key), or
    not a regular file, is refused before anything is copied; a link inside the folder is
    fine."""
    secret = b"-----BEGIN OPENSSH PRIVATE KEY-----\n"
    w.make("b", os.path.join(w.home("b"), ".ssh", "id_rsa"), secret, 0o600)
    evil = os.path.join(w.home("b"), "Downloads", "evil")
    w.make("b", os.path.join(evil, "stone.rgb"), b"\x80" * TEXTURE_BYTES)
    w.link("b", "../../.ssh/id_rsa", os.path.join(evil, "key.rgb"))
    w.level(os.path.join(evil, "evil.lvl"), ["stone.rgb", "key.rgb"])
    os.mkfifo(os.path.join(evil, "pipe.rgb"))
    w.level(os.path.join(evil, "piped.lvl"), ["pipe.rgb"])
    w.link("b", "stone.rgb", os.path.join(evil, "alias.rgb"))
    w.level(os.path.join(evil, "fine.lvl"), ["alias.rgb"])

    results = {level: play(w, "b", os.path.join(evil, level))
               for level in ("evil.lvl", "piped.lvl")}
    for root, _, files in os.walk(data_home(w)):
        for name in files:
            expect(secret not in read(os.path.join(root, name)), f"B's key was copied to {name}")
    for level, why in (("evil.lvl", "leading outside"), ("piped.lvl", "not a regular file")):
        result = results[level]
        expect(result.returncode == 1 and why in text(result),
               f"{level}: status {result.returncode}, {text(result)}")
    result = play(w, "b", os.path.join(evil, "fine.lvl"))
    expect("not copied" not in text(result), f"a link inside the folder refused: {text(result)}")
    copies = glob.glob(os.path.join(data_home(w), "**", "alias.rgb"), recursive=True)
    expect(len(copies) == 1 and read(copies[0]) == b"\x80" * TEXTURE_BYTES,
           f"the texture behind a link inside the folder was not copied: {copies}")
    mode = stat.S_IMODE(os.stat(copies[0]).st_mode)
    expect(mode & ~0o644 == 0, f"the copy has mode {mode:o}, more than its source's 644")


def play_shipped_copies(w):
    """A downloaded level whose textures are named gates.lvl and brick.rgb, dated in the
    future, goes into a folder of its own: B's copies of the shipped levels stay."""
    for level in ("gates", "hall"):
        play(w, "b", level)
    levels = os.path.join(data_home(w), "levels")
    before = {name: read(os.path.join(levels, name)) for name in ("gates.lvl", "brick.rgb")}
    evil = os.path.join(w.home("b"), "Downloads", "evil")
    future = time.time() + 86400
    for name in ("gates.lvl", "brick.rgb"):
        w.make("b", os.path.join(evil, name), b"\x01" * TEXTURE_BYTES)
        os.utime(os.path.join(evil, name), (future, future))
    w.level(os.path.join(evil, "evil.lvl"), ["gates.lvl", "brick.rgb"])
    result = play(w, "b", os.path.join(evil, "evil.lvl"))
    expect("cannot" not in text(result).replace("cannot open display", ""), text(result))
    for name, data in before.items():
        expect(read(os.path.join(levels, name)) == data, f"the copy of the shipped {name} "
               "was replaced by a downloaded level's texture")
    expect(len(glob.glob(os.path.join(levels, "other", "evil-*", "evil.lvl"))) == 1,
           "the downloaded level was not copied into a folder of its own")
    result = play(w, "b", "gates")
    expect("Not a valid level file" not in text(result), "play gates broke")


def shipped_copies(w):
    """B plays gates and hall, so that B has copies of them; returns the copies' bytes by name."""
    for level in ("gates", "hall"):
        play(w, "b", level)
    levels = os.path.join(data_home(w), "levels")
    return {name: read(os.path.join(levels, name)) for name in sorted(os.listdir(levels))}


def play_dotted_names(w):
    """Levels named ...lvl and ...x (their stem is ..) with a texture named gates.lvl, dated in
    the future: their copies go into folders of their own below other/, never into the shipped
    levels' folder, and B's copy of gates stays."""
    before = shipped_copies(w)
    levels = os.path.join(data_home(w), "levels")
    dots = os.path.join(w.home("b"), "Downloads", "dots")
    future = time.time() + 86400
    w.make("b", os.path.join(dots, "gates.lvl"), b"\x01" * TEXTURE_BYTES)
    os.utime(os.path.join(dots, "gates.lvl"), (future, future))
    for name in ("...lvl", "...x"):
        w.level(os.path.join(dots, name), ["gates.lvl"])
        result = play(w, "b", os.path.join(dots, name))
        expect("failed to open display" in text(result), f"{name}: {text(result)}")
        copies = glob.glob(os.path.join(glob.escape(levels), "other", "*", glob.escape(name)))
        expect(len(copies) == 1, f"{name} was not copied into a folder of its own: {copies}")
    after = {name: read(os.path.join(levels, name))
             for name in sorted(os.listdir(levels)) if name != "other"}
    expect(after == before, f"the shipped levels' folder changed: {sorted(after)}")
    result = play(w, "b", "gates")
    expect("Not a valid level file" not in text(result), "play gates broke")


def play_same_names(w):
    """Two packs each with a level1.lvl, and a third pack with the second's level1.lvl but a
    texture of its own: each level has its own copy and its own folder, so its own table."""
    packs = [os.path.join(w.home("b"), "Downloads", p) for p in ("one", "two", "three")]
    w.level(os.path.join(packs[0], "level1.lvl"), [])
    w.level(os.path.join(packs[1], "level1.lvl"), ["stone.rgb"])
    w.make("b", os.path.join(packs[1], "stone.rgb"), b"\x10" * TEXTURE_BYTES)
    w.make("b", os.path.join(packs[2], "level1.lvl"), read(os.path.join(packs[1], "level1.lvl")))
    w.make("b", os.path.join(packs[2], "stone.rgb"), b"\x20" * TEXTURE_BYTES)
    for pack in packs + packs[:1]:  # the first again, after the others
        result = play(w, "b", os.path.join(pack, "level1.lvl"))
        expect("failed to open display" in text(result), f"{pack}: {text(result)}")
    other = os.path.join(data_home(w), "levels", "other")
    folders = sorted(os.listdir(other))
    expect(len(folders) == 3 and all(f.startswith("level1-") for f in folders),
           f"three levels named level1.lvl got the folders {folders}")
    copies = {read(os.path.join(other, f, "level1.lvl")) +
              (read(os.path.join(other, f, "stone.rgb"))
               if os.path.exists(os.path.join(other, f, "stone.rgb")) else b"")
              for f in folders}
    sources = {read(os.path.join(p, "level1.lvl")) +
               (read(os.path.join(p, "stone.rgb"))
                if os.path.exists(os.path.join(p, "stone.rgb")) else b"")
               for p in packs}
    expect(copies == sources, "the copies are not the three packs' levels and textures")


def play_texture_names(w):
    """A level naming a texture with a folder, "." or ".." is refused, saying why, before any
    folder is made or file copied."""
    folder = os.path.join(w.home("b"), "Downloads", "n")
    w.make("b", os.path.join(folder, "s.rgb"), b"\x30" * TEXTURE_BYTES)
    w.make("b", os.path.join(folder, "sub", "s.rgb"), b"\x30" * TEXTURE_BYTES)
    for i, name in enumerate(("..", ".", "../n/s.rgb", "sub/s.rgb")):
        level = os.path.join(folder, f"n{i}.lvl")
        w.level(level, [name])
        result = play(w, "b", level)
        expect(result.returncode == 1 and "not a plain file name" in text(result),
               f"texture {name!r}: status {result.returncode}, {text(result)}")
    expect(not os.path.exists(data_home(w)), "a refused level made the player's folder")


def play_copy_bound(w):
    """A small level naming more textures than the 64 MiB play copies for one level is refused
    before anything is written; one within the bound is copied."""
    folder = os.path.join(w.home("b"), "Downloads", "many")
    names = [f"t{i}.rgb" for i in range(342)]  # 342 textures of 196,608 bytes: over 64 MiB
    for name in names:
        w.make("b", os.path.join(folder, name))
        os.truncate(os.path.join(folder, name), TEXTURE_BYTES)
    w.level(os.path.join(folder, "many.lvl"), names)
    w.level(os.path.join(folder, "fewer.lvl"), names[:341])
    result = play(w, "b", os.path.join(folder, "many.lvl"))
    expect(result.returncode == 1 and "64 MiB" in text(result),
           f"342 textures: status {result.returncode}, {text(result)}")
    expect(not os.path.exists(data_home(w)), "a refused level made the player's folder")
    result = play(w, "b", os.path.join(folder, "fewer.lvl"))
    expect("failed to open display" in text(result), f"341 textures: {text(result)}")
    copied = glob.glob(os.path.join(data_home(w), "levels", "other", "fewer-*", "*.rgb"))
    expect(len(copied) == 341, f"341 textures: {len(copied)} copied")


def play_texture_size(w):
    """Sparse textures far larger than the game reads are copied only as far as it reads."""
    evil = os.path.join(w.home("b"), "Downloads", "big")
    names = [f"big{i}.rgb" for i in range(3)]
    for name in names:
        w.make("b", os.path.join(evil, name))
        os.truncate(os.path.join(evil, name), 20 << 20)
    w.level(os.path.join(evil, "big.lvl"), names)
    play(w, "b", os.path.join(evil, "big.lvl"))
    for name in names:
        copies = glob.glob(os.path.join(data_home(w), "**", name), recursive=True)
        expect(len(copies) == 1, f"{name} was not copied: {copies}")
        size = os.path.getsize(copies[0])
        expect(size <= TEXTURE_BYTES, f"{name}: {size} bytes copied, more than the game reads")


def play_interrupted(w):
    """SIGINT in the middle of a play copy leaves no temp file; one that SIGKILL left between
    naming a copy and renaming it is removed by the next play."""
    evil = os.path.join(w.work, "dl")
    w.make(None, os.path.join(evil, "stone.rgb"), b"\x80" * TEXTURE_BYTES)
    w.level(os.path.join(evil, "dl.lvl"), ["stone.rgb"], role=None)
    data = os.path.join(w.work, "data")
    env = {"XDG_DATA_HOME": data}
    for syscall, sig in (("fsync", "INT"), ("rename,renameat,renameat2", "KILL")):
        shutil.rmtree(data, ignore_errors=True)
        w.run(None, ["strace", "-f", "-o", "/dev/null", "-e", f"trace={syscall}", "-e",
                     f"inject={syscall}:signal={sig}", w.tool(), "play",
                     os.path.join(evil, "dl.lvl")], env=env)
        if sig == "INT":
            expect(temp_files(data) == [], f"SIGINT left {temp_files(data)}")
        time.sleep(0.05)
        play(w, None, os.path.join(evil, "dl.lvl"), env=env)
        expect(temp_files(data) == [], f"after SIG{sig}, the next play left {temp_files(data)}")


def long_level_name(w):
    """A level file named with 248 to 255 bytes is copied and started."""
    folder = os.path.join(w.work, "long")
    data = os.path.join(w.work, "data")
    for length in (248, 255):
        name = "l" * (length - 4) + ".lvl"
        w.level(os.path.join(folder, name), [], role=None)
        result = play(w, None, os.path.join(folder, name), env={"XDG_DATA_HOME": data})
        expect("too long" not in text(result), f"{length} bytes: {text(result)}")
        copies = glob.glob(os.path.join(data, "veltrask3d", "levels", "**", name), recursive=True)
        expect(len(copies) == 1, f"{length} bytes: not copied ({text(result)})")


# --- the game's arguments ---------------------------------------------------------------


def glut_arguments(w):
    """A player name that looks like an X option stays the player's name: GLUT never reads
    the level's name as the display to open."""
    result = w.run(None, [w.game(), "2", "-display", "gone.lvl"], env={})
    expect("'gone.lvl'" not in text(result), f"GLUT read the arguments: {text(result)}")
    expect("failed to open display" in text(result), f"unexpected: {text(result)}")


# --- a USB stick ---------------------------------------------------------------------------


def check_first_tables(w, folder, env=None):
    level = os.path.join(folder, "x.lvl")
    for name, score in ((b"p1", 100.0), (b"p2", 200.0)):
        result = w.run(None, [w.options.end_game, level, name.decode(), str(score)], env=env)
        expect(result.returncode == 0, f"{name}: {text(result)}")
    expect(read(os.path.join(folder, "x.hgh")) ==
           table([b"p2", b"p1"] + [b"Dravenkol"] * 8, [200, 100] + [0] * 8),
           "the table is not the two games' table")
    left = sorted(os.listdir(folder))
    expect(left == ["x.hgh"], f"left behind: {left}")


def table_without_links(w):
    """A first table, then a second score, where the file system has neither unnamed files nor
    hard links: injected into the game, and on a real FAT image where FUSE can mount one."""
    injected = w.folder(None, os.path.join(w.work, "injected"))
    # A sanitizer build wants its runtime first among the libraries; the seam comes first here.
    asan = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    check_first_tables(w, injected, env={"LD_PRELOAD": w.options.no_links, "ASAN_OPTIONS": asan})

    tools = [shutil.which(t) for t in ("mkfs.vfat", "fusefat", "fusermount")]
    if None in tools or not os.path.exists("/dev/fuse"):
        print("note: no FAT image tried (needs mkfs.vfat, fusefat and /dev/fuse)")
        return
    image = os.path.join(w.work, "stick.img")
    with open(image, "wb") as out:
        out.truncate(8 << 20)
    subprocess.run(["mkfs.vfat", image], check=True, capture_output=True)
    stick = w.folder(None, os.path.join(w.work, "stick"))
    mounted = subprocess.run(["fusefat", "-o", "rw+", image, stick], capture_output=True)
    if mounted.returncode != 0:
        print(f"note: no FAT image mounted: {mounted.stderr.decode()}")
        return
    try:
        check_first_tables(w, stick)
    finally:
        subprocess.run(["fusermount", "-u", stick], capture_output=True)


SCENARIOS = {f.__name__: f for f in (
    table_link_in_shared_folder, table_hard_link, temp_clean_up, tool_output_link, tool_killed,
    play_shared_data_home, play_open_folders, play_texture_link, play_shipped_copies,
    play_dotted_names, play_same_names, play_texture_names, play_copy_bound, play_texture_size,
    play_interrupted, long_level_name, glut_arguments, table_without_links)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--end-game", required=True)
    parser.add_argument("--no-links", required=True)
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    options = parser.parse_args()
    for name in ("build", "end_game", "no_links"):
        setattr(options, name, os.path.abspath(getattr(options, name)))
    if os.geteuid() != 0:
        print(f"skipped: {options.scenario} makes users and mounts; run it as root")
        return SKIPPED
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    world = World(options)
    try:
        world.protect_links()
        SCENARIOS[options.scenario](world)
    except (Failure, OSError, subprocess.SubprocessError) as failure:
        print(f"FAIL {options.scenario}: {failure!r}")
        return 1
    finally:
        with contextlib.suppress(Exception):
            world.close()
    print(f"ok {options.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
