#!/usr/bin/env bash
# Runs bench_pages on an Xvfb of its own (started with -noreset, so the server
# keeps its state between the benchmark's windows).
# Usage: bench/pages/run.sh BUILD_DIR
set -euo pipefail
build=$1
source "$(dirname "$0")/../own_xvfb.sh"
own_xvfb
"$build/bench/pages/bench_pages"
