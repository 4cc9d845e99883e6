#!/usr/bin/env bash
# Keeps Quorvane's downloader engine current where no package manager does:
# when the engine found (Quorvane's runtime folder first, then PATH) is older
# than the minimum Quorvane knows works, fetches the current release and its
# SHA2-256SUMS from the engine's release channel into the runtime folder,
# checks the sum and that it runs, and only then puts it in place (the old
# file kept as yt-dlp.previous). Adds deno from the npm registry when no
# JavaScript runtime new enough is found. Without network it says so in one
# line and keeps what is installed. Never fails the set-up.
#
# QUORVANE_ENGINE_RELEASES overrides the release channel (tests serve one on
# 127.0.0.1); QUORVANE_ENGINE_ASSET the release file to fetch.
set -uo pipefail

MINIMUM=2026.08.19  # keep equal to MINIMUM_ENGINE_VERSION in the sources
releases=${QUORVANE_ENGINE_RELEASES:-https://github.com/yt-dlp/yt-dlp/releases/latest/download}
runtime="$HOME/Library/Application Support/Quorvane/runtime"
case "$(uname -s)" in
  Darwin) asset=${QUORVANE_ENGINE_ASSET:-yt-dlp_macos} ;;
  *) asset=${QUORVANE_ENGINE_ASSET:-yt-dlp} ;;  # one zip that python3 runs
esac

# "2026.08.19" >= "2023.03.04", part by part.
at_least() {
  local IFS=.
  local -a have=($1) want=($2)
  local i
  for ((i = 0; i < ${#want[@]}; i++)); do
    local h=$((10#${have[i]:-0})) w=$((10#${want[i]}))
    ((h > w)) && return 0
    ((h < w)) && return 1
  done
  return 0
}

version_of() { "$1" --version 2>/dev/null | head -n 1; }

sum_of() {
  if command -v sha256sum >/dev/null; then sha256sum "$1" | cut -d' ' -f1; else shasum -a 256 "$1" | cut -d' ' -f1; fi
}

engine=""
if [[ -x "$runtime/yt-dlp" ]]; then engine="$runtime/yt-dlp"; else engine=$(command -v yt-dlp || true); fi
current=""
[[ -n $engine ]] && current=$(version_of "$engine")
if [[ $current =~ ^[0-9]+(\.[0-9]+)+$ ]] && at_least "$current" "$MINIMUM"; then
  : # current enough
else
  mkdir -p "$runtime"
  work=$(mktemp -d "$runtime/.update.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  if ! curl -fsSL --max-time 300 -o "$work/$asset" "$releases/$asset" ||
     ! curl -fsSL --max-time 60 -o "$work/SHA2-256SUMS" "$releases/SHA2-256SUMS"; then
    echo "Quorvane could not reach the engine's release channel; keeping the installed engine${current:+ ($current)}."
  else
    expected=$(awk -v name="$asset" '$2 == name || $2 == "*" name {print $1; exit}' "$work/SHA2-256SUMS")
    if [[ -z $expected || $(sum_of "$work/$asset") != "$expected" ]]; then
      echo "The engine's download did not match its published checksum; keeping the installed engine${current:+ ($current)}."
    else
      chmod 755 "$work/$asset"
      fetched=$(version_of "$work/$asset")
      if [[ ! $fetched =~ ^[0-9]+(\.[0-9]+)+$ ]]; then
        echo "The engine's download does not run here; keeping the installed engine${current:+ ($current)}."
      else
        [[ -e "$runtime/yt-dlp" ]] && mv -f "$runtime/yt-dlp" "$runtime/yt-dlp.previous"
        mv -f "$work/$asset" "$runtime/yt-dlp"
        echo "Quorvane's downloader engine is now $fetched."
      fi
    fi
  fi
fi

# A JavaScript runtime for YouTube's challenges: deno 2.3+, or node 22+.
runtime_ok() {
  local deno node
  for deno in "$runtime/deno" "$(command -v deno || true)"; do
    [[ -x $deno ]] && at_least "$("$deno" --version 2>/dev/null | head -n 1 | awk '{print $2}')" 2.3 && return 0
  done
  node=$(command -v node || true)
  [[ -x $node ]] && at_least "$("$node" --version 2>/dev/null | tr -d v)" 22 && return 0
  return 1
}
if ! runtime_ok && ! command -v npm >/dev/null; then
  echo "No JavaScript runtime for the engine, and no npm to fetch deno with; the engine will offer fewer YouTube formats."
elif ! runtime_ok; then
  mkdir -p "$runtime/npm"
  if npm install --prefix "$runtime/npm" --no-audit --no-fund --loglevel=error deno@2 >/dev/null 2>&1; then
    found=$(find "$runtime/npm/node_modules/@deno" -maxdepth 2 -name deno -type f 2>/dev/null | head -n 1)
    [[ -n $found ]] && ln -sf "$found" "$runtime/deno" && echo "Installed deno for the engine's YouTube support."
  else
    echo "Quorvane could not fetch deno from the npm registry; the engine will offer fewer YouTube formats."
  fi
fi
exit 0
