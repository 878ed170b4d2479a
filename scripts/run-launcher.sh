#!/usr/bin/env bash
# Installs what is missing, builds Tavirel and opens its window.
# It talks to the release server named by TAVIREL_SERVER (the built-in address
# otherwise) and keeps its data in TAVIREL_HOME (the per-user data folder
# otherwise). Without a display it runs under xvfb-run for a few seconds and
# saves a screenshot of the window (build/launcher.png).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
"$repo/scripts/deps.sh" run

cmake -S "$repo" -B "$repo/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$repo/build" --target tavirel

if [[ -n "${DISPLAY:-}" ]]; then
  exec "$repo/build/src/tavirel"
fi
command -v import >/dev/null || { echo "(no display: install imagemagick for the screenshot)"; }
echo "== no display: running the window under xvfb-run for 8 seconds"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  sleep 8
  command -v import >/dev/null && import -window root "$2" && echo "== screenshot: $2"
  kill $pid' _ "$repo/build/src/tavirel" "$repo/build/launcher.png"
