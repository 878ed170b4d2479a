#!/usr/bin/env bash
# Runs bench_pages on an Xvfb of its own (started with -noreset, so the server
# keeps its state between the benchmark's windows).
# Usage: bench/pages/run.sh BUILD_DIR
set -euo pipefail
build=$1
display=:$((90 + RANDOM % 400))
work=$(mktemp -d)
Xvfb "$display" -noreset -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
sleep 0.3
DISPLAY=$display PROGRAMDATA=$work/ProgramData "$build/bench/pages/bench_pages"
