#!/usr/bin/env bash
# A look-up and a video download of local DASH media through Quorvane's API,
# against the engine's look-up and download run directly as two commands with
# the same arguments; prints both totals, their ratio, how soon the first
# progress came, and the CPU time Quorvane itself used. The engine is
# Debian's, or the file QUORVANE_REAL_ENGINE names.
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
