#!/usr/bin/env bash
# Runs the drawing benchmark in a virtual X server:
#   bench/draw_cost.sh DRAW_BENCH_BINARY [BENCHMARK OPTIONS...]
set -euo pipefail
binary="$(realpath "$1")"
shift
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
"$binary" "$@"
