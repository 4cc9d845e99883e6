#!/usr/bin/env bash
# Fetches the engine a package carries with Quorvane's own updater, and copies
# the release's folder to INTO; prints the engine's version as the last line.
# The built program runs in an empty home of its own, so that no engine found
# elsewhere stands in for the fetch, and is asked to update: it checks the
# signature of the channel's sums against its built-in release key, the size,
# the sum and the release's --version before it puts the release in place.
# The channel is the updater's (QUORVANE_ENGINE_RELEASES and the like move it).
# Usage: fetch_packaged_engine.sh QUORVANE INTO
set -euo pipefail

fail() {
  echo "fetch_packaged_engine.sh: $*" >&2
  exit 1
}

(($# == 2)) || fail "usage: fetch_packaged_engine.sh QUORVANE INTO"
program=$1
into=$2
[[ -x $program ]] || fail "$program is not a program"
[[ -e $into ]] && fail "$into is there already"
for tool in curl python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing"
done

home=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-engine.XXXXXX")
server=""
finish() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$home"
}
trap finish EXIT

log=$home/server.log
HOME=$home env -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_CONFIG_HOME "$program" --port 0 --no-open >"$log" 2>&1 &
server=$!
address=""
for _ in $(seq 1 240); do
  address=$(sed -n 's/^Quorvane is ready at \(http[^ ]*\).*/\1/p' "$log" | head -n 1)
  [[ -n $address ]] && break
  kill -0 "$server" 2>/dev/null || fail "Quorvane did not start: $(tail -n 3 "$log")"
  sleep 0.25
done
[[ -n $address ]] || fail "Quorvane did not start within a minute"
address=${address%/}

# A check may be under way from the start already: the request then joins it.
curl -fsS -X POST "$address/api/engine/update" >/dev/null || fail "Quorvane did not take the request to update"
state=""
for _ in $(seq 1 1200); do
  answer=$(curl -fsS "$address/api/engine") || fail "Quorvane stopped answering while it fetched the engine"
  state=$(python3 -c 'import json, sys
update = json.load(sys.stdin)["update"]
print(update["state"] or "", update["version"] or "", update["error"] or "", sep="\x1f")' <<<"$answer")
  case ${state%%$'\x1f'*} in
    done | failed | off) break ;;
  esac
  sleep 0.5
done
# A separator that is no white space: empty fields stay in their places.
IFS=$'\x1f' read -r outcome version error <<<"$state" || true
case $outcome in
  done) ;;
  failed) fail "the engine could not be fetched: $error" ;;
  off) fail "engine updates are turned off for this program" ;;
  *) fail "the engine was not fetched within 10 minutes" ;;
esac

# The runtime folder as macOS and Linux name it.
engine=""
for runtime in "$home/Library/Application Support/Quorvane/runtime" "$home/.local/share/quorvane/runtime"; do
  [[ -e $runtime/yt-dlp ]] && engine=$(python3 -c 'import os, sys; print(os.path.realpath(sys.argv[1]))' "$runtime/yt-dlp")
done
[[ -n $engine ]] || fail "the updater put no engine in place"
mkdir -p "$(dirname "$into")"
cp -R "$(dirname "$engine")" "$into"
# The packaged app looks for its engine as "yt-dlp" in this folder.
[[ $(basename "$engine") == yt-dlp ]] || ln -s "$(basename "$engine")" "$into/yt-dlp"
[[ -n $version ]] || version=$("$into/$(basename "$engine")" --version)
echo "$version"
