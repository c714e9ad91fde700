#!/usr/bin/env bash
# Start-up cost of a level whose boxes all use one texture file, in a virtual X server:
#   bench/shared_texture.sh GAME_BINARY [BOXES]
# Writes a level of BOXES (default 1000) textured boxes naming the same 256 x 256 texture, starts
# the game on it, quits with 'Q' once the level is loaded, and prints the whole process's time
# and peak memory as /usr/bin/time -v measures them. The level is built with the level tool,
# found beside the game in the build tree unless LEVEL_TOOL names it.
set -euo pipefail
game="$(realpath "$1")"
boxes="${2:-1000}"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
tool="$(bench_level_tool "$game")"
cd "$work"

{
  printf '[course]\nx = [-5, 5]\nheight = [-5, 5]\ndistance = [0, %d]\ncolor = "#ffffff"\n' \
    "$((boxes * 10))"
  for ((i = 0; i < boxes; i++)); do
    printf '[[box]]\nx = [-5, 5]\nheight = [-5, 5]\ndistance = [%d, %d]\ntexture = "wall.raw"\n' \
      "$((i * 10))" "$((i * 10 + 2))"
  done
} >shared.toml
"$tool" build shared.toml -o shared.lvl
# Any 256 x 256 RGB picture will do: 196,608 bytes of a grey.
head -c 196608 /dev/zero | tr '\0' '\200' >wall.raw

/usr/bin/time -v -o time.txt "$game" 2 bench shared.lvl >trace.txt &
runner=$!
bench_wait_loaded trace.txt
wid="$(bench_window)"
xdotool windowfocus --sync "$wid" key q
wait "$runner" || true
echo "textured boxes: $boxes, distinct texture names: $(grep -o 'texture  = [0-9]*' trace.txt | sort -u | wc -l)"
grep -E "Elapsed|Maximum resident|Exit status" time.txt
