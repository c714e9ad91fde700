# shellcheck shell=bash
# Sourced by the bench scripts: starts a virtual X server on a free display, exports DISPLAY,
# makes a scratch folder `work`, and stops the server and removes the folder on exit. A script
# that starts more processes adds them to `bench_pids`. The helpers below find the level tool,
# wait for a level to load and find the game's window.
bench_pids=()
display=90
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
work="$(mktemp -d)"
Xvfb ":$display" -screen 0 800x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
bench_pids+=($!)
bench_cleanup() {
  local pid
  for pid in "${bench_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap bench_cleanup EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

# The level tool for the game binary $1: beside it in the build tree, unless LEVEL_TOOL names it.
bench_level_tool() { realpath "${LEVEL_TOOL:-$(dirname "$1")/../tools/veltrask3d-level}"; }

# Waits up to a minute for the game's trace file $1 to say the level is loaded.
bench_wait_loaded() {
  for _ in $(seq 600); do grep -q "loadlevel finished" "$1" && return 0; sleep 0.1; done
  echo "the level did not load within a minute" >&2
  return 1
}

# Prints the game window's id once it shows, waiting up to 10 s.
bench_window() {
  local wid
  for _ in $(seq 100); do
    wid="$(xdotool search --name '^Veltrask3D$' 2>/dev/null | head -1)" && [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "no game window within 10 s" >&2; return 1; }
  echo "$wid"
}
