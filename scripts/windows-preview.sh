#!/usr/bin/env bash
# Screenshots of the Windows build's window under Wine on Xvfb: light and dark, at
# display scaling 100 %, 150 % and 200 % (Wine's LogPixels 96, 144, 192), with the
# demo's releases served by the development release server on loopback; then, at
# 100 %, the window reopened maximised (in a Wine desktop of the screen's size:
# with no window manager on Xvfb, nothing would resize the X window), and the home
# page after three notches of the mouse wheel (Windows' delta of 120 each, from Wine). Each shot starts
# tavirel.exe with a fresh data folder and takes the screen once the window has
# drawn. Everything it starts ends with it.
# Usage: scripts/windows-preview.sh [NATIVE_BUILD_DIR [OUT_DIR]]
#   (the Windows build is build-winfull, made by scripts/windows_build.sh)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build-preview}
out=${2:-$repo/build-winfull/windows-preview}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
mkdir -p "$out"
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j2 --target release_server demo >/dev/null
"$repo/scripts/windows_build.sh" tavirel >/dev/null

work=$(mktemp -d)
server=
xvfb=
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  for pid in $xvfb $server; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

cp -r "$build/demo/releases" "$work/releases"
rm -f "$work/releases/manifest.json.lock"
"$build/tools/release_server/release_server" --root "$work/releases" --port 0 >"$work/server.out" 2>/dev/null &
server=$!
for _ in $(seq 50); do grep -q listening "$work/server.out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/server.out")

(unset DISPLAY; "$wine" wineboot --init && "$wineserver" -w) </dev/null >"$work/wineboot.log" 2>&1

display=:$((100 + RANDOM % 300))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${display#:} ]] && break; sleep 0.1; done
export DISPLAY=$display

set_dpi() {
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  "$wineserver" -w
}

# shoot NAME SETTINGS_JSON [BEFORE_SHOT_COMMAND...]; in a Wine desktop when
# $desktop is set.
desktop=
shoot() {
  local name=$1 settings=$2
  shift 2
  local home=$work/home-$name
  mkdir -p "$home"
  printf '%s' "$settings" >"$home/ui_settings.json"
  local program=$repo/build-winfull/bin/tavirel.exe
  local run=("$wine" "$program")
  [[ -z $desktop ]] || run=("$wine" explorer "/desktop=preview,$desktop" "Z:${program//\//\\}")
  TAVIREL_HOME=$home TAVIREL_SERVER=$url "${run[@]}" </dev/null >"$work/tavirel.out" 2>&1 &
  local launcher=$!
  # The window has drawn once the products of the server are listed.
  for _ in $(seq 150); do
    xwininfo -root -tree 2>/dev/null | grep -q '"Tavirel' && break
    sleep 0.2
  done
  sleep 4
  if [[ $# -gt 0 ]]; then
    "$@"
    sleep 1
  fi
  local shot="$out/windows-$name.png"
  import -window root "$shot"
  echo "$shot"
  "$wineserver" -k 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
}

# Three notches down over the middle of the home page.
wheel_down() {
  local id
  id=$(xdotool search --name '^Tavirel' | head -n 1)
  xdotool mousemove --window "$id" 700 500
  for _ in 1 2 3; do
    xdotool click 5
    sleep 0.2
  done
}

for dpi in 96 144 192; do
  set_dpi "$dpi"
  for mode in light dark; do
    shoot "$mode-$((dpi * 100 / 96))pct" "{\"appearance\": \"$mode\"}"
  done
done
set_dpi 96
desktop=1920x1080
for mode in light dark; do
  shoot "$mode-maximised" "{\"appearance\": \"$mode\", \"maximized\": true}"
done
desktop=
shoot light-wheel '{"appearance": "light"}' wheel_down
