#!/usr/bin/env bash
# Runs bench_window, and times the launcher's first paint with a cached
# manifest of 9 products against a bare embedded-Tk window, both on one Xvfb
# of their own started with -noreset (the server keeps its state between
# windows).
# Usage: bench/window/run.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/../interleaved_ratio.sh"
build=$1
rounds=${ROUNDS:-10}
source "$(dirname "$0")/../own_xvfb.sh"
own_xvfb

# First paint: a data folder with a cached manifest of 9 products and an
# unreachable loopback server (the quiet refresh fails after the paint): a port
# that was free a moment ago, so nothing answers on it.
mkdir -p "$work/home"
releases=$(for i in 1 2 3 4 5 6 7 8 9; do printf '{"product":"p%d","version":"1.0"},' "$i"; done)
printf '{"ts":%d,"manifest":{"releases":[%s]}}' "$(date +%s)" "${releases%,}" >"$work/home/manifest_cache.json"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ours="env TAVIREL_HOME=$work/home TAVIREL_SERVER=http://127.0.0.1:$port $build/bench/window/launcher_first_paint"
floor="$build/bench/window/tk_window_floor"
interleaved_ratio first_paint_cached_9 1.5 "$rounds" "$work" "$ours" "$floor"
# What the launcher adds beyond its typography: the same floor opening the
# fonts of the first screen (the Hangul face in every size and weight).
rm -f "$work"/r*.csv
interleaved_ratio first_paint_cached_9_vs_floor_with_fonts 1.5 "$rounds" "$work" "$ours" "$floor --first-screen-fonts"

"$build/bench/window/bench_window"
