#!/usr/bin/env bash
# tavirel --smoke-test against the floor (a bare Tk interpreter and root window),
# both under one Xvfb started with -noreset, in interleaved rounds.
set -euo pipefail
source "$(dirname "$0")/../interleaved_ratio.sh"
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

interleaved_ratio smoke_test_start 1.15 "$rounds" "$work" "$ours" "$floor"
