#!/usr/bin/env bash
# A video download of the local DASH media through Quorvane's API, against the
# same download run directly with the engine's command line and the same
# arguments; prints the wall-time ratio and the CPU time Quorvane itself used.
# Usage: bench/download.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-8}

source bench/common.sh
build_release quorvane
serve_test_media
export QUORVANE_ENGINE_LOG="$home/engine.log"

port=$(free_port)
HOME=$home build/release/quorvane --port "$port" --no-open >/dev/null &
quorvane_pid=$!
wait_for "$port"
# The direct run writes where Quorvane does, so both pay for the same disk work.
cd "$home"
HOME=$home $python "$OLDPWD/bench/download.py" "$quorvane_pid" "$port" "$QUORVANE_ENGINE_LOG" "$runs"
