#!/usr/bin/env bash
# The pace of the game's ticks on an empty course, in a virtual X server:
#   bench/tick_pace.sh GAME_BINARY [SECONDS] [SPANS]
# Unpauses the game on a course with nothing in it and no floor in reach, counts the ticks it
# traces in SPANS spans (default 3) of SECONDS each (default 3) and prints each span's ticks a
# second: 40 is the game's pace, one tick every 25 ms. Then stops the game for a second
# (SIGSTOP) and counts the ticks in the first 0.25 s after it goes on: about 10 when it keeps
# its pace, more when it makes up for the time lost in a burst.
set -euo pipefail
game="$(realpath "$1")"
seconds="${2:-3}"
spans="${3:-3}"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
tool="$(bench_level_tool "$game")"
cd "$work"

printf '[course]\nx = [-20, 20]\nheight = [-10000000, 10000000]\ndistance = [0, 1000000]\n' \
  >open.toml
"$tool" build open.toml -o open.lvl

"$game" 2 bench open.lvl >trace.txt &
game_pid=$!
bench_pids+=("$game_pid")
bench_wait_loaded trace.txt
wid="$(bench_window)"
xdotool windowfocus --sync "$wid" key u
ticks() { grep -c '^\[D\] !!! gluLookAt' trace.txt || true; }
for _ in $(seq 100); do [ "$(ticks)" -gt 0 ] && break; sleep 0.05; done

for ((span = 1; span <= spans; span++)); do
  before="$(ticks)"
  started="$(date +%s.%N)"
  sleep "$seconds"
  after="$(ticks)"
  ended="$(date +%s.%N)"
  awk -v n="$((after - before))" -v a="$started" -v b="$ended" -v span="$span" \
    'BEGIN { printf "span %d: %.1f ticks a second\n", span, n / (b - a) }'
done

kill -STOP "$game_pid"
sleep 1
before="$(ticks)"
kill -CONT "$game_pid"
sleep 0.25
echo "ticks in the first 0.25 s after a 1 s stop: $(($(ticks) - before))"
xdotool key q
wait "$game_pid" || true
