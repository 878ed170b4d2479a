#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the whole suite, the
# whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer, the tests
# of the core and of the platform seam (the code that runs threads) under
# ThreadSanitizer, and the Windows build (mingw-w64) under Wine: the libraries
# built once from Debian's sources, the full cross build, its tests (the seam's,
# the system proxy's and the core's), the launcher's smoke test and the setup's
# tests (the zip and the setup packaged from that build, installed, updated and
# uninstalled under Wine). Any failure fails the run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/deps.sh" test
source "$repo/scripts/compiler_cache.sh"
source "$repo/scripts/shards.sh"
jobs=$(nproc)
# Each stage's wall time, printed as the next begins, so a slow stage shows.
stage_began=$SECONDS
stage() {
  (( SECONDS == stage_began )) || echo "   ($((SECONDS - stage_began)) s)"
  stage_began=$SECONDS
  echo "== $*"
}

# Test builds carry line tables only (-g1): enough for every sanitizer's stack
# and a debugger's backtrace, and much less to compile and link than -g.
# No pinned signing key: the tests pin the keys they need themselves.
debug_flags=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTAVIREL_BENCHMARKS=OFF
             -DTAVIREL_PIN_DEMO_KEY=OFF -DTAVIREL_RELEASE_KEYS=)

suite() {  # suite BUILD_DIR CMAKE_ARGS...
  local dir=$1
  shift
  cmake -S "$repo" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # Window tests need an X server; xvfb-run gives the run its own.
  xvfb-run -a -s "-screen 0 1600x1000x24" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 -LE window_at_rest
  # The real window left alone at nine sizes: each test brings its own X server
  # and mostly waits, so all of them run at once whatever the core count.
  ctest --test-dir "$dir" --output-on-failure -j 9 --timeout 300 -L window_at_rest
}

stage "[1/4] test suite"
suite "$repo/build" "${debug_flags[@]}"

stage "[2/4] test suite under AddressSanitizer + UndefinedBehaviorSanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:suppressions=$repo/tests/support/sanitizer/asan.supp"
export LSAN_OPTIONS="suppressions=$repo/tests/support/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
suite "$repo/build-asan" "${debug_flags[@]}" -DTAVIREL_SANITIZE=ON

stage "[3/4] core and platform tests under ThreadSanitizer"
# Any report fails the run (exit code 66); tsan.supp names why each suppression
# is a false report.
export TSAN_OPTIONS="suppressions=$repo/tests/support/sanitizer/tsan.supp:second_deadlock_stack=1:exitcode=66"
# The test servers' cpp-httplib is compiled from its source with the same
# instrumentation: ThreadSanitizer cannot follow the synchronisation inside
# Debian's uninstrumented library and reports races there that do not exist.
tsan="$repo/build-tsan"
# Without precompiled headers: a file that leaves out an include it needs fails here.
cmake -S "$repo" -B "$tsan" -G Ninja "${debug_flags[@]}" -DTAVIREL_THREAD_SANITIZE=ON -DTAVIREL_PRECOMPILED_HEADERS=OFF \
  -DTAVIREL_HTTPLIB_SOURCE="$("$repo/scripts/httplib-source.sh")" >/dev/null
cmake --build "$tsan" -j "$jobs" --target core_tests platform_tests
"$tsan/tests/platform_tests" --gtest_brief=1
# The store's test of eight threads writing 800 records spends two minutes on
# the whole-record rewrites under ThreadSanitizer; it runs beside the shards.
run_in_shards "$tsan/core_tests" --alone StoreTest.ConcurrentChangesAllSurvive \
  "$tsan/tests/core_tests" --gtest_brief=1 ||
  { echo "core tests failed under ThreadSanitizer"; exit 1; }

stage "[4/4] Windows build under Wine"
# As many jobs as the other stages: a cross compile takes well under 1 GB each.
TAVIREL_WINDOWS_JOBS=${TAVIREL_WINDOWS_JOBS:-$jobs} TAVIREL_WINDOWS_DEPS_JOBS=${TAVIREL_WINDOWS_DEPS_JOBS:-$jobs} \
  "$repo/scripts/windows_tests.sh"

stage "all tests passed"
