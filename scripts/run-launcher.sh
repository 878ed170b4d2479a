#!/usr/bin/env bash
# Installs what is missing, builds Tavirel and runs it.
# The main window is not built yet: until it is, this runs the launcher's release
# check of the windowing toolkit (--smoke-test), under xvfb-run when there is no display.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/deps.sh" run

cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$repo/build" --target tavirel

result=$(mktemp)
trap 'rm -f "$result"' EXIT
echo "== tavirel --smoke-test (the window arrives with the interface; this checks that it can be built)"
if [[ -n "${DISPLAY:-}" ]]; then
  TAVIREL_SMOKE_RESULT="$result" "$repo/build/src/tavirel" --smoke-test
else
  TAVIREL_SMOKE_RESULT="$result" xvfb-run -a "$repo/build/src/tavirel" --smoke-test
fi
echo "== result: $(cat "$result")"
