#!/usr/bin/env bash
# Installs what Quorvane needs and is missing: Debian packages through apt,
# or Homebrew formulae on macOS. Usage: install_dependencies.sh run|desktop|test|bench
# (desktop: what the window needs as well; test: everything the tests need;
# bench: the load generator and the server the benchmarks compare with).
set -euo pipefail

purpose=${1:-run}

# curl with the CA certificates (not pulled in without recommends) fetches the
# current engine and deno over HTTPS; tar and gzip unpack deno's package.
# librnp checks the signature of the engine's release sums (librnp-dev to build, librnp0 to run).
debian_run=(cmake g++ make pkg-config libboost-dev libboost-program-options-dev
            nlohmann-json3-dev libutf8proc-dev yt-dlp ffmpeg curl ca-certificates tar gzip
            libcurl4-openssl-dev libssl-dev libarchive-dev librnp-dev librnp0)
# librsvg2-bin draws the window's icons from the logo at build time.
debian_desktop=(libwebkit2gtk-4.1-dev libgtk-3-dev libnotify-dev librsvg2-bin)
# locales: glibc's locale sources, from which a test makes a decimal-comma locale.
debian_test=(libgtest-dev libgmock-dev python3 chromium xvfb xauth xdotool x11-utils imagemagick libx11-dev
             clang libclang-rt-14-dev util-linux desktop-file-utils xclip dbus python3-gi gnupg gpgv locales)
# The package test: the clean root, the computed Depends, the metainfo and man page checks.
debian_test+=(mmdebstrap dpkg-dev appstream groff-base)
# The library collection test rewrites a copied program's search path.
debian_test+=(patchelf)
debian_bench=(wrk nginx-light)
brew_run=(cmake pkg-config boost nlohmann-json utf8proc yt-dlp ffmpeg deno librsvg openssl@3 curl libarchive gnupg rnp)
brew_test=(googletest)
brew_bench=(wrk nginx)

if [[ "$(uname -s)" == Darwin ]]; then
  # Homebrew's own folders, for a shell whose PATH lacks them (Apple silicon's ends first).
  for folder in /usr/local/bin /opt/homebrew/bin; do
    [[ -x $folder/brew && ":$PATH:" != *":$folder:"* ]] && PATH="$folder:$PATH"
  done
  export PATH
  if ! command -v brew >/dev/null; then
    echo "Quorvane needs Homebrew (https://brew.sh) to install its runtime." >&2
    exit 1
  fi
  wanted=("${brew_run[@]}")
  [[ $purpose == test ]] && wanted+=("${brew_test[@]}")
  [[ $purpose == bench ]] && wanted+=("${brew_bench[@]}")
  missing=()
  for formula in "${wanted[@]}"; do
    brew list --formula "$formula" >/dev/null 2>&1 || missing+=("$formula")
  done
  if ((${#missing[@]})); then
    echo "Installing ${missing[*]} with Homebrew..."
    brew install "${missing[@]}"
  fi
  # Homebrew's engine cannot update itself, and YouTube refuses old ones.
  if [[ $purpose != test && $purpose != bench ]] && [[ -n "$(brew outdated --formula yt-dlp deno 2>/dev/null)" ]]; then
    echo "Updating the downloader engine with Homebrew..."
    brew upgrade yt-dlp deno || echo "Homebrew could not update the engine; keeping the installed one."
  fi
  exit 0
fi

if ! command -v apt-get >/dev/null; then
  echo "This set-up script knows Debian (apt) and macOS (Homebrew); install the" >&2
  echo "equivalents of: ${debian_run[*]} ${debian_test[*]}" >&2
  exit 1
fi

wanted=("${debian_run[@]}")
[[ $purpose == desktop || $purpose == test ]] && wanted+=("${debian_desktop[@]}")
[[ $purpose == test ]] && wanted+=("${debian_test[@]}")
[[ $purpose == bench ]] && wanted+=("${debian_bench[@]}")
missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
# The browser tests need Node.js with npm; a machine that has them already keeps its own.
if [[ $purpose == test ]] && ! { command -v node && command -v npm; } >/dev/null; then
  missing+=(nodejs npm)
fi
if ((${#missing[@]})); then
  echo "Installing ${missing[*]}..."
  sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# Debian's engine is years behind YouTube: keep a current one in the runtime
# folder. Tests leave the user's runtime folder alone (they test this script
# against a local release channel).
if [[ $purpose != test && $purpose != bench ]]; then
  "$(dirname "$0")/update_engine.sh"
fi
