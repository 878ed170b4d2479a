#!/usr/bin/env bash
# tavirel --smoke-test against the floor (a bare Tk interpreter and root window),
# both under one Xvfb started with -noreset, in interleaved rounds.
set -euo pipefail
build=$1
rounds=${ROUNDS:-12}
ours="$build/src/tavirel --smoke-test"
floor="$build/bench/smoke/tk_floor"

display=:$((90 + RANDOM % 400))
Xvfb "$display" -noreset -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
work=$(mktemp -d)
export DISPLAY=$display PROGRAMDATA=$work/ProgramData
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
sleep 0.3

# Each round times both programs once (after one warm-up), alternating the order.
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
    printf "smoke_test_start: ours %.1f ms | peer %.1f ms | ratio %.2f (target <= 1.15)\n", mo, mf, mo / mf
  }' "$work"/r*.csv
