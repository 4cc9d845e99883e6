#!/usr/bin/env bash
# How long the downloader engine takes to answer --version in each form this
# machine has: the one-file zip that python3 runs, that zip unpacked as
# Quorvane keeps it where no self-contained build exists (started through a
# starter like Quorvane's, byte code kept after the first run), the
# self-contained build when QUORVANE_SELF_CONTAINED_ZIP names one
# (yt-dlp_linux.zip and the like: the engine's channel is not reachable
# offline), and Debian's packaged engine. Prints the median and the range of
# N runs (default 10) per form, in milliseconds.
# Usage: bench/engine_start.sh [runs] [engine zip]
set -euo pipefail
runs=${1:-10}
zip=${2:-${QUORVANE_CURRENT_ENGINE:-$(cd "$(dirname "$0")/.." && pwd)/../shared/engine/yt-dlp-2026.08.19}}
[[ $runs =~ ^[1-9][0-9]{0,2}$ ]] || { echo "runs must be a whole number from 1 to 999" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The median and range of `runs` timed runs of the command, in ms.
measure() {
  local name=$1
  shift
  local -a times=()
  local i start end
  "$@" --version >/dev/null 2>&1 || { printf '%-34s does not run here\n' "$name"; return; }  # also warms the disk cache
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" --version >/dev/null 2>&1
    end=$(date +%s%N)
    times+=($(((end - start) / 1000000)))
  done
  mapfile -t times < <(printf '%s\n' "${times[@]}" | sort -n)
  local median
  if ((runs % 2)); then median=${times[runs / 2]}; else median=$(((times[runs / 2 - 1] + times[runs / 2]) / 2)); fi
  printf '%-34s median %5d ms   (%d-%d ms, %d runs)\n' "$name" "$median" "${times[0]}" "${times[runs - 1]}" "$runs"
}

if [[ -f $zip ]]; then
  measure "one-file zip (python3 runs it)" /usr/bin/python3 "$zip"
  mkdir -p "$scratch/unpacked"
  /usr/bin/python3 -m zipfile -e "$zip" "$scratch/unpacked"
  printf '#!/bin/sh\nexec /usr/bin/python3 %q "$@"\n' "$scratch/unpacked" >"$scratch/starter"  # the zip's python3
  chmod +x "$scratch/starter"
  measure "unpacked, as Quorvane keeps it" "$scratch/starter"
else
  echo "No engine zip at $zip: pass its path, or set QUORVANE_CURRENT_ENGINE."
fi
self_contained=${QUORVANE_SELF_CONTAINED_ZIP:-}
if [[ -n $self_contained && -f $self_contained ]]; then
  mkdir -p "$scratch/self-contained"
  /usr/bin/python3 -m zipfile -e "$self_contained" "$scratch/self-contained"
  program="$scratch/self-contained/$(basename "$self_contained" .zip)"
  chmod +x "$program"
  measure "self-contained build" "$program"
else
  echo "self-contained build                not measured: set QUORVANE_SELF_CONTAINED_ZIP to its zip"
fi
[[ -x /usr/bin/yt-dlp ]] && measure "Debian's packaged engine" /usr/bin/yt-dlp
exit 0
