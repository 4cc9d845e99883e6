#!/usr/bin/env bash
# Builds the fuzz targets with clang (address and undefined-behaviour
# sanitizers, libFuzzer) and runs each for SECONDS (default 5), keeping its
# corpus under build/fuzz/corpus. Usage: tests/fuzz/run.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-5}
folder=build/fuzz
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
targets=(request_head json_depth link_validation path_resolution)

CC=clang CXX=clang++ cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_FUZZ=ON \
  "-DQUORVANE_SANITIZE=address;undefined" -DQUORVANE_TESTS=OFF -DQUORVANE_DESKTOP=OFF >/dev/null
cmake --build "$folder" -j "$jobs" --target "${targets[@]/%/_fuzz}" >/dev/null
for target in "${targets[@]}"; do
  corpus="$folder/corpus/$target"
  mkdir -p "$corpus"
  # The last line libFuzzer prints names the executions it reached.
  "$folder/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus" 2>&1 |
    awk -v name="$target" '/stat::number_of_executed_units/ {print "fuzz " name ": " $2 " executions"} /ERROR|SUMMARY/ {print; failed=1} END {exit failed}'
done
