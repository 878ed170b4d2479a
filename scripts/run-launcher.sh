#!/usr/bin/env bash
# The main command: installs what is missing, builds, and opens the launcher's
# window on the demo. The demo's releases (built from samples/ and published
# with `release_server publish`) are served by the development release server on
# a free loopback port, and the launcher keeps its data in a demo folder under
# the build tree, never in the user's own data folder. A demo folder from an
# earlier run is used again. Closing the window stops the server and the sample
# products still running.
#
# Without a display it runs the window on Xvfb, waits until the home page has
# been drawn, saves a screenshot of the window and prints its path.
#
# Usage: scripts/run-launcher.sh [--server URL] [--build DIR] [--no-build]
#                                [--home DIR] [--port N] [--screenshot FILE]
set -euo pipefail

usage() {
  cat <<'EOF'
usage: scripts/run-launcher.sh [options]
  (no option)        build, start the demo release server and open the launcher
  --server URL       use this release server and your own data folder instead of the demo
  --build DIR        the build folder (default: build/ of the repository)
  --no-build         use the build folder as it is: no package install, no build
  --home DIR         the demo's data folder (default: DIR/demo/home)
  --port N           the port the demo server tries first (default 8760; a taken
                     port gives way to a free one)
  --screenshot FILE  where the screenshot goes without a display (default: DIR/launcher.png)
EOF
}

script=${BASH_SOURCE[0]}
[[ $script == */* ]] || script=./$script
repo=$(cd "${script%/*}/.." && pwd)
build=$repo/build
server_url=
home=
port=8760
shot=
no_build=false
while [[ $# -gt 0 ]]; do
  case $1 in
    --server) server_url=${2:?--server needs a URL}; shift 2 ;;
    --build) build=${2:?--build needs a folder}; shift 2 ;;
    --no-build) no_build=true; shift ;;
    --home) home=${2:?--home needs a folder}; shift 2 ;;
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --screenshot) shot=${2:?--screenshot needs a file}; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "run-launcher: unknown argument \"$1\"" >&2; usage >&2; exit 2 ;;
  esac
done
[[ $port =~ ^[0-9]+$ && $port -le 65535 ]] || { echo "run-launcher: --port needs a number from 0 to 65535" >&2; exit 2; }
headless=false
[[ -n ${DISPLAY:-} ]] || headless=true
demo=false
[[ -n $server_url ]] || demo=true

no_xvfb() {
  echo "run-launcher: there is no display (DISPLAY is not set) and Xvfb is not installed." >&2
  echo "Install the Debian package xvfb (sudo apt-get install xvfb) to get a screenshot," >&2
  echo "or run this from a desktop session." >&2
  exit 1
}
# Checked before anything else is done, with nothing but the shell's own commands.
if $headless && $no_build && ! command -v Xvfb >/dev/null; then no_xvfb; fi

if ! $no_build; then
  "$repo/scripts/deps.sh" run
  # The demo's launcher trusts the demo's signing key (made in the build tree) and
  # refuses releases it did not sign; against another server it trusts only the
  # keys the build names. Otherwise the test suite's configuration
  # (scripts/test.sh), so both share one build; switching rebuilds one file.
  pin=OFF
  ! $demo || pin=ON
  if [[ ! -f $build/CMakeCache.txt ]] || ! grep -qx "TAVIREL_PIN_DEMO_KEY:BOOL=$pin" "$build/CMakeCache.txt"; then
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIREL_BENCHMARKS=OFF \
      -DTAVIREL_PIN_DEMO_KEY=$pin >/dev/null
  fi
  targets=(tavirel release_server window_shot)
  ! $demo || targets+=(demo)
  cmake --build "$build" --target "${targets[@]}"
fi
if $headless && ! command -v Xvfb >/dev/null; then no_xvfb; fi

build=$(cd "$build" 2>/dev/null && pwd) || { echo "run-launcher: no build folder (run without --no-build)" >&2; exit 1; }
launcher=$build/src/tavirel
[[ -x $launcher ]] || { echo "run-launcher: $launcher is not built (run without --no-build)" >&2; exit 1; }

run=$(mktemp -d "${TMPDIR:-/tmp}/tavirel-run.XXXXXX")
server_pid=
launcher_pid=
xvfb_pid=

# Sample products started from the demo's data folder run there; they are ended
# with the demo, so nothing of it keeps running in the background.
stop_demo_products() {
  [[ -n $home && -d $home/apps ]] || return 0
  local apps pids
  apps=$(cd "$home/apps" && pwd -P)
  # find reports processes that end while it looks; that is no failure here.
  pids=$(find /proc/[0-9]*/ -maxdepth 1 \( -name cwd -o -name exe \) -lname "$apps/*" -printf '%h\n' 2>/dev/null |
         sed 's|^/proc/||' | sort -u || true)
  [[ -n $pids ]] || return 0
  echo "== stopping the sample products still running (pid $(echo $pids))"
  # shellcheck disable=SC2086
  kill -TERM $pids 2>/dev/null || true
  sleep 1
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null || true
}

cleanup() {
  local pid
  for pid in $launcher_pid $server_pid $xvfb_pid; do kill "$pid" 2>/dev/null || true; done
  for pid in $launcher_pid $server_pid $xvfb_pid; do wait "$pid" 2>/dev/null || true; done
  ! $demo || stop_demo_products
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts the release server on `port` and sets `server_url`; "" when it could
# not listen there.
start_server() {
  local releases=$1 try_port=$2
  "$build/tools/release_server/release_server" --root "$releases" --port "$try_port" \
    >"$run/server.out" 2>"$run/server.log" &
  server_pid=$!
  local _
  for _ in $(seq 100); do
    server_url=$(sed -n 's/^listening on //p' "$run/server.out")
    [[ -n $server_url ]] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$server_pid" 2>/dev/null || true
  server_pid=
  server_url=
}

if $demo; then
  releases=$build/demo/releases
  [[ -f $releases/manifest.json ]] || {
    echo "run-launcher: no demo releases in $releases (run without --no-build)" >&2
    exit 1
  }
  home=${home:-$build/demo/home}
  mkdir -p "$home"
  home=$(cd "$home" && pwd)
  start_server "$releases" "$port"
  if [[ -z $server_url && $port != 0 ]]; then
    echo "== port $port is taken; the demo server takes a free one"
    start_server "$releases" 0
  fi
  [[ -n $server_url ]] || { echo "run-launcher: the release server did not start:" >&2; cat "$run/server.log" >&2; exit 1; }
  export TAVIREL_SERVER=$server_url TAVIREL_HOME=$home
  # A proxy from the environment would carry the demo's loopback requests off
  # this computer: loopback addresses go direct.
  export NO_PROXY="127.0.0.1,localhost,::1${NO_PROXY:+,$NO_PROXY}"
  export no_proxy="127.0.0.1,localhost,::1${no_proxy:+,$no_proxy}"
  # The toolkit's script cache of the demo stays in the build tree too.
  export PROGRAMDATA=$build/demo/programdata
  echo "== demo release server: $server_url (releases in $releases)"
  echo "== demo data folder: $home"
else
  export TAVIREL_SERVER=$server_url
  [[ -z $home ]] || export TAVIREL_HOME=$home
  echo "== release server: $server_url"
fi

if ! $headless; then
  "$launcher" &
  launcher_pid=$!
  status=0
  wait "$launcher_pid" || status=$?
  launcher_pid=
  exit "$status"
fi

# No display: the window on Xvfb, and a screenshot once the home page is drawn.
# The screen is large enough for the pointer, which starts at its middle, to
# rest beside a window of usual size instead of hovering over a card.
shot=${shot:-$build/launcher.png}
mkdir -p "$(dirname "$shot")"
shot=$(cd "$(dirname "$shot")" && pwd)/$(basename "$shot")
[[ -x $build/samples/window_shot ]] || { echo "run-launcher: window_shot is not built (run without --no-build)" >&2; exit 1; }
Xvfb -displayfd 3 -screen 0 2880x1800x24 -nolisten tcp 3>"$run/display" 2>"$run/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $run/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -s $run/display ]] || { echo "run-launcher: Xvfb did not start:" >&2; cat "$run/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$run/display")
echo "== no display: the window runs on Xvfb $DISPLAY"

started=$(date +%s)
"$launcher" >"$run/launcher.log" 2>&1 &
launcher_pid=$!
# The home page is drawn from the server's manifest: wait for the launcher to
# fetch it (the demo server logs it; another server shows in the manifest cache
# of the data folder).
data=${TAVIREL_HOME:-${LOCALAPPDATA:-${XDG_DATA_HOME:-${HOME:-}/.local/share}}/Tavirel}
fetched() {
  if [[ -f $run/server.log ]]; then
    grep -q '^POST /v1/releases/manifest 200' "$run/server.log"
  else
    [[ -f $data/manifest_cache.json && $(stat -c %Y "$data/manifest_cache.json") -ge $started ]]
  fi
}
for _ in $(seq 300); do
  fetched && break
  kill -0 "$launcher_pid" 2>/dev/null || { echo "run-launcher: the launcher ended:" >&2; cat "$run/launcher.log" >&2; exit 1; }
  sleep 0.1
done
fetched || echo "== the launcher did not fetch the manifest within 30 s; taking the window as it is"
if ! size=$("$build/samples/window_shot" --name Tavirel --out "$shot" --timeout 60 --settle 1000); then
  echo "run-launcher: the launcher's window was not drawn in time" >&2
  cat "$run/launcher.log" >&2
  exit 1
fi
echo "== screenshot of the launcher's window ($size):"
echo "$shot"
