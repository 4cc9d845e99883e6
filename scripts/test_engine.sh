#!/usr/bin/env bash
# Makes the downloader engine's pinned current release available to the
# tests of the engine that YouTube still serves, and prints its path on
# standard output (nothing when there is none). Looked for, in this order:
#   - the file QUORVANE_CURRENT_ENGINE names;
#   - ../shared/engine/ beside the checkout;
#   - this user's cache (a copy fetched earlier);
#   - the engine's release channel (QUORVANE_TEST_ENGINE_RELEASES overrides
#     it): its SHA2-256SUMS must carry a good signature of the engine's
#     release key (scripts/engine-release-key.asc, or the armored key that
#     QUORVANE_TEST_ENGINE_KEY names), and the file the sum published there;
#     it is then kept in the cache.
# A file found on disk is used only when its SHA-256 is one pinned below (the
# release as packed for this project, or the channel's file once checked).
# Everything said to the person goes to standard error, one line each.
# With CI=true, no release is a failure (exit 1), since the run would
# otherwise pass without testing the engine that matters.
set -uo pipefail

version=2026.08.19
name="yt-dlp-$version"
# The sum of the release as packed from the engine's source for this project.
pinned_sums=(44cc7cc265e7b939e23b0801d3792917fb59ba783d4c85029ee465f27820da15)
here=$(cd "$(dirname "$0")/.." && pwd)
releases=${QUORVANE_TEST_ENGINE_RELEASES:-https://github.com/yt-dlp/yt-dlp/releases/download}
key=${QUORVANE_TEST_ENGINE_KEY:-$here/scripts/engine-release-key.asc}
cache="${XDG_CACHE_HOME:-$HOME/.cache}/quorvane-tests"

sum_of() { sha256sum "$1" 2>/dev/null | cut -d' ' -f1; }

# Whether $1 is a file whose sum is pinned, or the one recorded beside it
# when it was fetched and checked.
trusted() {
  [[ -f $1 && -r $1 ]] || return 1
  local sum pin
  sum=$(sum_of "$1")
  for pin in "${pinned_sums[@]}"; do [[ $sum == "$pin" ]] && return 0; done
  [[ -f $1.sha256 && $(cat "$1.sha256") == "$sum" ]]
}

found() { echo "$1"; exit 0; }

if [[ -n ${QUORVANE_CURRENT_ENGINE:-} ]]; then
  trusted "$QUORVANE_CURRENT_ENGINE" && found "$QUORVANE_CURRENT_ENGINE"
  echo "QUORVANE_CURRENT_ENGINE names $QUORVANE_CURRENT_ENGINE, which is not the engine's release $version (its SHA-256 is not the pinned one)." >&2
fi
beside="$here/../shared/engine/$name"
if [[ -e $beside ]]; then
  beside=$(cd "$(dirname "$beside")" && pwd)/$name
  trusted "$beside" && found "$beside"
  echo "$beside is not the engine's release $version (its SHA-256 is not the pinned one); not used." >&2
fi
trusted "$cache/$name" && found "$cache/$name"

# Fetch it from the release channel, checking the signature, then the sum.
fetch() {
  local scratch=$1
  command -v curl >/dev/null || { echo "curl is not installed"; return 1; }
  local get=(curl -fsSL --proto '=https,http' --max-time 300 --retry 2)
  "${get[@]}" -o "$scratch/SHA2-256SUMS" "$releases/$version/SHA2-256SUMS" 2>/dev/null &&
    "${get[@]}" -o "$scratch/SHA2-256SUMS.sig" "$releases/$version/SHA2-256SUMS.sig" 2>/dev/null ||
    { echo "the release channel could not be reached (no network?)"; return 1; }
  if command -v gpg >/dev/null && command -v gpgv >/dev/null; then
    mkdir -m 700 "$scratch/gnupg" &&
      gpg --batch --homedir "$scratch/gnupg" --dearmor <"$key" >"$scratch/key.gpg" 2>/dev/null &&
      gpgv --keyring "$scratch/key.gpg" "$scratch/SHA2-256SUMS.sig" "$scratch/SHA2-256SUMS" >/dev/null 2>&1 ||
      { echo "its SHA2-256SUMS does not carry a good signature of the engine's release key"; return 1; }
  else
    echo "gpg and gpgv are needed to check the release's signature"
    return 1
  fi
  # The one-file release, "yt-dlp", runs with python3 like the packed copy.
  local want
  want=$(awk '$2 == "yt-dlp" || $2 == "*yt-dlp" { print $1; exit }' "$scratch/SHA2-256SUMS")
  [[ $want =~ ^[0-9a-f]{64}$ ]] || { echo "its SHA2-256SUMS names no yt-dlp file"; return 1; }
  "${get[@]}" --max-filesize 300000000 -o "$scratch/yt-dlp" "$releases/$version/yt-dlp" 2>/dev/null ||
    { echo "its yt-dlp file could not be fetched"; return 1; }
  [[ $(sum_of "$scratch/yt-dlp") == "$want" ]] || { echo "its yt-dlp file is not the one its sums name"; return 1; }
  mkdir -p "$cache" && chmod 755 "$scratch/yt-dlp" &&
    echo "$want" >"$cache/$name.sha256.part" && mv "$scratch/yt-dlp" "$cache/$name" &&
    mv "$cache/$name.sha256.part" "$cache/$name.sha256" || { echo "it could not be kept in $cache"; return 1; }
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if reason=$(fetch "$scratch"); then
  echo "Fetched the engine's release $version from its release channel into $cache." >&2
  found "$cache/$name"
fi
if [[ ${CI:-} == true ]]; then
  echo "The engine's release $version, which the tests of the current engine need, is missing: it is not at ../shared/engine/$name beside the checkout nor named by QUORVANE_CURRENT_ENGINE, and fetching it failed: $reason." >&2
  exit 1
fi
echo "The engine's release $version could not be fetched, so the tests of the current engine will be skipped: $reason." >&2
exit 0
