#!/usr/bin/env bash
# The time of POST /api/inspect for a YouTube link that the engine stand-in maps
# to local media and answers with the real engine, against the same look-up run
# directly with the same engine arguments, and of the same link looked up
# again. Usage: bench/inspect.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}

source bench/common.sh
build_release quorvane
serve_test_media
export QUORVANE_ENGINE_LOG="$home/engine.log"

port=$(free_port)
HOME=$home build/release/quorvane --port "$port" --no-open >/dev/null &
wait_for "$port"
# The direct run gets the same HOME, so both see the same engine cache.
HOME=$home $python bench/inspect.py "$port" "$QUORVANE_ENGINE_LOG" "$runs"
