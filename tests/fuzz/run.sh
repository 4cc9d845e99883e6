#!/usr/bin/env bash
# Runs each fuzz target for SECONDS (default 5), keeping its corpus under
# build/fuzz/corpus. Given FOLDER, a build folder configured with clang and
# QUORVANE_FUZZ=ON (./test.command's address-sanitizer tree is one), the
# targets are built there; without it, build/fuzz is configured for them
# (clang, address and undefined-behaviour sanitizers, libFuzzer).
# Usage: tests/fuzz/run.sh [SECONDS [FOLDER]]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-5}
folder=${2:-}
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
targets=(request_head json_depth link_validation path_resolution)

if [[ -z $folder ]]; then
  folder=build/fuzz
  cmake -S . -B "$folder" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_FUZZ=ON \
    "-DQUORVANE_SANITIZE=address;undefined" -DQUORVANE_TESTS=OFF -DQUORVANE_DESKTOP=OFF >/dev/null
elif ! grep -q '^QUORVANE_FUZZ:BOOL=ON$' "$folder/CMakeCache.txt" 2>/dev/null; then
  echo "fuzz: $folder is not a build folder configured with QUORVANE_FUZZ=ON" >&2
  exit 2
fi
cmake --build "$folder" -j "$jobs" --target "${targets[@]/%/_fuzz}" >/dev/null
for target in "${targets[@]}"; do
  corpus="build/fuzz/corpus/$target"
  mkdir -p "$corpus"
  # The last line libFuzzer prints names the executions it reached.
  "$folder/${target}_fuzz" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 "$corpus" 2>&1 |
    awk -v name="$target" '/stat::number_of_executed_units/ {print "fuzz " name ": " $2 " executions"} /ERROR|SUMMARY/ {print; failed=1} END {exit failed}'
done
