#!/usr/bin/env bash
# The time of POST /api/inspect for a YouTube link that the engine stand-in maps
# to local media and answers with the real engine, against the same look-up run
# directly with the same engine arguments. Usage: bench/inspect.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-15}

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >/dev/null
cmake --build build/release --target quorvane -j 2 >/dev/null
media=build/release/test-media
tests/support/make_test_media.sh "$media"

home=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$home"' EXIT
exec 3< <(/usr/bin/python3 tests/support/media_server.py "$media")
read -r media_port <&3
export QUORVANE_TEST_MEDIA_URL="http://127.0.0.1:$media_port/{id}"
export PATH="$PWD/tests/support/bin:/usr/local/bin:/usr/bin:/bin"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
HOME=$home build/release/quorvane --port "$port" --no-open >/dev/null &
for _ in $(seq 100); do (exec 4<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.05; done
# The direct run gets the same HOME, so both see the same engine cache.
HOME=$home /usr/bin/python3 bench/inspect.py "$port" "$runs"
