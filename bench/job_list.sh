#!/usr/bin/env bash
# GET /api/jobs with 100 jobs of the longest titles: what writing the list
# costs in the process, then wrk at 1 and 64 connections with "Connection:
# close", with the list unchanged and with one job changing 4 times a second
# (a running download), and the server's CPU time per request.
# Usage: bench/job_list.sh [seconds per run]   (installs wrk when missing; builds Release first)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-5}

source bench/common.sh
need_bench_tools
build_release quorvane_job_list_bench_server

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

printf '%-34s %10s %10s %14s\n' run rps "p99 ms" "cpu us/req"
for changes in 0 4; do
  port=$(free_port)
  build/release/quorvane_job_list_bench_server "$port" "$changes" >"$home/figures.$changes" &
  pid=$!
  wait_for "$port"
  for connections in 1 64; do
    before=$(cpu_ticks "$pid")
    read -r rps p99 < <(measure "http://127.0.0.1:$port/api/jobs" "$connections")
    after=$(cpu_ticks "$pid")
    cpu=$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v r="$rps" -v s="$seconds" \
      'BEGIN {printf "%.1f", r > 0 ? t / hz * 1e6 / (r * s) : 0}')
    printf '%-34s %10s %10s %14s\n' "$changes changes/s, $connections connections" "$rps" "$p99" "$cpu"
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
cat "$home/figures.0"
