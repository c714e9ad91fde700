#!/usr/bin/env bash
# CPU the game uses while it stands paused, in a virtual X server:
#   bench/paused_cpu.sh GAME_BINARY [SECONDS]
# Measures three paused states for SECONDS each (default 10): the start screen, after 'P' in
# flight, and the end screen after a crash. Prints CPU seconds and the share of one core.
set -euo pipefail
game="$(realpath "$1")"
seconds="${2:-10}"
hz="$(getconf CLK_TCK)"

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"

cd "$work"
"$game" 2 bench >trace.txt &
game_pid=$!
bench_pids+=("$game_pid")
wid="$(bench_window)"
xdotool windowfocus --sync "$wid"

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
measure() {
  local before after
  before="$(cpu_ticks)"
  sleep "$seconds"
  after="$(cpu_ticks)"
  awk -v label="$1" -v t="$((after - before))" -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%-28s %6.2f s CPU in %d s (%.2f%% of a core)\n", label, t / hz, s, 100 * t / hz / s }'
}

sleep 1
measure "paused at start:"
xdotool key u
sleep 0.2
xdotool key p
sleep 0.5
measure "paused with 'P' in flight:"
xdotool key u
# Falling without space held, the craft hits the floor within a second.
for _ in $(seq 100); do grep -q "Crashed" trace.txt && break; sleep 0.1; done
sleep 0.5
measure "paused at the end screen:"
