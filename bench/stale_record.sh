#!/usr/bin/env bash
# A download from a kept look-up record whose media addresses have expired
# (they answer 403, as YouTube's do), two ways with the same engine on the
# local test media: one run told --abort-on-error beside --load-info-json,
# which goes on to the video's own page in the same process (what Quorvane
# does), against a run from the record that fails followed by a second run
# from the link. Prints the median wall and CPU time of N tries (default 5).
# Usage: bench/stale_record.sh [runs] [engine zip]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
zip=${2:-${QUORVANE_CURRENT_ENGINE:-$PWD/../shared/engine/yt-dlp-2026.08.19}}
[[ $runs =~ ^[1-9][0-9]?$ ]] || { echo "runs must be a whole number from 1 to 99" >&2; exit 2; }
[[ -f $zip ]] || { echo "No engine zip at $zip: pass its path, or set QUORVANE_CURRENT_ENGINE."; exit 0; }

source bench/common.sh
serve_test_media
link="http://127.0.0.1:$media_port/ProgVideo01.mp4"
engine=("$python" "$zip" --ignore-config --no-progress --quiet --no-warnings)
"${engine[@]}" -J "$link" >"$home/record.json"
# Every media address of the record, moved under /expired/.
"$python" - "$home/record.json" "http://127.0.0.1:$media_port/" <<'PY'
import json, sys
path, server = sys.argv[1], sys.argv[2]
def expire(value, key=""):
    if isinstance(value, dict):
        return {k: expire(v, k) for k, v in value.items()}
    if isinstance(value, list):
        return [expire(v) for v in value]
    if isinstance(value, str) and key != "webpage_url" and value.startswith(server):
        return server + "expired/" + value[len(server):]
    return value
with open(path) as f:
    record = json.load(f)
with open(path, "w") as f:
    json.dump(expire(record), f)
PY

# One try: "wall_ms cpu_ms" of the commands run one after the other, each
# into a fresh folder; a try that saves no file is said and counted as failed.
try_once() {
  local out="$home/out" timing="$home/timing"
  rm -rf "$out" && mkdir -p "$out"
  : >"$timing"
  local start end
  start=$(date +%s%N)
  for command in "$@"; do
    eval "/usr/bin/time -a -o \"$timing\" -f '%U %S' $command" >/dev/null 2>&1 || true
  done
  end=$(date +%s%N)
  [[ -n $(ls -A "$out") ]] || { echo "no file saved" >&2; return 1; }
  awk -v wall=$(((end - start) / 1000000)) '{cpu += ($1 + $2) * 1000} END {printf "%d %d\n", wall, cpu}' "$timing"
}

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

common="${engine[*]@Q} -f b -P ${home@Q}/out"
one_run="$common --abort-on-error --load-info-json ${home@Q}/record.json"
two_runs=("$common --load-info-json ${home@Q}/record.json" "$common ${link@Q}")

printf '%-46s %10s %10s\n' "a download from an expired record" "wall ms" "CPU ms"
for way in one two; do
  : >"$home/walls"; : >"$home/cpus"
  for ((i = 0; i < runs; i++)); do
    if [[ $way == one ]]; then figures=$(try_once "$one_run"); else figures=$(try_once "${two_runs[@]}"); fi
    echo "${figures% *}" >>"$home/walls"
    echo "${figures#* }" >>"$home/cpus"
  done
  label=$([[ $way == one ]] && echo "one run, --abort-on-error (Quorvane)" || echo "a failed run, then a second from the link")
  printf '%-46s %10s %10s\n' "$label" "$(median <"$home/walls")" "$(median <"$home/cpus")"
done
