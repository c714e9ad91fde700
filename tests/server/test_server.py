#!/usr/bin/env python3
"""The board's server as a process on 127.0.0.1, driven through its API.

    test_server.py --build BUILD_FOLDER [--postgres-file FILE] SCENARIO

Each scenario starts its own server on a free port (port 0, the port read from the server's
first line), with a fresh SQLite file in a temporary folder, or with the PostgreSQL cluster whose
address the file named in --postgres-file holds (written by postgres_cluster.sh); every wait is
on a state, within a time-out.
"""

import argparse
import concurrent.futures
import http.client
import json
import os
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import uuid

ARGS = None
WORK = None


def fail(message):
    raise AssertionError(message)


def expect(condition, message):
    if not condition:
        fail(message)


class Server:
    """A veltrask3d-server process, started and waited for; stopped on exit."""

    def __init__(self, store, extra=(), expect_start=True):
        self.process = subprocess.Popen(
            [os.path.join(ARGS.build, "src/server/veltrask3d-server"), "--listen", "127.0.0.1:0",
             "--store", store, "--levels", os.path.join(ARGS.build, "levels"), *extra],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.port = None
        if expect_start:
            line = read_line(self.process.stdout, 20)
            found = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", line)
            expect(found, f"the server did not say where it listens: {line!r}")
            self.port = int(found.group(1))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(20)

    def kill(self):
        self.process.kill()
        self.process.wait(20)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(20)


def read_line(stream, seconds):
    deadline = time.monotonic() + seconds
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        expect(left > 0, f"no line within {seconds} s (got {line!r})")
        ready, _, _ = select.select([stream], [], [], left)
        if not ready:
            continue
        byte = os.read(stream.fileno(), 1)
        expect(byte, f"the stream ended (got {line!r})")
        line += byte
    return line.decode()


def request(port, method, path, body=None, headers=None, timeout=60):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        data = response.read()
        return response.status, data
    finally:
        connection.close()


def get_json(port, path):
    status, data = request(port, "GET", path)
    expect(status == 200, f"GET {path}: {status} {data!r}")
    return json.loads(data)


def post(port, replay, key=None):
    headers = {"Content-Type": "application/octet-stream"}
    if key is not None:
        headers["X-Player-Key"] = key
    status, data = request(port, "POST", "/api/flights", replay, headers)
    return status, json.loads(data) if data else {}


def new_key():
    return uuid.uuid4().hex + uuid.uuid4().hex[:8]


def flight(level, name, runs, *flags):
    """A replay of `runs` on `level` (or "tunnel") under `name`, as the game flies it."""
    made = subprocess.run(
        [os.path.join(ARGS.build, "tests/server/flight_maker"),
         os.path.join(ARGS.build, "src/server/veltrask3d-verify"), os.path.join(ARGS.build, "levels"),
         level, "2", name, *map(str, runs), *flags], capture_output=True, timeout=60)
    expect(made.returncode == 0, f"flight_maker: {made.stderr.decode()}")
    return made.stdout


def climbing(up, down, count=30):
    """Runs of space up and down: a flight whose crash comes sooner or later."""
    return [up, down] * count


def store_url():
    if hasattr(store_url, "made"):
        return store_url.made
    store_url.made = made_store_url()
    return store_url.made


def made_store_url():
    if ARGS.postgres_file:
        with open(ARGS.postgres_file, encoding="utf-8") as holder:
            url = holder.read().strip()
        # A database of its own for each scenario, so that none sees another's flights.
        database = "board_" + uuid.uuid4().hex[:12]
        subprocess.run(["psql", "-q", "-v", "ON_ERROR_STOP=1", url, "-c",
                        f"CREATE DATABASE {database}"], check=True, timeout=60)
        return url.replace("postgresql:///postgres?", f"postgresql:///{database}?")
    return "sqlite:" + os.path.join(WORK, "board.sqlite")


def fresh_name(base):
    return f"{base}-{uuid.uuid4().hex[:6]}"


# --- scenarios -------------------------------------------------------------------------------

def scenario_api():
    """The API as docs/board.md tells it: levels, a flight entered with its place, the table a
    name's best only, the replay back, the day's seed, names held by keys."""
    with Server(store_url()) as server:
        port = server.port
        levels = get_json(port, "/api/levels")["levels"]
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        connection.request("HEAD", "/api/daily")
        expect(connection.getresponse().getheader("X-Veltrask-Board") == "1", "no board header")
        connection.close()
        names = [level["name"] for level in levels]
        expect("gates" in names and "runway" in names, f"levels: {names}")
        expect(all(re.fullmatch(r"[0-9a-f]{16}", level["hash"]) for level in levels), "hashes")

        sam, ann = fresh_name("sam"), fresh_name("ann")
        sam_key, ann_key = new_key(), new_key()
        short, longer = flight("gates", sam, climbing(12, 2)), flight("gates", sam, climbing(10, 4))
        answered = {}
        for replay in (short, longer):
            status, body = post(port, replay, sam_key)
            expect(status == 201, f"post: {status} {body}")
            answered[body["id"]] = body
        other_status, other = post(port, flight("gates", ann, climbing(11, 3)), ann_key)
        expect(other_status == 201, f"ann's post: {other_status} {other}")

        table = get_json(port, "/api/tables/gates")["entries"]
        mine = [row for row in table if row["name"] in (sam, ann)]
        expect(len([row for row in mine if row["name"] == sam]) == 1, f"sam twice: {table}")
        sam_best = max(answered.values(), key=lambda body: body["score"])
        sam_row = next(row for row in mine if row["name"] == sam)
        expect(sam_row["id"] == sam_best["id"] and sam_row["score"] == sam_best["score"],
               f"sam's best {sam_best} not in {table}")
        expect(sam_row["place"] == sam_best["place"], f"place {sam_best} vs {sam_row}")
        expect([row["place"] for row in table] == list(range(1, len(table) + 1)), "places")
        expect(table == sorted(table, key=lambda row: -row["score"]), "order")

        for flight_id in answered:
            status, data = request(port, "GET", f"/api/flights/{flight_id}")
            expect(status == 200 and data in (short, longer), f"replay {flight_id}: {status}")
        expect(request(port, "GET", "/api/flights/999999999")[0] == 404, "unknown flight")

        # Names: another key, or none, cannot fly under a held name; the holder's key can.
        for key, status_wanted in ((ann_key, 403), (None, 403), (sam_key, 201)):
            status, body = post(port, short, key)
            expect(status == status_wanted and (status == 201 or body.get("error")),
                   f"sam's name with key {key}: {status} {body}")
        free = fresh_name("free")
        expect(post(port, flight("gates", free, climbing(12, 2)))[0] == 201, "no key, free name")
        expect(post(port, flight("gates", free, climbing(12, 2)), new_key())[0] == 201,
               "a key claims a name flown without one")

        # The tunnel of the day: the day's seed only.
        daily = get_json(port, "/api/daily")
        expect(daily["day"] == time.strftime("%Y-%m-%d", time.gmtime()), f"day {daily}")
        status, body = post(port, flight("tunnel", sam, climbing(10, 3)), sam_key)
        expect(status == 201, f"daily tunnel: {status} {body}")
        tunnel = get_json(port, "/api/tables/tunnel")
        expect(tunnel["day"] == daily["day"] and any(row["id"] == body["id"] for row in tunnel["entries"]),
               f"tunnel table {tunnel}")
        status, body = post(port, flight("tunnel", sam, climbing(10, 3), "--seed",
                                         str((daily["seed"] + 1) % 2**32)), sam_key)
        expect(status == 422 and "day's seed" in body["error"], f"other seed: {status} {body}")

        # Levels are asked for by a hosted name only.
        for path in ("/api/tables/nowhere", "/api/tables/..%2F..%2Fetc%2Fpasswd",
                     "/api/tables/gates.lvl"):
            expect(request(port, "GET", path)[0] == 404, f"{path} answered")
        server.stop()
        expect(server.process.returncode == 0, "the server did not stop cleanly")


def scenario_hostile():
    """Damaged, cut, oversized, lying and overlong replays, and the fuzz seeds: each refused
    with a status of 4xx and a sentence, or (a flip that leaves a flight the game flies the same)
    entered; never a failure of the server."""
    seeds = os.path.join(WORK, "seeds")
    subprocess.run([os.path.join(ARGS.build, "tests/server/server_fuzz_seeds"),
                    os.path.join(WORK, "seed-levels"), os.path.join(WORK, "seed-tables"), seeds],
                   check=True, timeout=60)
    with Server(store_url(), ["--flights-per-minute", "100000"]) as server:
        port = server.port
        name, key = fresh_name("hostile"), new_key()
        good = flight("gates", name, climbing(12, 2))
        cases = [("seed " + seed, open(os.path.join(seeds, seed), "rb").read(), {400, 404, 422})
                 for seed in sorted(os.listdir(seeds))]
        cases += [(f"cut at {n}", good[:n], {400}) for n in range(len(good))]
        cases += [("a byte after the end", good + b"\0", {400})]
        cases += [(f"byte {n} flipped", good[:n] + bytes([good[n] ^ 0x5A]) + good[n + 1:],
                   {201, 400, 403, 404, 422}) for n in range(len(good))]
        cases += [("lying score", flight("gates", name, climbing(12, 2), "--lie"), {422}),
                  ("over an hour", flight("gates", name, [72000, 72001], "--raw"), {400, 422}),
                  ("another level's bytes", flight("gates", name, climbing(12, 2))[:0] +
                   good.replace(b"gates.lvl", b"gatez.lvl"), {201, 404})]
        for label, replay, statuses in cases:
            status, body = post(port, replay, key)
            expect(status in statuses, f"{label}: {status} {body}")
            expect(status == 201 or (isinstance(body.get("error"), str) and body["error"].endswith(".")),
                   f"{label}: no sentence: {body}")
        status, body = post(port, b"VLT3DRPL" + b"x" * (64 * 1024 + 1), key)
        expect(status == 413 and body.get("error"), f"oversized: {status} {body}")
        bad_key_status, _ = post(port, good, "short")
        expect(bad_key_status == 400, "a key that is not one")
        expect(post(port, good, key)[0] == 201, "the good flight after all that")


def scenario_load():
    """200 flights posted by 20 clients at once: all answered, all kept, no id twice."""
    replays = [flight("gates", fresh_name(f"pilot{i}"), climbing(8 + i % 7, 2 + i % 4))
               for i in range(20)]
    with Server(store_url(), ["--flights-per-minute", "100000"]) as server:
        def client(index):
            return [post(server.port, replays[index])[1] for _ in range(10)]
        with concurrent.futures.ThreadPoolExecutor(20) as pool:
            answers = [body for bodies in pool.map(client, range(20)) for body in bodies]
        ids = [body.get("id") for body in answers]
        expect(all(isinstance(i, int) for i in ids), f"not all entered: {answers[:5]}")
        expect(len(set(ids)) == 200, "an id given twice")
        for flight_id in ids:
            status, data = request(server.port, "GET", f"/api/flights/{flight_id}")
            expect(status == 200 and data in replays, f"flight {flight_id} not kept")
        table = get_json(server.port, "/api/tables/gates")["entries"]
        expect(len({row["name"] for row in table}) == len(table), "a name twice in the table")


def scenario_slow():
    """A client that sends a byte and then nothing holds up no one, and is let go."""
    with Server(store_url()) as server:
        slow = socket.create_connection(("127.0.0.1", server.port), timeout=30)
        slow.sendall(b"POST /api/flights HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nV")
        started = time.monotonic()
        for _ in range(5):
            expect(get_json(server.port, "/api/daily")["seed"] >= 0, "daily")
        expect(time.monotonic() - started < 5, "a slow client held the others up")
        # The server's read time-out closes the slow connection.
        slow.settimeout(30)
        try:
            data = slow.recv(4096)
            while data:
                data = slow.recv(4096)
        except ConnectionResetError:
            pass
        expect(time.monotonic() - started < 30, "the slow client was never let go")


def scenario_rate():
    """Past the stated flights a minute from one address: 429 with a sentence."""
    with Server(store_url(), ["--flights-per-minute", "3"]) as server:
        replay = flight("gates", fresh_name("rate"), climbing(12, 2))
        statuses = [post(server.port, replay)[0] for _ in range(3)]
        expect(statuses == [201] * 3, f"within the rate: {statuses}")
        status, body = post(server.port, replay)
        expect(status == 429 and "3 a minute" in body["error"], f"past the rate: {status} {body}")
        expect(request(server.port, "GET", "/api/daily")[0] == 200, "reads are not limited")


def scenario_kill():
    """SIGKILL in the middle of posting: every flight answered is there after a restart."""
    store = store_url()
    replays = [flight("gates", fresh_name(f"kill{i}"), climbing(9 + i, 3)) for i in range(8)]
    answered = []
    some_answered = threading.Event()
    lock = threading.Lock()
    with Server(store, ["--flights-per-minute", "100000"]) as server:
        def client(index):
            got = []
            for _ in range(400):
                try:
                    status, body = post(server.port, replays[index])
                except (OSError, http.client.HTTPException, ValueError):
                    return got
                if status == 201:
                    got.append(body["id"])
                    with lock:
                        answered.append(body["id"])
                        if len(answered) >= 16:
                            some_answered.set()
            return got
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            futures = [pool.submit(client, i) for i in range(8)]
            # Killed once flights are being answered, in the middle of others.
            expect(some_answered.wait(60), "no flights answered within a minute")
            server.kill()
            for future in futures:
                future.result()
    expect(answered, "nothing was answered before the kill")
    with Server(store) as again:
        for flight_id in answered:
            status, _ = request(again.port, "GET", f"/api/flights/{flight_id}")
            expect(status == 200, f"flight {flight_id} was answered and lost")


def scenario_start_errors():
    """Clear words and status 1 for a bad address, an unwritable store, an unreachable one."""
    server = os.path.join(ARGS.build, "src/server/veltrask3d-server")
    levels = os.path.join(ARGS.build, "levels")
    sqlite = "sqlite:" + os.path.join(WORK, "ok.sqlite")
    cases = [
        (["--listen", "127.0.0.1"], "is not an address and port"),
        (["--listen", "127.0.0.1:70000"], "is not an address and port"),
        (["--listen", "127.0.0.1:x"], "is not an address and port"),
        (["--listen", "no.such.host.invalid:8080", "--store", sqlite], "cannot listen on"),
        (["--store", "sqlite:/proc/veltrask/board.sqlite"], "cannot be opened"),
        (["--store", "postgresql://127.0.0.1:1/board?connect_timeout=5"], "cannot be reached"),
        (["--store", "mysql://x"], "is neither sqlite:PATH nor a postgresql:// address"),
        (["--store", sqlite, "--levels", "/nonexistent"], "cannot be read"),
        (["--frobnicate"], "Unknown argument"),
    ]
    for words, sentence in cases:
        done = subprocess.run([server, "--levels", levels, *words], capture_output=True, timeout=30)
        expect(done.returncode == 1 and sentence in done.stderr.decode(),
               f"{words}: {done.returncode} {done.stderr!r}")
    for word, wanted in (("--help", "Usage: veltrask3d-server"), ("--version", "veltrask3d-server ")):
        done = subprocess.run([server, word], capture_output=True, timeout=30)
        expect(done.returncode == 0 and done.stdout.decode().startswith(wanted), word)


def scenario_page():
    """--web serves the page's folder at /, marked as a board's; nothing outside it."""
    web = os.path.join(WORK, "web")
    os.makedirs(web)
    with open(os.path.join(web, "index.html"), "w", encoding="utf-8") as page:
        page.write("<title>Veltrask3D</title>")
    with open(os.path.join(WORK, "secret.txt"), "w", encoding="utf-8") as secret:
        secret.write("not served")
    with Server(store_url(), ["--web", web]) as server:
        status, data = request(server.port, "GET", "/")
        expect(status == 200 and b"Veltrask3D" in data, f"the page: {status} {data!r}")
        for path in ("/../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt"):
            status, data = request(server.port, "GET", path)
            expect(b"not served" not in data, f"{path} reached outside the page's folder")
        connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
        connection.request("HEAD", "/index.html")
        expect(connection.getresponse().getheader("X-Veltrask-Board") == "1", "no board header")
        connection.close()


def scenario_native():
    """The level tool against a board: `scores LEVEL --board URL` shows the world table; a level the board does not host, or a board that is not there, is a clear error."""
    tool = os.path.join(ARGS.build, "tools/veltrask3d-level")
    home = os.path.join(WORK, "home")
    os.makedirs(home)
    environment = {**os.environ, "HOME": home, "XDG_STATE_HOME": os.path.join(home, "state"),
                   "XDG_DATA_HOME": os.path.join(home, "data")}
    with Server(store_url()) as server:
        board = f"http://127.0.0.1:{server.port}"
        name = fresh_name("<b>ann")
        status, body = post(server.port, flight("gates", name, climbing(12, 2)))
        expect(status == 201, f"post: {status} {body}")
        shown = subprocess.run([tool, "scores", "gates", "--board", board], capture_output=True,
                               env=environment, timeout=60)
        text = shown.stdout.decode()
        expect(shown.returncode == 0 and "PLACE" in text and str(int(body["score"])) in text,
               f"scores --board: {shown.returncode} {text!r} {shown.stderr!r}")
        expect(name in text, f"{name} not shown as given: {text!r}")
        for level, words in (("nowhere", "No level of that name"),):
            shown = subprocess.run([tool, "scores", level, "--board", board], capture_output=True,
                                   env=environment, timeout=60)
            expect(shown.returncode == 1 and words in shown.stderr.decode(), f"{level}: {shown}")
    gone = subprocess.run([tool, "scores", "gates", "--board", board], capture_output=True,
                          env=environment, timeout=60)
    expect(gone.returncode == 1 and "cannot be reached" in gone.stderr.decode(), f"gone: {gone}")


SCENARIOS = {name[len("scenario_"):]: value for name, value in globals().items()
             if name.startswith("scenario_")}


def main():
    global ARGS, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--postgres-file")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    ARGS = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="veltrask-server-") as work:
        WORK = work
        SCENARIOS[ARGS.scenario]()
    print(f"{ARGS.scenario}: passed")


if __name__ == "__main__":
    sys.exit(main())
