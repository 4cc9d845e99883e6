#!/usr/bin/env bash
# Sets up what is missing, builds from nothing and runs every test: a plain
# build, then the same tests built with address and undefined-behaviour
# sanitizers, then with the thread sanitizer, after a few seconds of each fuzz
# target. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install_dependencies.sh test
# A sanitizer finding ends the process, so the test that caused it fails.
export ASAN_OPTIONS=abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

run_suite() {  # name, extra cmake arguments...
  local name=$1
  shift
  local folder="build/test-$name"
  rm -rf "$folder"
  echo "== $name: building"
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$folder" -j "$jobs" >/dev/null
  echo "== $name: testing"
  ctest --test-dir "$folder" -j "$jobs" --output-on-failure --timeout 120 --schedule-random
}

# The browser tests' own packages, and deno for the engine's tests, exactly as locked.
npm ci --prefix tests/e2e --no-audit --no-fund --loglevel=error
npm ci --prefix tests/runtime --no-audit --no-fund --loglevel=error

# A few seconds of each fuzz target (libFuzzer needs clang's runtime, on Linux).
if [[ "$(uname -s)" == Linux ]]; then
  echo "== fuzz: building and running"
  tests/fuzz/run.sh 5
fi

run_suite sanitize-address "-DQUORVANE_SANITIZE=address;undefined"
run_suite sanitize-thread -DQUORVANE_SANITIZE=thread
# Last, so that its summary closes the run: the plain build, browser tests included.
run_suite plain -DQUORVANE_BROWSER_TESTS=ON
