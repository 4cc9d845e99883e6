#!/usr/bin/env bash
# Sets up what is missing, builds Quorvane and starts it: in a window of its
# own where a display is available (macOS, or Linux with X11 or Wayland),
# otherwise in the browser from the command line. Arguments go to the
# command-line launcher (for example --port 8080 or --no-open).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

desktop=no
if [[ "$(uname -s)" == Darwin || -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && (($# == 0)); then
  desktop=yes
fi

# Without the window's libraries Quorvane still runs, in the browser.
if [[ $desktop == no ]] || ! scripts/install_dependencies.sh desktop; then
  desktop=no
  scripts/install_dependencies.sh run
fi
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >/dev/null

if [[ $desktop == yes ]] && cmake --build build/release --target quorvane-app -j "$jobs" >/dev/null 2>&1; then
  if [[ "$(uname -s)" == Darwin ]]; then
    exec build/release/Quorvane.app/Contents/MacOS/Quorvane
  fi
  exec build/release/quorvane-app
fi
cmake --build build/release --target quorvane -j "$jobs" >/dev/null
exec build/release/quorvane "$@"
