#!/usr/bin/env bash
# The real launcher on the demo's releases with nothing installed, as a new
# user first sees it: its processor time while left alone, IDLE_SECONDS (60)
# after the first screen has settled, at the default size 1280x800 and at
# 940x620 and 1920x1080. Settled: two seconds without a single tick of
# processor time, after the demo's manifest was fetched. Read from
# /proc/PID/stat (clock ticks of user and system time).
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
trap 'kill "$server" 2>/dev/null || true; kill "$own_xvfb_pid" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do grep -q '^listening on ' "$work/server.out" && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/server.out")
[[ -n $url ]] || { cat "$work/server.log" >&2; exit 1; }
hz=$(getconf CLK_TCK)
ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat"; }

for size in 1280x800 940x620 1920x1080; do
  home=$work/home-$size
  mkdir -p "$home"
  printf '{"geometry": "%s+0+0"}' "$size" >"$home/ui_settings.json"
  TAVIREL_HOME=$home TAVIREL_SERVER=$url NO_PROXY=127.0.0.1 no_proxy=127.0.0.1 "$build/src/tavirel" \
    >"$work/launcher-$size.log" 2>&1 &
  launcher=$!
  for _ in $(seq 300); do [[ -f $home/manifest_cache.json ]] && break; sleep 0.1; done
  last=$(ticks "$launcher") quiet=0
  for _ in $(seq 120); do
    sleep 0.5
    now=$(ticks "$launcher")
    if [[ $now == "$last" ]]; then quiet=$((quiet + 1)); else quiet=0; fi
    last=$now
    ((quiet < 4)) || break
  done
  before=$(ticks "$launcher")
  sleep "$seconds"
  used=$(($(ticks "$launcher") - before))
  kill "$launcher"
  wait "$launcher" 2>/dev/null || true
  awk -v size="$size" -v used="$used" -v hz="$hz" -v s="$seconds" 'BEGIN {
    printf "idle_cpu_demo_default_size (%s): ours %.3f %% of one core over %d s (target <= 0.2 %%)\n",
           size, used * 100 / hz / s, s }'
done
