# Sourced by the bench scripts: starts a virtual X server on a free display, exports DISPLAY,
# makes a scratch folder `work`, and stops the server and removes the folder on exit. A script
# that starts more processes adds them to `bench_pids`.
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
