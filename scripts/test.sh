#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the whole suite, the
# whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# Windows build (mingw-w64) under Wine: the seam alone, then the libraries built
# once from Debian's sources, the full cross build, its tests and the launcher's
# smoke test. Any failure fails the run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/deps.sh" test
jobs=$(nproc)

suite() {  # suite BUILD_DIR CMAKE_ARGS...
  local dir=$1
  shift
  cmake -S "$repo" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # Window tests need an X server; xvfb-run gives the run its own.
  xvfb-run -a -s "-screen 0 1600x1000x24" ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

echo "== [1/3] test suite"
suite "$repo/build" -DCMAKE_BUILD_TYPE=Debug -DTAVIREL_BENCHMARKS=OFF

echo "== [2/3] test suite under AddressSanitizer + UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:suppressions=$repo/tests/support/sanitizer/asan.supp"
export LSAN_OPTIONS="suppressions=$repo/tests/support/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
suite "$repo/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTAVIREL_SANITIZE=ON -DTAVIREL_BENCHMARKS=OFF

echo "== [3/3] Windows build under Wine"
"$repo/scripts/windows_seam.sh"
"$repo/scripts/windows_tests.sh"

echo "== all tests passed"
