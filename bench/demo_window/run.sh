#!/usr/bin/env bash
# The real launcher on the demo's releases, left alone, IDLE_SECONDS (60) after
# its window has settled:
#   idle_cpu_demo_default_size  nothing installed, as a new user first sees it,
#                               at the default size 1280x800 and at 940x620
#                               and 1920x1080;
#   idle_cpu_3_running          at 1280x800 with three demo products installed
#                               (tavirelctl) and started by a real click on
#                               "모두 실행" and its box's "예"; they go on
#                               writing their status files, which the window
#                               follows. Where the two buttons are is learnt
#                               in a first run with the window's test report
#                               on; the measured run, on a copy of the same
#                               data folder, has it off, as users run it.
# Settled: two seconds without a single tick of processor time, after the
# demo's manifest was fetched. Read from /proc/PID/stat (clock ticks of user
# and system time). Needs xdotool and python3 (to read the window's report).
# Usage: bench/demo_window/run.sh BUILD_DIR
set -euo pipefail
build=$1
seconds=${IDLE_SECONDS:-60}
source "$(dirname "$0")/../own_xvfb.sh"
own_xvfb 2560x1600x24
releases=$build/demo/releases
[[ -f $releases/manifest.json ]] || { echo "demo_window: no demo releases in $releases" >&2; exit 1; }
cp -r "$releases" "$work/releases"
"$build/tools/release_server/release_server" --root "$work/releases" --port 0 >"$work/server.out" 2>"$work/server.log" &
server=$!
launcher=
trap '[[ -z $launcher ]] || stop_launcher; kill "$server" "$own_xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q '^listening on ' "$work/server.out" && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/server.out")
[[ -n $url ]] || { cat "$work/server.log" >&2; exit 1; }
export TAVIREL_SERVER=$url NO_PROXY=127.0.0.1 no_proxy=127.0.0.1
hz=$(getconf CLK_TCK)
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

# start_launcher NAME SIZE [REPORT]: a data folder of its own at $work/home-NAME
# (kept when it exists), the window at SIZE, its test report written to REPORT
# when given; sets `launcher` and `home`.
start_launcher() {
  home=$work/home-$1
  mkdir -p "$home"
  printf '{"geometry": "%s+0+0"}' "$2" >"$home/ui_settings.json"
  TAVIREL_HOME=$home TAVIREL_TEST_REPORT=${3:-} "$build/src/tavirel" >"$work/launcher-$1.log" 2>&1 &
  launcher=$!
  for _ in $(seq 300); do [[ -f $home/manifest_cache.json ]] && break; sleep 0.1; done
}
settle() {
  local last quiet=0 now
  last=$(ticks "$launcher")
  for _ in $(seq 120); do
    sleep 0.5
    now=$(ticks "$launcher")
    if [[ $now == "$last" ]]; then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
    ((quiet < 4)) || return 0
  done
}
# idle_percent: the launcher's share of one core over the next $seconds s.
idle_percent() {
  local before used
  before=$(ticks "$launcher")
  sleep "$seconds"
  used=$(($(ticks "$launcher") - before))
  awk -v used="$used" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "%.3f", used * 100 / hz / s }'
}
# The products the launcher started outlive it, as they would a closed window:
# they are stopped with it.
stop_launcher() {
  local children
  children=$(pgrep -P "$launcher" || true)
  # shellcheck disable=SC2086  # one argument per process
  kill "$launcher" $children 2>/dev/null || true
  wait "$launcher" 2>/dev/null || true
  launcher=
}
# place_of TEXT: "X Y", the middle of the button showing TEXT in the window's
# report at $work/report.json, once it is there (up to 30 s).
place_of() {
  local at
  for _ in $(seq 300); do
    at=$(python3 - "$work/report.json" "$1" <<'PY' 2>/dev/null || true
import json, sys
for b in json.load(open(sys.argv[1])).get("buttons", []):
    if b["text"] == sys.argv[2]:
        print(b["x"] + b["width"] // 2, b["y"] + b["height"] // 2)
        break
PY
)
    [[ -n $at ]] && break
    sleep 0.1
  done
  [[ -n $at ]] || { echo "demo_window: no button \"$1\" in the window" >&2; exit 1; }
  echo "$at"
}
click_at() {
  # shellcheck disable=SC2086  # "X Y", two arguments
  xdotool mousemove $1 click 1
}

for size in 1280x800 940x620 1920x1080; do
  start_launcher "$size" "$size"
  settle
  printf 'idle_cpu_demo_default_size (%s): ours %s %% of one core over %d s (target <= 0.2 %%)\n' \
    "$size" "$(idle_percent)" "$seconds"
  stop_launcher
done

products=(quill parlor loom)
mkdir -p "$work/home-learn"
for product in "${products[@]}"; do
  TAVIREL_HOME=$work/home-learn "$build/tools/tavirelctl/tavirelctl" install "$product" >>"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; exit 1; }
done
cp -a "$work/home-learn" "$work/home-running"
start_launcher learn 1280x800 "$work/report.json"
run_all=$(place_of "모두 실행")
click_at "$run_all"
yes=$(place_of "예")
stop_launcher
start_launcher running 1280x800
settle
click_at "$run_all"
sleep 1
click_at "$yes"
for _ in $(seq 300); do
  (($(pgrep -c -P "$launcher" || true) >= ${#products[@]})) && break
  sleep 0.1
done
settle
printf 'idle_cpu_3_running (demo, 1280x800): ours %s %% of one core over %d s (target <= 0.2 %%)\n' \
  "$(idle_percent)" "$seconds"
running=$(pgrep -c -P "$launcher" || true)
((running >= ${#products[@]})) || echo "demo_window: only $running of ${#products[@]} products ran" >&2
stop_launcher
