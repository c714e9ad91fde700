#!/usr/bin/env bash
# Compares the shipped levels' pictures drawn in runs and a corner at a time, in a virtual X
# server (see picture_alike.cpp for the line it prints per level):
#   bench/picture_alike.sh BUILD_DIR [POSITIONS [ROUNDS]]
set -euo pipefail
build="$(realpath "$1")"
positions="${2:-50}"
rounds="${3:-3}"
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
"$build/bench/veltrask_picture_alike" "$positions" "$rounds" "$build"/levels/*.lvl 2>&1 >/dev/null
