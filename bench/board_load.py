#!/usr/bin/env python3
"""The world board's server under load, on 127.0.0.1 only.

    bench/board_load.py --build BUILD_FOLDER [--postgres-file FILE] [--flights N]
                        [--clients N] [--cores CPU_LIST] [--workers N]

Starts veltrask3d-server (and its verifiers) pinned with taskset to CPU_LIST (default "0": one
core), posts N flights (default 2000) from N clients at once (default 50), each a real flight on
a shipped level flown again by the server, and prints: flights verified and entered a second
(as measured, and from the CPU time the server and its verifiers took: what one free core does),
the 50th and 99th percentile of a post's answer, and the server's resident memory before and
after. With --postgres-file the board is kept in the PostgreSQL cluster whose address that file
holds (tests/server/postgres_cluster.sh start FILE makes one); otherwise in a fresh SQLite file.
"""

import argparse
import concurrent.futures
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "server"))
import test_server  # noqa: E402  (the tests' server process and flight helpers)


def rss_kib(pid):
    with open(f"/proc/{pid}/status", encoding="utf-8") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    """CPU time of the server and of its verifiers that ended, in seconds."""
    with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    ticks = sum(int(value) for value in fields[11:15])  # utime, stime, cutime, cstime
    return ticks / os.sysconf("SC_CLK_TCK")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--postgres-file")
    parser.add_argument("--flights", type=int, default=2000)
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--cores", default="0")
    parser.add_argument("--workers", type=int, default=1)
    args = parser.parse_args()
    test_server.ARGS = argparse.Namespace(build=args.build, postgres_file=args.postgres_file)
    with tempfile.TemporaryDirectory(prefix="veltrask-board-bench-") as work:
        test_server.WORK = work
        replays = [test_server.flight("gates", test_server.fresh_name(f"bench{i}"),
                                      test_server.climbing(8 + i % 7, 2 + i % 4))
                   for i in range(args.clients)]
        with test_server.Server(test_server.store_url(),
                                ["--flights-per-minute", "1000000", "--workers",
                                 str(args.workers)]) as server:
            subprocess.run(["taskset", "-a", "-p", "-c", args.cores, str(server.process.pid)],
                           check=True, capture_output=True)
            before = rss_kib(server.process.pid)
            cpu_before = cpu_seconds(server.process.pid)
            per_client = args.flights // args.clients
            latencies = []

            def client(index):
                times = []
                for _ in range(per_client):
                    started = time.perf_counter()
                    status, body = test_server.post(server.port, replays[index])
                    times.append(time.perf_counter() - started)
                    if status != 201:
                        raise RuntimeError(f"post answered {status}: {body}")
                return times

            started = time.perf_counter()
            with concurrent.futures.ThreadPoolExecutor(args.clients) as pool:
                for times in pool.map(client, range(args.clients)):
                    latencies += times
            elapsed = time.perf_counter() - started
            after = rss_kib(server.process.pid)
            cpu = cpu_seconds(server.process.pid) - cpu_before
            latencies.sort()
            store = "PostgreSQL" if args.postgres_file else "SQLite"
            print(f"store {store}, server on cpus {args.cores}, {args.workers} verifier(s), "
                  f"{args.clients} clients")
            print(f"flights entered: {len(latencies)} in {elapsed:.1f} s: "
                  f"{len(latencies) / elapsed:.1f} a second")
            print(f"CPU of the server and its verifiers: {1000 * cpu / len(latencies):.2f} ms a "
                  f"flight: {len(latencies) / cpu:.1f} flights a second on one free core")
            print(f"post answered: p50 {1000 * statistics.median(latencies):.1f} ms, "
                  f"p99 {1000 * latencies[int(0.99 * (len(latencies) - 1))]:.1f} ms")
            print(f"server memory: {before} KiB at the start, {after} KiB after")


if __name__ == "__main__":
    main()
