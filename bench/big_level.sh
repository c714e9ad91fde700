#!/usr/bin/env bash
# The real game on a level of many boxes, in a virtual X server: load time, ticks per second in
# flight and peak memory.
#   bench/big_level.sh GAME_BINARY LEVEL_WRITER BOXES along|view [SECONDS]
# LEVEL_WRITER is build/bench/veltrask_bench_level (see write_bench_level.cpp for the layouts).
# along: the flight starts at speed 2 and falls under the boxes; view: it starts at speed 0.1 and
# climbs (space held) through a block of boxes that all stay within sight. The load time runs
# from the start of the process to the trace "[*] Level loaded."; the ticks are counted over
# SECONDS (default 5) after a second of flight; peak memory is /usr/bin/time's maximum resident
# set size of the whole run. The game writes its traces a line at a time (stdbuf), so that the
# load is seen when it ends.
set -euo pipefail
game="$(realpath "$1")"
writer="$(realpath "$2")"
boxes="$3"
layout="$4"
seconds="${5:-5}"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
cd "$work"
"$writer" boxes.lvl "$boxes" "$layout"
size="$(stat -c %s boxes.lvl)"
speed=2
[ "$layout" = view ] && speed=0.1

started="$(date +%s.%N)"
/usr/bin/time -v -o time.txt stdbuf -oL "$game" "$speed" bench boxes.lvl >trace.txt 2>stderr.txt &
game_pid=$!
bench_pids+=("$game_pid")
loaded=""
for _ in $(seq 6000); do
  if grep -q '^\[\*\] Level loaded' trace.txt; then loaded="$(date +%s.%N)"; break; fi
  if ! kill -0 "$game_pid" 2>/dev/null; then break; fi
  sleep 0.01
done
if [ -z "$loaded" ]; then
  wait "$game_pid" || true
  echo "boxes: $boxes ($layout), file: $size bytes: not loaded: $(grep '^\[E\]' trace.txt || true)"
  awk -F': ' '/Maximum resident/ { printf "peak RSS: %.0f MB\n", $2 * 1024 / 1e6 }' time.txt
  exit 0
fi
bench_wait_loaded trace.txt
wid="$(bench_window)"
xdotool windowfocus --sync "$wid" key u
[ "$layout" = view ] && xdotool keydown space
sleep 1
ticks() { grep -c '^\[D\] !!! gluLookAt' trace.txt || true; }
before="$(ticks)"
sleep "$seconds"
after="$(ticks)"
[ "$layout" = view ] && xdotool keyup space
xdotool key q
wait "$game_pid" || true
if grep -q '^\[D\] Crashed\|you won' trace.txt; then echo "the flight ended early" >&2; exit 1; fi
awk -v n="$((after - before))" -v s="$seconds" -v b="$boxes" -v l="$layout" -v f="$size" \
  -v t0="$started" -v t1="$loaded" \
  'BEGIN { printf "boxes: %d (%s), file: %.0f MB, load: %.2f s, ticks per second: %.1f\n",
           b, l, f / 1e6, t1 - t0, n / s }'
awk -F': ' -v f="$size" '/User time/ { u = $2 } /System time/ { s = $2 }
  /Maximum resident/ { m = $2 }
  END { printf "peak RSS: %.0f MB (%.2f x the file), CPU of the whole run: %.1f s user, %.1f s system\n",
        m * 1024 / 1e6, m * 1024 / f, u, s }' time.txt
