#!/usr/bin/env bash
# Runs bench_window, and times the launcher's first paint with a cached
# manifest of 9 products against a bare embedded-Tk window, both on one Xvfb
# of their own started with -noreset (the server keeps its state between
# windows).
# Usage: bench/window/run.sh BUILD_DIR
set -euo pipefail
build=$1
rounds=${ROUNDS:-10}
display=:$((90 + RANDOM % 400))
work=$(mktemp -d)
Xvfb "$display" -noreset -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
sleep 0.3
export DISPLAY=$display PROGRAMDATA=$work/ProgramData

# First paint: a data folder with a cached manifest of 9 products and an
# unreachable loopback server (the quiet refresh fails after the paint).
mkdir -p "$work/home"
releases=$(for i in 1 2 3 4 5 6 7 8 9; do printf '{"product":"p%d","version":"1.0"},' "$i"; done)
printf '{"ts":%d,"manifest":{"releases":[%s]}}' "$(date +%s)" "${releases%,}" >"$work/home/manifest_cache.json"
ours="env TAVIREL_HOME=$work/home TAVIREL_SERVER=http://127.0.0.1:9 TAVIREL_BENCH_EXIT_AFTER_FIRST_PAINT=1 $build/src/tavirel"
floor="$build/bench/window/tk_window_floor"
for round in $(seq "$rounds"); do
  if (( round % 2 )); then pair=("$ours" "$floor"); else pair=("$floor" "$ours"); fi
  hyperfine -N --style none --warmup 1 --runs 2 --export-csv "$work/r$round.csv" "${pair[@]}" >/dev/null
done
awk -F, -v ours="$ours" -v floor="$floor" '
  FNR == 1 { next }
  { median = $5 * 1000; if ($1 == ours) o[++no] = median; else if ($1 == floor) f[++nf] = median }
  function med(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    mo = med(o, no); mf = med(f, nf)
    printf "first_paint_cached_9: ours %.1f ms | peer %.1f ms | ratio %.2f (target <= 1.5)\n", mo, mf, mo / mf
  }' "$work"/r*.csv

"$build/bench/window/bench_window"
