#!/usr/bin/env bash
# `veltrask3d-level levels` of an install, first with an empty cache folder and then again: the
# wall time and peak memory of each call (/usr/bin/time), the later calls reading what the first
# one kept. Then the same after one level changed (a byte appended to a copy of the install).
#   bench/levels_call.sh PREFIX [CALLS]
# PREFIX is an install (cmake --install BUILD --prefix PREFIX); CALLS later calls (default 3).
set -euo pipefail
prefix="$(realpath "$1")"
calls="${2:-3}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -a "$prefix" "$work/prefix"
tool="$work/prefix/bin/veltrask3d-level"
export HOME="$work/home" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME"
timed() {
  /usr/bin/time -f "%e s, %M KiB peak" -o "$work/time.txt" "$tool" levels >/dev/null
  echo "$1: $(cat "$work/time.txt")"
}
timed "first call, empty cache"
for n in $(seq "$calls"); do timed "call $((n + 1))"; done
first="$(head -1 "$work/prefix/share/veltrask3d/levels.tsv" | cut -f1)"
printf '\0' >>"$work/prefix/share/veltrask3d/levels/$first.lvl"
timed "after $first changed"
timed "again"
