#!/usr/bin/env bash
# tavirel --smoke-test against the floor (a bare Tk interpreter and root window),
# both under one Xvfb started with -noreset, in interleaved rounds.
set -euo pipefail
source "$(dirname "$0")/../interleaved_ratio.sh"
build=$1
rounds=${ROUNDS:-12}
ours="$build/src/tavirel --smoke-test"
floor="$build/bench/smoke/tk_floor"

source "$(dirname "$0")/../own_xvfb.sh"
own_xvfb 1280x800x24

interleaved_ratio smoke_test_start 1.15 "$rounds" "$work" "$ours" "$floor"
