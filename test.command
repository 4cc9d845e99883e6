#!/usr/bin/env bash
# Sets up what is missing, builds from nothing and runs every test in three
# trees: clang with address and undefined-behaviour sanitizers (the fuzz
# targets too, each run for a few seconds), then the thread sanitizer on the
# tests of code that runs threads, then the plain build with everything
# (browser and desktop tests, benchmark helpers). Exits non-zero on any failure.
# Its last lines say which tests were skipped, and why.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install_dependencies.sh test
# The engine's current release, for the tests of the engine YouTube serves;
# without it those tests skip, except under CI, where that ends the run.
engine=$(scripts/test_engine.sh) || exit 1
[[ -n $engine ]] && export QUORVANE_CURRENT_ENGINE=$engine
# A sanitizer finding ends the process, so the test that caused it fails.
export ASAN_OPTIONS=abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
# nproc counts only the processors this run may use (taskset, a container).
jobs=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)
# Sanitizer reports need file and line, not full debug information: line
# tables alone build markedly faster. Clang's tree is built with -O1 as
# well; GCC 12 at -O1 warns falsely about std::string concatenation.
clang_sanitizer_flags="-O1 -g1 -DNDEBUG"
gcc_sanitizer_flags="-O2 -g1 -DNDEBUG"

build_suite() {  # name, extra cmake arguments...
  local name=$1
  shift
  local folder="build/test-$name"
  rm -rf "$folder"
  echo "== $name: building"
  cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  # The CPU time each build takes, to keep an eye on CI's budget.
  local TIMEFORMAT="== $name: built in %0R s (CPU %0U s user, %0S s system)"
  time cmake --build "$folder" -j "$jobs" >/dev/null
}

tested=()
test_suite() {  # name
  echo "== $1: testing"
  local TIMEFORMAT="== $1: tested in %0R s (CPU %0U s user, %0S s system)"
  tested+=("$1=build/test-$1/results.xml")
  time ctest --test-dir "build/test-$1" -j "$jobs" --output-on-failure --timeout 120 --schedule-random \
    --output-junit results.xml
}
# What was skipped, last, whether the run passed or not.
trap '((${#tested[@]})) && tests/skip_summary.py "${tested[@]}"' EXIT

# The browser tests' own packages, and deno for the engine's tests, exactly as locked.
npm ci --prefix tests/e2e --no-audit --no-fund --loglevel=error
npm ci --prefix tests/runtime --no-audit --no-fund --loglevel=error

# libFuzzer needs clang's runtime, on Linux; elsewhere the tree has no fuzz targets.
fuzz=OFF
[[ "$(uname -s)" == Linux ]] && fuzz=ON
build_suite sanitize-address -DCMAKE_CXX_COMPILER=clang++ "-DQUORVANE_SANITIZE=address;undefined" \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$clang_sanitizer_flags" -DQUORVANE_FUZZ=$fuzz -DQUORVANE_DESKTOP=OFF
if [[ $fuzz == ON ]]; then
  echo "== fuzz: running"
  tests/fuzz/run.sh 5 build/test-sanitize-address
fi
test_suite sanitize-address

build_suite sanitize-thread -DQUORVANE_SANITIZE=thread "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$gcc_sanitizer_flags" \
  -DQUORVANE_THREAD_TESTS_ONLY=ON -DQUORVANE_DESKTOP=OFF
test_suite sanitize-thread

# Last, so that its summary closes the run: the plain build, browser tests included.
build_suite plain -DQUORVANE_BROWSER_TESTS=ON -DQUORVANE_BENCHMARKS=ON
test_suite plain
