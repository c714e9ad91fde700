#!/usr/bin/env bash
# Runs the sound benchmark in a virtual X server, the sound played into openal-soft's null back
# end (it mixes as for a sound card and throws the result away) unless ALSOFT_DRIVERS says
# otherwise:
#   bench/sound_cost.sh SOUND_BENCH_BINARY [BENCHMARK OPTIONS...]
set -euo pipefail
binary="$(realpath "$1")"
shift
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}" "$binary" "$@"
