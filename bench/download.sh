#!/usr/bin/env bash
# A video download of the local DASH media through Quorvane's API, against the
# same download run directly with the engine's command line and the same
# arguments; prints the wall-time ratio and the CPU time Quorvane itself used.
# Usage: bench/download.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-8}

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >/dev/null
cmake --build build/release --target quorvane -j 2 >/dev/null
media=build/release/test-media
tests/support/make_test_media.sh "$media"

home=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$home"' EXIT
exec 3< <(/usr/bin/python3 tests/support/media_server.py "$media")
read -r media_port <&3
export QUORVANE_TEST_MEDIA_URL="http://127.0.0.1:$media_port/{id}"
export QUORVANE_ENGINE_LOG="$home/engine.log"
export PATH="$PWD/tests/support/bin:/usr/local/bin:/usr/bin:/bin"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
HOME=$home build/release/quorvane --port "$port" --no-open >/dev/null &
quorvane_pid=$!
for _ in $(seq 100); do (exec 4<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
# The direct run writes where Quorvane does, so both pay for the same disk work.
cd "$home"
HOME=$home /usr/bin/python3 "$OLDPWD/bench/download.py" "$quorvane_pid" "$port" "$QUORVANE_ENGINE_LOG" "$runs"
