#!/usr/bin/env bash
# Ticks per second of the real game flying a level file of many boxes, in a virtual X server:
#   bench/tick_rate.sh GAME_BINARY [BOXES] [SECONDS]
# Writes a level of BOXES (default 100000) coloured boxes, one every 10 units along the course
# and overhead, starts the game on it, unpauses it, lets the craft fall (no key held) for
# SECONDS (default 5) and counts the ticks it traces. The level is built with the level tool,
# found beside the game in the build tree unless LEVEL_TOOL names it.
set -euo pipefail
game="$(realpath "$1")"
boxes="${2:-100000}"
seconds="${3:-5}"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
tool="$(bench_level_tool "$game")"
cd "$work"

{
  printf '[course]\nx = [-20, 20]\nheight = [-1000000, 50]\ndistance = [0, %d]\n' \
    "$((boxes * 10 + 1000))"
  printf 'color = "#333333"\n'
  for ((i = 0; i < boxes; i++)); do
    printf '[[box]]\nx = [-20, 20]\nheight = [5, 15]\ndistance = [%d, %d]\ncolor = "#d05a2a"\n' \
      "$((i * 10))" "$((i * 10 + 2))"
  done
} >boxes.toml
"$tool" build boxes.toml -o boxes.lvl

"$game" 2 bench boxes.lvl >trace.txt &
game_pid=$!
bench_pids+=("$game_pid")
bench_wait_loaded trace.txt
wid="$(bench_window)"
xdotool windowfocus --sync "$wid" key u
sleep 1  # the first ticks, while the picture settles
ticks() { grep -c '^\[D\] !!! gluLookAt' trace.txt || true; }
before="$(ticks)"
sleep "$seconds"
after="$(ticks)"
xdotool key q
wait "$game_pid" || true
if grep -q '^\[D\] Crashed\|you won' trace.txt; then echo "the flight ended early" >&2; exit 1; fi
awk -v n="$((after - before))" -v s="$seconds" -v b="$boxes" \
  'BEGIN { printf "boxes: %d, ticks in %d s: %d, ticks per second: %.1f\n", b, s, n, n / s }'
