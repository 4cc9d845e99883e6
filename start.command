#!/usr/bin/env bash
# Sets up what is missing, builds Quorvane and starts it: in a window of its
# own where a display is available (macOS, or Linux with X11 or Wayland),
# otherwise in the browser from the command line. Arguments go to the
# command-line launcher (for example --port 8080 or --no-open).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

# Opened from Finder, the shell may not have Homebrew's folders on PATH.
if [[ "$(uname -s)" == Darwin ]]; then
  for folder in /usr/local/bin /opt/homebrew/bin; do
    [[ -d $folder && ":$PATH:" != *":$folder:"* ]] && PATH="$folder:$PATH"
  done
  export PATH
fi

desktop=no
if [[ "$(uname -s)" == Darwin || -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && (($# == 0)); then
  desktop=yes
fi

# The set-up checks the engine with the program already built, if any.
[[ -x build/release/quorvane ]] && built_before=yes || built_before=no

# Without the window's libraries Quorvane still runs, in the browser.
if [[ $desktop == no ]] || ! scripts/install_dependencies.sh desktop; then
  desktop=no
  scripts/install_dependencies.sh run
fi
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >/dev/null
# A first build: the engine is checked now that the program exists. A failed
# build is shown below.
if [[ $built_before == no ]] && cmake --build build/release --target quorvane -j "$jobs" >/dev/null 2>&1; then
  build/release/quorvane --update-engine || true
fi

if [[ $desktop == yes ]]; then
  if build_log=$(cmake --build build/release --target quorvane-app -j "$jobs" 2>&1); then
    if [[ "$(uname -s)" == Darwin ]]; then
      # Through Launch Services, as Finder opens it: a bundle of its own, not Terminal's child.
      exec open build/release/Quorvane.app
    fi
    exec build/release/quorvane-app
  fi
  # The build's own words (without its progress lines), then the browser instead.
  grep -v '^\[ *[0-9]*%\]' <<<"$build_log" | tail -n 200 >&2 || true
  echo "The desktop window could not be built (see above); starting Quorvane in the browser." >&2
fi
cmake --build build/release --target quorvane -j "$jobs" >/dev/null
exec build/release/quorvane "$@"
