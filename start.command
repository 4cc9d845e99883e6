#!/usr/bin/env bash
# Sets up what is missing, builds Quorvane and starts it. Arguments are passed
# on to the launcher (for example --port 8080 or --no-open).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install_dependencies.sh run
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >/dev/null
cmake --build build/release --target quorvane -j "$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)" >/dev/null
exec build/release/quorvane "$@"
