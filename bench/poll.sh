#!/usr/bin/env bash
# Polling a job while its worker updates it: wrk on GET /api/jobs/<id> and on
# GET /api/health at 64 connections with "Connection: close", in one run, while
# another thread updates that job thousands of times a second.
# Usage: bench/poll.sh [seconds per run]   (installs wrk when missing; builds Release first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

source bench/common.sh
need_bench_tools
build_release quorvane_poll_bench_server

log=$home/updates.log
port=$(free_port)
job=0123456789abcdef0123456789abcdef
build/release/quorvane_poll_bench_server "$port" "$job" 2>"$log" &
wait_for "$port"

read -r h_rps h_p99 < <(measure "http://127.0.0.1:$port/api/health" 64)
read -r j_rps j_p99 < <(measure "http://127.0.0.1:$port/api/jobs/$job" 64)
printf '%-22s %10s %10s\n' route "rps" "p99 ms"
printf '%-22s %10s %10s\n' "GET /api/health" "$h_rps" "$h_p99"
printf '%-22s %10s %10s\n' "GET /api/jobs/<id>" "$j_rps" "$j_p99"
awk -v a="$j_rps" -v b="$h_rps" 'BEGIN {printf "job lookup / health: %.1f%%\n", 100 * a / b}'
echo "job $(tail -n 1 "$log")"
