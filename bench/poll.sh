#!/usr/bin/env bash
# Polling a job while its worker updates it: wrk on GET /api/jobs/<id> and on
# GET /api/health at 64 connections with "Connection: close", in one run, while
# another thread updates that job thousands of times a second.
# Usage: bench/poll.sh [seconds per run]   (needs wrk; builds Release first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

command -v wrk >/dev/null || { echo "bench/poll.sh needs wrk (apt-get install wrk)" >&2; exit 1; }
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >/dev/null
cmake --build build/release --target quorvane_poll_bench_server -j 2 >/dev/null

log=$(mktemp)
trap 'kill $(jobs -p) 2>/dev/null; rm -f "$log"' EXIT
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
job=0123456789abcdef0123456789abcdef
build/release/quorvane_poll_bench_server "$port" "$job" 2>"$log" &
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done

measure() {  # path -> "rps p99_ms"
  wrk -t 2 -c 64 -d "${seconds}s" --latency -H "Connection: close" "http://127.0.0.1:$port$1" |
    awk '/Requests\/sec/ {rps=$2}
         / 99%/ {v=$2; if (v ~ /us$/) {sub("us","",v); v/=1000} else if (v ~ /ms$/) {sub("ms","",v)} else if (v ~ /s$/) {sub("s","",v); v*=1000}; p99=v}
         END {printf "%.0f %.2f\n", rps, p99}'
}

read -r h_rps h_p99 < <(measure /api/health)
read -r j_rps j_p99 < <(measure "/api/jobs/$job")
printf '%-22s %10s %10s\n' route "rps" "p99 ms"
printf '%-22s %10s %10s\n' "GET /api/health" "$h_rps" "$h_p99"
printf '%-22s %10s %10s\n' "GET /api/jobs/<id>" "$j_rps" "$j_p99"
awk -v a="$j_rps" -v b="$h_rps" 'BEGIN {printf "job lookup / health: %.1f%%\n", 100 * a / b}'
echo "job $(tail -n 1 "$log")"
