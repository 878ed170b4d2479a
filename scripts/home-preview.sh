#!/usr/bin/env bash
# Screenshots of the home page with the demo's sample products, light and dark,
# at 1280x800 and 1920x1080, each on an Xvfb of its own. It builds the preview
# tools and the demo, serves a copy of the demo's releases with the development
# release server on loopback, installs five products with tavirelctl, offers a
# newer version of one, seeds a failed run, and then opens the launcher's
# window (tools/home_preview) with two products started (one twice) and one
# download under way. Everything it starts ends with it.
# Usage: scripts/home-preview.sh [BUILD_DIR [OUT_DIR]]
# PREVIEW_ARGS adds options of home_preview (e.g. "--scroll 1").
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-preview}
out=${2:-$build/home-preview}
mkdir -p "$out"
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target home_preview release_server tavirelctl demo >/dev/null

work=$(mktemp -d)
server=
xvfb=
preview=
# Sample products run from the preview's data folder; they are ended with it.
stop_products() {
  [[ -d $work/home/apps ]] || return 0
  local apps pids
  apps=$(cd "$work/home/apps" && pwd -P)
  pids=$(find /proc/[0-9]*/ -maxdepth 1 \( -name cwd -o -name exe \) -lname "$apps/*" -printf '%h\n' 2>/dev/null |
         sed 's|^/proc/||' | sort -u || true)
  # shellcheck disable=SC2086
  [[ -z $pids ]] || kill -KILL $pids 2>/dev/null || true
}
cleanup() {
  for pid in $preview $xvfb $server; do kill "$pid" 2>/dev/null || true; done
  stop_products
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$build/demo/releases" "$work/releases"
rm -f "$work/releases/manifest.json.lock"
mkdir -p "$work/home"
python3 - "$work/home/run_history.json" <<'PY'
import json, sys, time
now = int(time.time())
json.dump([{"product": "relay", "event": "start", "ts": now - 5400, "detail": ""},
           {"product": "relay", "event": "error", "ts": now - 5390, "detail": "종료 코드 3"}], open(sys.argv[1], "w"))
PY

"$build/tools/release_server/release_server" --root "$work/releases" --port 0 >"$work/server.out" 2>/dev/null &
server=$!
for _ in $(seq 50); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/server.out")
export TAVIREL_HOME=$work/home TAVIREL_SERVER=$url PROGRAMDATA=$work/programdata NO_PROXY='*'
"$build/tools/tavirelctl/tavirelctl" install quill parlor loom relay reelsmith >/dev/null
# A newer loom on the server: its card offers the update.
python3 - "$work/releases/manifest.json" <<'PY'
import json, sys
path = sys.argv[1]
manifest = json.load(open(path))
for release in manifest["releases"]:
    if release["product"] == "loom":
        release["version"] = "1.5.0"
        release["sha256"] = "0" * 64
json.dump(manifest, open(path, "w"), ensure_ascii=False)
PY

for mode in light dark; do
  for size in 1280x800 1920x1080; do
    printf '{"geometry": "%s+0+0", "appearance": "%s"}' "$size" "$mode" >"$work/home/ui_settings.json"
    display=:$((100 + RANDOM % 300))
    Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
    # shellcheck disable=SC2086
    DISPLAY=$display "$build/tools/home_preview/home_preview" --launch quill,parlor,parlor --busy sidekick \
      ${PREVIEW_ARGS:-} 2>"$work/preview.err" &
    preview=$!
    for _ in $(seq 100); do grep -q ready "$work/preview.err" && break; sleep 0.1; done
    sleep 1
    DISPLAY=$display import -window root "$out/home-$mode-$size.png"
    echo "$out/home-$mode-$size.png"
    kill "$preview" "$xvfb" 2>/dev/null || true
    wait "$preview" "$xvfb" 2>/dev/null || true
    preview=
    xvfb=
    stop_products
  done
done
