#!/usr/bin/env bash
# Requests per second and p99 latency with "Connection: close": GET /api/health
# at 1, 16 and 64 connections, and GET / (index.html) and a 100 KB file at 16,
# for Quorvane and for a reference server written with Python's standard
# library; then start-up time and idle memory.
# Usage: bench/http.sh [seconds per run]   (needs wrk; builds Release first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

command -v wrk >/dev/null || { echo "bench/http.sh needs wrk (apt-get install wrk)" >&2; exit 1; }
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >/dev/null
cmake --build build/release --target quorvane -j 2 >/dev/null

home=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$home"' EXIT
python=/usr/bin/python3
[[ -x $python ]] || python=python3

free_port() { $python -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for() { for _ in $(seq 200); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return; sleep 0.05; done; }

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

measure() {  # port connections [path] -> "rps p99_ms"
  wrk -t "$(( $2 < 2 ? 1 : 2 ))" -c "$2" -d "${seconds}s" --latency -H "Connection: close" \
      "http://127.0.0.1:$1${3:-/api/health}" |
    awk '/Requests\/sec/ {rps=$2}
         / 99%/ {v=$2; if (v ~ /us$/) {sub("us","",v); v/=1000} else if (v ~ /ms$/) {sub("ms","",v)} else if (v ~ /s$/) {sub("s","",v); v*=1000}; p99=v}
         END {printf "%.0f %.2f\n", rps, p99}'
}

printf '%-26s %12s %9s %14s %9s %7s\n' "request, connections" "quorvane rps" "p99 ms" "reference rps" "p99 ms" ratio
row() {  # label connections path
  read -r q_rps q_p99 < <(measure "$q_port" "$2" "$3")
  read -r r_rps r_p99 < <(measure "$r_port" "$2" "$3")
  printf '%-26s %12s %9s %14s %9s %7s\n' "$1, $2" "$q_rps" "$q_p99" "$r_rps" "$r_p99" \
    "$(awk -v a="$q_rps" -v b="$r_rps" 'BEGIN {printf "%.1fx", (b > 0 ? a / b : 0)}')"
}
for c in 1 16 64; do row "GET /api/health" "$c" /api/health; done
row "GET / (index.html)" 16 /
row "GET /asset-100k.bin" 16 /asset-100k.bin
kill %1 %2 2>/dev/null || true
wait 2>/dev/null || true

$python bench/first_answer.py build/release/quorvane "$home" "$(free_port)" 10
