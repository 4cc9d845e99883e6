# Shared by the benchmark scripts (sourced, from the repository's root).

python=/usr/bin/python3
[[ -x $python ]] || python=python3

# Builds the Release targets named.
build_release() {
  cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF >/dev/null
  cmake --build build/release --target "$@" -j 2 >/dev/null
}

# A scratch folder for the run, removed with every process the script started.
home=$(mktemp -d)
helpers=()  # started otherwise than as jobs
trap 'kill $(jobs -p) "${helpers[@]}" 2>/dev/null; rm -rf "$home"' EXIT

free_port() { $python -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Waits until something listens on the port.
wait_for() { for _ in $(seq 200); do (exec 9<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return; sleep 0.05; done; }

# Serves the test media and points the engine stand-in at it (sets media_port).
serve_test_media() {
  local media=build/release/test-media
  tests/support/make_test_media.sh "$media"
  exec 3< <(exec $python tests/support/media_server.py "$media")
  helpers+=($!)
  read -r media_port <&3
  export QUORVANE_TEST_MEDIA_URL="http://127.0.0.1:$media_port/{id}"
  export PATH="$PWD/tests/support/bin:/usr/local/bin:/usr/bin:/bin"
}

# wrk with "Connection: close" -> "requests_per_second p99_ms". Arguments: url connections.
measure() {
  wrk -t "$(( $2 < 2 ? 1 : 2 ))" -c "$2" -d "${seconds}s" --latency -H "Connection: close" "$1" |
    awk '/Requests\/sec/ {rps=$2}
         / 99%/ {v=$2; if (v ~ /us$/) {sub("us","",v); v/=1000} else if (v ~ /ms$/) {sub("ms","",v)} else if (v ~ /s$/) {sub("s","",v); v*=1000}; p99=v}
         END {printf "%.0f %.2f\n", rps, p99}'
}

# The load generator and the server compared with, installed when missing.
need_bench_tools() { scripts/install_dependencies.sh bench; }
