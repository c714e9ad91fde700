#!/usr/bin/env bash
# Start-up cost of a level whose boxes all use one texture file, in a virtual X server:
#   bench/shared_texture.sh GAME_BINARY [BOXES]
# Writes a level of BOXES (default 1000) textured boxes naming the same 256 x 256 texture, starts
# the game on it, quits with 'Q' once the level is loaded, and prints the whole process's time
# and peak memory as /usr/bin/time -v measures them.
set -euo pipefail
game="$(realpath "$1")"
boxes="${2:-1000}"

display=90
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
work="$(mktemp -d)"
Xvfb ":$display" -screen 0 800x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
cd "$work"

python3 - "$boxes" <<'PY'
import struct, sys
boxes = int(sys.argv[1])
def body(d0, d1):
    faces = b"".join(struct.pack("<6f", -5, -5, -d0, 1, 1, 1) for _ in range(24))
    return faces + struct.pack("<6f", -5, 5, -5, 5, d0, d1)
with open("shared.lvl", "wb") as out:
    out.write(struct.pack("<I3f", 0x3EDAF640, 0, 0, 0))
    out.write(body(0, boxes * 10.0))
    for i in range(boxes):
        out.write(b"\x40" + body(i * 10.0, i * 10.0 + 2) + b"wall.raw".ljust(15, b"\0"))
with open("wall.raw", "wb") as out:
    out.write(bytes((x * 7 + y) & 0xFF for y in range(256) for x in range(256 * 3)))
PY

/usr/bin/time -v -o time.txt "$game" 2 bench shared.lvl >trace.txt &
runner=$!
for _ in $(seq 600); do grep -q "loadlevel finished" trace.txt && break; sleep 0.1; done
wid="$(xdotool search --name '^Veltrask3D$' | head -1)"
xdotool windowfocus --sync "$wid" key q
wait "$runner" || true
echo "textured boxes: $boxes, distinct texture names: $(grep -o 'texture  = [0-9]*' trace.txt | sort -u | wc -l)"
grep -E "Elapsed|Maximum resident|Exit status" time.txt
