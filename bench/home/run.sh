#!/usr/bin/env bash
# Runs bench_home on an Xvfb of its own (started with -noreset, so the server
# keeps its state between the benchmark's windows). It takes a little over a
# minute: the uptime figure waits for real uptimes to pass a whole minute.
# Usage: bench/home/run.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/../own_xvfb.sh"
own_xvfb
"$build/bench/home/bench_home"
