#!/usr/bin/env bash
# Keeps Quorvane's downloader engine current where no package manager does:
# when the engine found (Quorvane's runtime folder first, then PATH) is older
# than the minimum Quorvane knows works, fetches the current release into the
# runtime folder and puts it in place (the old file kept as yt-dlp.previous)
# only once all of these hold, in this order, so that nothing fetched runs
# before it is known to be the engine's own release:
#   - SHA2-256SUMS carries a good signature (SHA2-256SUMS.sig) of the engine's
#     release key kept beside this script (checked with gpgv; a machine
#     without gpgv is told so and checks the sum only);
#   - the release file is no larger than 300 MB, enforced as it arrives;
#   - its sum is the published one;
#   - its --version answers within 20 s with a version no older than the
#     installed engine nor than the minimum.
# When no JavaScript runtime new enough is found, adds deno to the runtime
# folder: the npm registry's package of the deno binary for this system, at
# the version pinned below, fetched with curl (no npm needed) and used only
# once its SHA-512 is the one pinned with it (npm's lock-file integrity) and it
# answers --version with 2.3 or newer. Each refusal, and a missing network, is
# one line of output; what is installed stays as it is. Never fails the set-up.
#
# QUORVANE_ENGINE_RELEASES overrides the release channel (tests serve one on
# 127.0.0.1); QUORVANE_ENGINE_ASSET the release file to fetch;
# QUORVANE_ENGINE_KEY the armored public key the sums must be signed with;
# QUORVANE_ENGINE_MAX_BYTES and QUORVANE_ENGINE_VERSION_SECONDS the limits.
# QUORVANE_NPM_REGISTRY overrides the registry deno comes from, and
# QUORVANE_DENO_INTEGRITY its pinned integrity (tests serve a package of their own).
set -uo pipefail

MINIMUM=2026.08.19  # keep equal to MINIMUM_ENGINE_VERSION in the sources
releases=${QUORVANE_ENGINE_RELEASES:-https://github.com/yt-dlp/yt-dlp/releases/latest/download}
key=${QUORVANE_ENGINE_KEY:-$(cd "$(dirname "$0")" && pwd)/engine-release-key.asc}
max_bytes=${QUORVANE_ENGINE_MAX_BYTES:-$((300 * 1024 * 1024))}
version_seconds=${QUORVANE_ENGINE_VERSION_SECONDS:-20}
[[ $max_bytes =~ ^[0-9]{1,12}$ ]] || max_bytes=$((300 * 1024 * 1024))
[[ $version_seconds =~ ^[0-9]{1,4}$ ]] || version_seconds=20
small_bytes=$((1024 * 1024))  # the sums and their signature are a few KB
runtime="$HOME/Library/Application Support/Quorvane/runtime"
case "$(uname -s)" in
  Darwin) asset=${QUORVANE_ENGINE_ASSET:-yt-dlp_macos} ;;
  *) asset=${QUORVANE_ENGINE_ASSET:-yt-dlp} ;;  # one zip that python3 runs
esac

scratch=$(mktemp -d)
work=""
deno_work=""
trap 'rm -rf "$scratch" ${work:+"$work"} ${deno_work:+"$deno_work"}' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Whether $1 is a version this script can compare: numbers of at most nine
# digits, so that none overflows bash's arithmetic.
is_version() { [[ $1 =~ ^[0-9]{1,9}(\.[0-9]{1,9})+$ ]]; }

# "2026.08.19" >= "2023.03.04", part by part; false when $1 is no version.
at_least() {
  is_version "$1" || return 1
  local -a have want
  local i
  IFS=. read -ra have <<<"$1"
  IFS=. read -ra want <<<"$2"
  for ((i = 0; i < ${#want[@]}; i++)); do
    local h=$((10#${have[i]:-0})) w=$((10#${want[i]}))
    ((h > w)) && return 0
    ((h < w)) && return 1
  done
  return 0
}

# Runs a command for at most $1 seconds; then ends it and whatever it started
# (timeout signals its whole process group), by force 2 s later.
limited() {
  local seconds=$1
  shift
  if command -v timeout >/dev/null; then timeout -k 2 "$seconds" "$@"; else gtimeout -k 2 "$seconds" "$@"; fi
}

# The first line `$1 --version` prints; the status is the command's (124, or
# 137 when it had to be killed: still running at the limit). The output goes
# through a file, not a pipe, so that a child the program leaves behind cannot
# hold this script open.
version_of() {
  local out
  out=$(mktemp "$scratch/version.XXXXXX") || return 1
  limited "$version_seconds" "$1" --version </dev/null >"$out" 2>/dev/null
  local status=$?
  head -n 1 "$out" | tr -d '\r'
  return $status
}

sum_of() {
  if command -v sha256sum >/dev/null; then sha256sum "$1" | cut -d' ' -f1; else shasum -a 256 "$1" | cut -d' ' -f1; fi
}

# Fetches $1 into $2, stopping once more than $3 bytes arrived: curl's own
# limit only acts when the server announces the size. Returns 0 when fetched,
# 1 when the channel could not be reached, 2 when the file is too large.
fetch() {
  local url=$1 file=$2 limit=$3 seconds=$4
  curl -fsSL --max-time "$seconds" --max-filesize "$limit" -- "$url" 2>/dev/null | head -c $((limit + 1)) >"$file"
  local -a statuses=("${PIPESTATUS[@]}")
  if ((statuses[0] == 63 || $(wc -c <"$file") > limit)); then return 2; fi
  ((statuses[0] == 0 && statuses[1] == 0)) || return 1
}

# An armored public key ($1) as the binary keyring gpgv reads: the base64
# body between the armor's headers and its checksum line.
dearmor() {
  tr -d '\r' <"$1" | awk '
    /^-----BEGIN PGP PUBLIC KEY BLOCK-----$/ { inside = 1; next }
    /^-----END PGP PUBLIC KEY BLOCK-----$/ || (body && /^=/) { exit }
    inside && !body { body = ($0 == ""); next }
    body { print }' | base64 -d
}

# "2 MB" for a whole number of megabytes, else bytes.
size_text() {
  if (($1 % (1024 * 1024) == 0)); then echo "$(($1 / (1024 * 1024))) MB"; else echo "$1 bytes"; fi
}

# One line saying why the fetched engine is not used (update_engine's
# $current is the installed version).
refuse() { echo "$1; keeping the installed engine${current:+ ($current)}."; }

update_engine() {
  local engine="" current="" fetched status expected
  if [[ -x "$runtime/yt-dlp" ]]; then engine="$runtime/yt-dlp"; else engine=$(command -v yt-dlp || true); fi
  if [[ -n $engine ]]; then
    current=$(version_of "$engine")
    is_version "$current" || current=""
  fi
  [[ -n $current ]] && at_least "$current" "$MINIMUM" && return

  mkdir -p "$runtime"
  work=$(mktemp -d "$runtime/.update.XXXXXX") || return

  fetch "$releases/SHA2-256SUMS" "$work/SHA2-256SUMS" "$small_bytes" 60
  status=$?
  if ((status == 1)); then refuse "Quorvane could not reach the engine's release channel"; return; fi
  if ((status == 2)); then refuse "The engine's checksums file is larger than $(size_text "$small_bytes")"; return; fi
  # The sums come from the same server as the file: only the signature ties
  # them to the engine's own release.
  if ! command -v gpgv >/dev/null; then
    echo "gpgv is not installed, so only the engine's checksum is checked, not its signature."
  elif ! fetch "$releases/SHA2-256SUMS.sig" "$work/SHA2-256SUMS.sig" "$small_bytes" 60 ||
       ! dearmor "$key" >"$work/release-key.gpg" 2>/dev/null ||
       ! gpgv --keyring "$work/release-key.gpg" "$work/SHA2-256SUMS.sig" "$work/SHA2-256SUMS" >/dev/null 2>&1; then
    refuse "The engine's checksums do not carry a good signature of its release key"
    return
  fi
  expected=$(awk -v name="$asset" '$2 == name || $2 == "*" name {print tolower($1); exit}' "$work/SHA2-256SUMS")
  if [[ ! $expected =~ ^[0-9a-f]{64}$ ]]; then
    refuse "The engine's download did not match its published checksum"
    return
  fi

  fetch "$releases/$asset" "$work/$asset" "$max_bytes" 300
  status=$?
  if ((status == 1)); then refuse "Quorvane could not reach the engine's release channel"; return; fi
  if ((status == 2)); then refuse "The engine's download is larger than $(size_text "$max_bytes")"; return; fi
  if [[ $(sum_of "$work/$asset") != "$expected" ]]; then
    refuse "The engine's download did not match its published checksum"
    return
  fi

  chmod 755 "$work/$asset"
  fetched=$(version_of "$work/$asset")
  status=$?
  local floor=$MINIMUM
  [[ -n $current ]] && at_least "$current" "$floor" && floor=$current
  if ((status == 124 || status == 137)); then
    refuse "The engine's download did not answer --version within $version_seconds s"
  elif ((status != 0)); then
    refuse "The engine's download does not run here"
  elif ! is_version "$fetched"; then
    refuse "The engine's download did not print a version Quorvane can read"
  elif ! at_least "$fetched" "$floor"; then
    refuse "The engine's download is $fetched, older than $floor"
  else
    [[ -e "$runtime/yt-dlp" ]] && mv -f "$runtime/yt-dlp" "$runtime/yt-dlp.previous"
    mv -f "$work/$asset" "$runtime/yt-dlp"
    echo "Quorvane's downloader engine is now $fetched."
  fi
}

update_engine

# A JavaScript runtime for YouTube's challenges: deno 2.3+, or node 22+.
runtime_ok() {
  local deno node
  for deno in "$runtime/deno" "$(command -v deno || true)"; do
    [[ -x $deno ]] && at_least "$(version_of "$deno" | awk '{print $2}')" 2.3 && return 0
  done
  node=$(command -v node || true)
  [[ -x $node ]] && at_least "$(version_of "$node" | tr -d v)" 22 && return 0
  return 1
}

# deno's npm package for this system and the integrity npm's lock file gives
# it (tests/runtime/package-lock.json pins the same release).
DENO_VERSION=2.9.6
registry=${QUORVANE_NPM_REGISTRY:-https://registry.npmjs.org}
case "$(uname -s)-$(uname -m)" in
  Linux-x86_64)
    deno_package=linux-x64-glibc
    deno_integrity=sha512-3md4TKLCuzsLDmfOoC5KN7NAZaxSVkMgm64vg6foD00JBADCpYS2/5QqXfzgnP5ZQz3iLP9vBQJtEgc116OAoQ== ;;
  Linux-aarch64 | Linux-arm64)
    deno_package=linux-arm64-glibc
    deno_integrity=sha512-poqhoH9B3nYloigEMPT5t8HY+wBeiuea1An5Q7fqgJzP0SYmWsoS/oUnWO/pEiA4ofzIBy1Elt/in58xKtxEoQ== ;;
  Darwin-arm64)
    deno_package=darwin-arm64
    deno_integrity=sha512-V8uO1Aolrl/yvdMb5lOtgtigs8YuZBjrOrgviVMiYkQ0swymFfzkae1wZak4Xi24t7vf7d/eiMb/7ryjjVm+tg== ;;
  Darwin-x86_64)
    deno_package=darwin-x64
    deno_integrity=sha512-tPi3CWPRdjW1MaWlvWjORE7Ass5SADdWdj1BF1Q1PEdzi+5u/mC5YhmZzniMiPr81PpaFeqjXaLAsfb8lFsZ0Q== ;;
  *) deno_package="" deno_integrity="" ;;
esac
deno_integrity=${QUORVANE_DENO_INTEGRITY:-$deno_integrity}
deno_max_bytes=$((200 * 1024 * 1024))  # the package is about 40 MB
FEWER="the engine will offer fewer YouTube formats."

# The SHA-512 of $1, and an integrity's ("sha512-" and base64) digest, both in hex.
sha512_of() {
  if command -v sha512sum >/dev/null; then sha512sum "$1" | cut -d' ' -f1; else shasum -a 512 "$1" | cut -d' ' -f1; fi
}
integrity_hex() { [[ $1 == sha512-* ]] && printf '%s' "${1#sha512-}" | base64 -d 2>/dev/null | od -An -v -tx1 | tr -d ' \n'; }

add_deno() {
  local status fetched expected
  if [[ -z $deno_package ]]; then
    echo "Quorvane knows no deno package for $(uname -s) on $(uname -m); $FEWER"
    return
  fi
  mkdir -p "$runtime"
  deno_work=$(mktemp -d "$runtime/.deno.XXXXXX") || return
  fetch "$registry/@deno/$deno_package/-/$deno_package-$DENO_VERSION.tgz" "$deno_work/deno.tgz" "$deno_max_bytes" 300
  status=$?
  if ((status == 1)); then echo "Quorvane could not reach the npm registry to fetch deno; $FEWER"; return; fi
  if ((status == 2)); then echo "The deno package is larger than $(size_text "$deno_max_bytes"); $FEWER"; return; fi
  expected=$(integrity_hex "$deno_integrity")
  if [[ ! $expected =~ ^[0-9a-f]{128}$ || $(sha512_of "$deno_work/deno.tgz") != "$expected" ]]; then
    echo "The deno package did not match its pinned checksum; $FEWER"
    return
  fi
  # npm packages hold their files under "package/".
  if ! tar -xzf "$deno_work/deno.tgz" -C "$deno_work" package/deno 2>/dev/null || [[ ! -f $deno_work/package/deno ]]; then
    echo "The deno package holds no deno; $FEWER"
    return
  fi
  chmod 755 "$deno_work/package/deno"
  fetched=$(version_of "$deno_work/package/deno" | awk '{print $2}')
  if ! at_least "$fetched" 2.3; then
    echo "The deno package does not run here as deno 2.3 or newer; $FEWER"
    return
  fi
  mv -f "$deno_work/package/deno" "$runtime/deno"
  echo "Installed deno $fetched for the engine's YouTube support."
}

runtime_ok || add_deno
exit 0
