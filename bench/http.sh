#!/usr/bin/env bash
# Requests per second and p99 latency with "Connection: close": GET /api/health
# at 1, 16 and 64 connections, and GET / (index.html) and a 100 KB file at 16,
# for Quorvane and for a reference server written with Python's standard
# library; then start-up time and idle memory.
# Usage: bench/http.sh [seconds per run]   (needs wrk; builds Release first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

source bench/common.sh
need_wrk
build_release quorvane

# An installed copy, so that its web folder can hold the benchmark's files.
prefix=$home/prefix
mkdir -p "$prefix/bin" "$prefix/share/quorvane/web"
cp build/release/quorvane "$prefix/bin/"
cp -R web/. "$prefix/share/quorvane/web/"
[[ -f "$prefix/share/quorvane/web/index.html" ]] ||
  head -c 4096 /dev/zero | tr '\0' 'x' > "$prefix/share/quorvane/web/index.html"
head -c 102400 /dev/urandom > "$prefix/share/quorvane/web/asset-100k.bin"

q_port=$(free_port)
HOME=$home "$prefix/bin/quorvane" --port "$q_port" --no-open >/dev/null &
r_port=$(free_port)
$python bench/reference_server.py "$r_port" "$home/Downloads/Quorvane" "$prefix/share/quorvane/web" 2>/dev/null &
wait_for "$q_port"
wait_for "$r_port"

printf '%-26s %12s %9s %14s %9s %7s\n' "request, connections" "quorvane rps" "p99 ms" "reference rps" "p99 ms" ratio
row() {  # label connections path
  read -r q_rps q_p99 < <(measure "http://127.0.0.1:$q_port$3" "$2")
  read -r r_rps r_p99 < <(measure "http://127.0.0.1:$r_port$3" "$2")
  printf '%-26s %12s %9s %14s %9s %7s\n' "$1, $2" "$q_rps" "$q_p99" "$r_rps" "$r_p99" \
    "$(awk -v a="$q_rps" -v b="$r_rps" 'BEGIN {printf "%.1fx", (b > 0 ? a / b : 0)}')"
}
for c in 1 16 64; do row "GET /api/health" "$c" /api/health; done
row "GET / (index.html)" 16 /
row "GET /asset-100k.bin" 16 /asset-100k.bin
kill %1 %2 2>/dev/null || true
wait 2>/dev/null || true

$python bench/first_answer.py build/release/quorvane "$home" "$(free_port)" 10
