#!/usr/bin/env bash
# Builds the fuzz targets under fuzz/ with clang, libFuzzer and the address and
# undefined-behaviour checks (in build-fuzz/), runs each for SECONDS (default 60)
# of processor time and prints one line per target: executions, wall seconds, processor seconds,
# executions per second and findings (crash, leak, time-out or memory files
# libFuzzer left).
# Exits non-zero when any target found something.
#
# Each target fuzzes a work corpus of its own in build-fuzz/fuzz-work/<target>/
# (the repository's seeds are added to it on every run, and what the fuzzer
# learns stays there for the next run), keeps libFuzzer's output in fuzz.log
# and its findings in findings/ beside it. Targets run in parallel, as many at a
# time as FUZZ_JOBS (default: the number of processors). FUZZ_TARGETS="a b"
# runs only those targets.
#
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS]  (a whole number of seconds per target)" >&2
  exit 2
fi
jobs=${FUZZ_JOBS:-$(nproc)}
# Inputs up to 256 KiB: the deep and large seeds (fuzz/make_json_seeds.py) are
# 50-80 KB, and what the fuzzer grows from them must not be cut back to
# libFuzzer's own default of the largest seed.
max_len=262144
build="$repo/build-fuzz"
all_targets=(archive release_reply version names status store history ui_settings)
read -r -a targets <<<"${FUZZ_TARGETS:-${all_targets[*]}}"

"$repo/scripts/deps.sh" fuzz

# -O1 -g without NDEBUG: the core's assertions stay on while fuzzing.
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=FuzzRelease -DCMAKE_C_FLAGS_FUZZRELEASE="-O1 -g" -DCMAKE_CXX_FLAGS_FUZZRELEASE="-O1 -g" \
  -DTAVIREL_FUZZ=ON -DTAVIREL_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/fuzz_}" >"$build/fuzz-build.log" 2>&1 || {
  tail -n 40 "$build/fuzz-build.log" >&2
  echo "fuzz targets failed to build (whole log: $build/fuzz-build.log)" >&2
  exit 1
}

export ASAN_OPTIONS="detect_leaks=1:suppressions=$repo/tests/support/sanitizer/asan.supp"
export LSAN_OPTIONS="suppressions=$repo/tests/support/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# run_one TARGET: fuzzes one target and writes its result line to result.txt.
run_one() {
  local name=$1
  local work="$build/fuzz-work/$name"
  mkdir -p "$work/corpus" "$work/findings"
  # The targets' scratch folders and data roots: on a memory file system when
  # there is one, as creating and deleting folders on disk costs more than the
  # code under test. Also catches what a target stopped hard leaves behind.
  local scratch="$work/tmp"
  if [[ -d /dev/shm && -w /dev/shm ]]; then scratch="/dev/shm/tavirel-fuzz-$name-$$"; fi
  rm -rf "$scratch"
  mkdir -p "$scratch"
  cp -n "$repo/fuzz/corpus/$name/"* "$work/corpus/" 2>/dev/null || true
  local before
  before=$(find "$work/findings" -type f | wc -l)
  local start end status=0 cpu=0 runs=0 chunk chunk_runs left round
  : >"$work/fuzz.log"
  start=$(date +%s.%N)
  # SECONDS is processor time (user + system): on a machine doing other things
  # too the fuzzer gets less than the wall clock, so it goes on, on the corpus
  # it has grown, for the time it still lacks (a few rounds at most).
  for round in 1 2 3 4 5 6 7 8; do
    left=$(awk -v s="$seconds" -v c="$cpu" 'BEGIN { l = s - c; printf "%d", (l == int(l) ? l : int(l) + 1) }')
    [[ $left -gt 0 ]] || break
    chunk=$( {
      TIMEFORMAT='%U %S'
      time (cd "$work" && TMPDIR="$scratch" "$build/fuzz/fuzz_$name" -max_total_time="$left" -print_final_stats=1 \
        -timeout=25 -rss_limit_mb=2048 -max_len="$max_len" -artifact_prefix="$work/findings/" "$work/corpus" >"$work/round.log" 2>&1) ||
        echo "status $?"
    } 2>&1)
    cat "$work/round.log" >>"$work/fuzz.log"
    if [[ $chunk == *status* ]]; then status=${chunk##*status }; chunk=${chunk%%status*}; fi
    cpu=$(awk -v c="$cpu" '{ printf "%.2f", c + $1 + $2 }' <<<"$chunk")
    chunk_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/round.log" | tail -n 1)
    runs=$((runs + ${chunk_runs:-0}))
    [[ $status -eq 0 ]] || break
  done
  rm -f "$work/round.log"
  end=$(date +%s.%N)
  rm -rf "$scratch"
  local found elapsed rate
  found=$(($(find "$work/findings" -type f | wc -l) - before))
  # A run that failed without leaving an input (a sanitizer report outside an
  # input, a crash at start-up) is a finding too; the log says what it was.
  if [[ $status -ne 0 && $found -eq 0 ]]; then found=1; fi
  elapsed=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }')
  # Executions per second of processor time: what the target does, however busy
  # the machine was.
  rate=$(awk -v r="$runs" -v c="$cpu" 'BEGIN { printf "%.0f", (c > 0 ? r / c : r) }')
  printf '%-14s %12s execs %6s s %6.0f cpu-s %9s execs/s %3s findings\n' "$name" "$runs" "$elapsed" "$cpu" "$rate" \
    "$found" >"$work/result.txt"
}

echo "== fuzzing ${#targets[@]} targets for ${seconds} processor seconds each, up to ${jobs} at a time (logs: build-fuzz/fuzz-work/<target>/fuzz.log)"
running=0
for name in "${targets[@]}"; do
  if [[ ! -d "$repo/fuzz/corpus/$name" ]]; then
    echo "no such fuzz target: $name" >&2
    exit 2
  fi
  rm -f "$build/fuzz-work/$name/result.txt"
  run_one "$name" &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
for name in "${targets[@]}"; do
  result="$build/fuzz-work/$name/result.txt"
  if [[ ! -f "$result" ]]; then
    echo "$name: no result (see build-fuzz/fuzz-work/$name/fuzz.log)"
    failed=1
    continue
  fi
  cat "$result"
  [[ $(awk '{ print $(NF - 1) }' "$result") == 0 ]] || failed=1
done
if [[ $failed -ne 0 ]]; then
  echo "== findings: see build-fuzz/fuzz-work/<target>/findings/ and fuzz.log" >&2
  exit 1
fi
echo "== no findings"
