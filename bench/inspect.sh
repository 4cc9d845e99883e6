#!/usr/bin/env bash
# The look-up of a video not looked up before, through Quorvane (POST
# /api/inspect; the engine stand-in maps the link to local media), the first
# after start included, against the engine run alone on the same media; the
# same link again; and the memory the engines started ahead hold while idle.
# The engine is the current release as one file, as the runtime folder holds
# it (QUORVANE_BENCH_ENGINE names another). QUORVANE_BENCH_BUILD names a
# build folder whose quorvane is used as it is, instead of a Release build.
# Usage: bench/inspect.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}

source bench/common.sh
if [[ -n ${QUORVANE_BENCH_BUILD:-} ]]; then
  binary=$QUORVANE_BENCH_BUILD/quorvane
else
  build_release quorvane
  binary=build/release/quorvane
fi
serve_test_media
mkdir -p "$home/runtime" "$home/home"
install -m 755 "${QUORVANE_BENCH_ENGINE:-../shared/engine/yt-dlp-2026.08.19}" "$home/runtime/yt-dlp"
export QUORVANE_REAL_ENGINE="$home/runtime/yt-dlp"
export QUORVANE_ENGINE_LOG="$home/engine.log"
# The engine alone gets the same HOME, so both see the same engine cache.
HOME=$home/home $python bench/inspect.py "$binary" "$runs"
