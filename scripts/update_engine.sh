#!/usr/bin/env bash
# Keeps Quorvane's downloader engine current where no package manager does.
# The engine is Quorvane's own business: `quorvane --update-engine` (the
# program built beside this script, or the one QUORVANE_PROGRAM names) checks
# the engine found and, when it is older than the minimum Quorvane knows
# works, fetches the current release into the runtime folder and puts it in
# place (the old one kept as yt-dlp.previous) only once all of these hold, in
# this order, so that nothing fetched runs before it is known to be the
# engine's own release:
#   - SHA2-256SUMS carries a good signature (SHA2-256SUMS.sig) of the engine's
#     release key, scripts/engine-release-key.asc, built into Quorvane
#     (checked by Quorvane itself, in-process, on every machine);
#   - the release file is no larger than 300 MB, enforced as it arrives;
#   - its sum is the published one;
#   - its --version answers within 20 s with a version no older than the
#     installed engine nor than the minimum.
# (Before the first build there is no program: start.command then asks it
# once it is built.) The running application does the same in the background, and also takes a
# newer release when there is one.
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
# QUORVANE_ENGINE_MAX_BYTES and QUORVANE_ENGINE_VERSION_SECONDS the limits
# (Quorvane reads them itself).
# QUORVANE_NPM_REGISTRY overrides the registry deno comes from, and
# QUORVANE_DENO_INTEGRITY its pinned integrity (tests serve a package of their own).
set -uo pipefail

program=${QUORVANE_PROGRAM:-$(cd "$(dirname "$0")/.." && pwd)/build/release/quorvane}
version_seconds=${QUORVANE_ENGINE_VERSION_SECONDS:-20}
[[ $version_seconds =~ ^[0-9]{1,4}$ ]] || version_seconds=20
# The runtime folder Quorvane uses: on Linux in the XDG data folder, unless
# only the folder older builds kept is there yet (Quorvane moves that over
# at start, with what this adds to it).
runtime_folder() {
  local old="$HOME/Library/Application Support/Quorvane"
  if [[ $(uname -s) == Darwin ]]; then
    echo "$old/runtime"
    return
  fi
  local data=${XDG_DATA_HOME:-}
  [[ $data == /* ]] || data="$HOME/.local/share"
  if [[ ! -e $data/quorvane && -d $old ]]; then echo "$old/runtime"; else echo "$data/quorvane/runtime"; fi
}

scratch=$(mktemp -d)
deno_work=""
trap 'rm -rf "$scratch" ${deno_work:+"$deno_work"}' EXIT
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

# "2 MB" for a whole number of megabytes, else bytes.
size_text() {
  if (($1 % (1024 * 1024) == 0)); then echo "$(($1 / (1024 * 1024))) MB"; else echo "$1 bytes"; fi
}

if [[ -x $program ]]; then
  "$program" --update-engine
else
  echo "Quorvane is not built yet: its downloader engine is checked once it is."
fi
# Asked after the program, which may have moved the older builds' folder over.
runtime=$(runtime_folder)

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
