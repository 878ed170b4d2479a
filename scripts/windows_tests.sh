#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the test programs of the full cross
# build (the platform seam's, the system proxy's, the core's and tavirelctl's),
# console only (the core's HTTPS tests against native TLS servers), then the
# start-up tests, the interface tests and `tavirel.exe --smoke-test` on Xvfb
# displays (the smoke test must write TK_OK), then the setup's tests
# (scripts/setup_tests.sh: the package and the setup made from this build,
# installed, updated and uninstalled in a prefix of their own).
# Builds the whole tree first (scripts/windows_build.sh all), so every Windows
# branch of the launcher, its tools and all the test programs compiles, also of
# those that do not run here. The core's tests run in one shard per core. The
# interface tests, which under Wine mostly wait for the window, run in
# TAVIREL_WINE_UI_SHARDS shards (default 4, on any number of cores) at once,
# each on a display and in a Wine prefix of its own.
#
#   scripts/windows_tests.sh [--no-build] [gtest arguments for the test programs...]
#
# Each run gets a Wine prefix of its own under build-winfull/wine-runs/ (removed
# when the run passes), no debug chatter, and no offer to download Mono or Gecko.
# Wine runs in a Korean locale, as the users' Windows does: code page 949 for
# the ANSI and OEM pages, so cmd reads Hangul in a batch file as the launcher
# writes it. The locale is compiled from glibc's sources into the build tree
# (localedef, no system change).
# The programs' temporary folders, where the tests make their data roots, sit in
# the Windows profile under folder names with Hangul and spaces, deep enough that
# a test's data root is about 200 characters long, as real profile paths can be
# (a program or working folder below it stays within the 260 characters Windows
# can start a program from).
# The servers the tests talk to listen on 127.0.0.1 only.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build-winfull"
bin="$build/bin"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
test_programs=(platform_tests system_proxy_tests core_tests tavirelctl_tests)
ui_shards=${TAVIREL_WINE_UI_SHARDS:-4}

step() { printf '\n== %s\n' "$*"; }

build_first=1
if [[ "${1:-}" == --no-build ]]; then
  build_first=0
  shift
fi
for tool in "$wine" "$wineserver" xvfb-run Xvfb; do
  command -v "$tool" >/dev/null || { echo "windows_tests: $tool is missing (scripts/deps.sh test)" >&2; exit 2; }
done
if [[ $build_first -eq 1 ]]; then
  "$repo/scripts/windows_build.sh" all
fi

locales="$build/locales"
if [[ ! -f "$locales/ko_KR.UTF-8/LC_CTYPE" ]]; then
  mkdir -p "$locales"
  localedef -i ko_KR -f UTF-8 "$locales/ko_KR.UTF-8.partial" ||
    { echo "windows_tests: localedef ko_KR.UTF-8 failed (the locales package)" >&2; exit 2; }
  rm -rf "$locales/ko_KR.UTF-8"
  mv "$locales/ko_KR.UTF-8.partial" "$locales/ko_KR.UTF-8"
fi
# For Wine's processes; this shell cannot load the locale itself (glibc reads
# LOCPATH from its own environment), which bash would warn about.
export LOCPATH="$locales" LANG=ko_KR.UTF-8 LC_ALL=ko_KR.UTF-8 2>/dev/null

mkdir -p "$build/wine-runs"
run=$(mktemp -d "$build/wine-runs/run.XXXXXX")
export WINEPREFIX="$run/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
tls_peers=()
stop_wine() {
  "$wineserver" -k 2>/dev/null || true
  local prefix pid
  for prefix in "$run"/prefix-ui-*; do
    [[ ! -d $prefix ]] || WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null || true
  done
  for pid in "${tls_peers[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_wine EXIT

step "Create the Wine prefix $WINEPREFIX"
start=$SECONDS
# wine64 alone has no 32-bit half, so wineboot reports a missing syswow64 rundll32;
# harmless, and its chatter is shown only when the step fails.
if ! (unset DISPLAY; "$wine" wineboot --init && "$wineserver" -w) </dev/null >"$run/wineboot.log" 2>&1; then
  cat "$run/wineboot.log" >&2
  echo "windows_tests: creating the Wine prefix failed" >&2
  exit 1
fi

# A temporary folder deep in the profile: Hangul, spaces, 165 characters or a few
# more; each test's data root below it ("tavirel-test-<pid>-<time>-<n>") makes ~200.
profile_unix=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
profile_win="C:\\users\\$(basename "$profile_unix")"
folder="사용자 데이터 폴더 (테스트)"
temp_win="$profile_win\\AppData\\Local\\$folder"
while [[ ${#temp_win} -lt 165 ]]; do
  temp_win="$temp_win\\긴 경로 이름 $((${#temp_win} % 7))"
done
temp_unix="$profile_unix/AppData/Local/${temp_win#"$profile_win\\AppData\\Local\\"}"
mkdir -p "${temp_unix//\\//}"
(unset DISPLAY
 for name in TEMP TMP; do
   "$wine" reg add 'HKCU\Environment' /v "$name" /t REG_SZ /d "$temp_win" /f >/dev/null 2>&1
 done
 "$wineserver" -w)
echo "created in $((SECONDS - start)) s; TEMP is $temp_win (${#temp_win} characters)"

# The Windows build has no TLS server of its own (its cpp-httplib has no
# OpenSSL): its HTTPS tests talk to the native build's tls_peer, one serving the
# test CA's leaf for localhost and releases.tavirel.test, one a leaf for another
# name, both on 127.0.0.1, and find their ports in the environment.
native="$repo/build"
if [[ ! -x "$native/tests/tls_peer" ]]; then
  step "Build the native tls_peer"
  [[ -f "$native/CMakeCache.txt" ]] ||
    cmake -S "$repo" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIREL_BENCHMARKS=OFF >/dev/null
  cmake --build "$native" --target tls_peer
fi
start_tls_peer() {  # start_tls_peer KIND VARIABLE
  local out="$run/tls_peer_$1.out" port= _
  "$native/tests/tls_peer" "$1" >"$out" 2>"$run/tls_peer_$1.log" </dev/null &
  tls_peers+=($!)
  for _ in $(seq 100); do
    port=$(sed -n 's|^listening on https://127\.0\.0\.1:\([0-9]*\)$|\1|p' "$out")
    [[ -n $port ]] && break
    sleep 0.1
  done
  [[ -n $port ]] || { cat "$run/tls_peer_$1.log" >&2; echo "windows_tests: tls_peer $1 did not start" >&2; exit 1; }
  export "$2=$port"
}
start_tls_peer server TAVIREL_TEST_TLS_PEER_SERVER
start_tls_peer wrong_name TAVIREL_TEST_TLS_PEER_WRONG_NAME

# A prefix for each shard of the interface tests: the keyboard focus, the
# foreground window and the clipboard belong to a prefix's desktop, whatever X
# display its windows are on. Copied while the prefix is fresh, before the
# other tests change the user's settings in it. Wine's own programs and
# libraries (system32, most of the prefix's 700 MB) are never written to:
# they are hard-linked, not copied.
for ((shard = 0; shard < ui_shards; shard++)); do
  clone="$run/prefix-ui-shard$shard"
  mkdir -p "$clone"
  tar -C "$WINEPREFIX" --exclude=./drive_c/windows/system32 -cf - . | tar -C "$clone" -xf -
  cp -al "$WINEPREFIX/drive_c/windows/system32" "$clone/drive_c/windows/system32"
done

cd "$build"  # a working folder on Wine's Z: drive, like the build tree
status=0
# Waits for the prefix's processes to end after a test program. Wine's console
# host has been seen to outlive every process it served; what is left after two
# minutes is named and ended, so a stray process never holds up the run.
settle_wine() {
  timeout 120 "$wineserver" -w && return
  echo "windows_tests: Wine processes still running after $1, ended now:"
  for pid in $(pgrep -f '\.exe' || true); do
    grep -qzF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && echo "  $(ps -o args= -p "$pid")"
  done
  "$wineserver" -k || true
}
source "$repo/scripts/shards.sh"
for program in "${test_programs[@]}"; do
  step "$program.exe under $("$wine" --version)"
  start=$SECONDS
  command=(env -u DISPLAY "$wine" "$bin/$program.exe" --gtest_color=no --gtest_brief=1 "$@")
  # The system proxy's tests write the user's settings, which all processes share.
  # The tool's tests mostly wait out start windows of 12 s: shards overlap them.
  if [[ $program == core_tests || $program == tavirelctl_tests ]]; then
    run_in_shards "$run/$program" "${command[@]}" || status=1
  else
    "${command[@]}" </dev/null || status=1
  fi
  settle_wine "$program"
  echo "$program: $((SECONDS - start)) s"
done

step "startup_tests.exe on Xvfb"
start=$SECONDS
# They start tavirel.exe, which opens its window on the display.
xvfb-run -a -s "-screen 0 1280x800x24" "$wine" "$bin/startup_tests.exe" --gtest_color=no --gtest_brief=1 "$@" \
  </dev/null || status=1
"$wineserver" -w
echo "startup_tests: $((SECONDS - start)) s"

step "ui_tests.exe on Xvfb, in $ui_shards shards"
start=$SECONDS
# One shard of the interface tests, in its prefix and on an Xvfb of its own,
# which picks a free display itself: several xvfb-run -a started at once can
# pick the same one. The window tests assume a screen of 1600 x 1000.
ui_shard() {
  local display="$run/display-ui-$SHARD_NAME" xvfb shard_status=0
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$display" 2>"$display.log" &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $display ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if [[ ! -s $display ]]; then
    echo "windows_tests: Xvfb did not start for $SHARD_NAME:" >&2
    cat "$display.log" >&2
    kill "$xvfb" 2>/dev/null
    return 1
  fi
  DISPLAY=:$(head -n 1 "$display") WINEPREFIX="$run/prefix-ui-$SHARD_NAME" "$wine" "$bin/ui_tests.exe" "$@" ||
    shard_status=1
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  WINEPREFIX="$run/prefix-ui-$SHARD_NAME" "$wineserver" -w
  return $shard_status
}
run_in_shards "$run/ui_tests" --shards "$ui_shards" ui_shard --gtest_color=no --gtest_brief=1 "$@" || status=1
echo "ui_tests: $((SECONDS - start)) s"

step "tavirel.exe --smoke-test on Xvfb"
result="$run/smoke.txt"
# The window's first start must see a settled server, or it may never be mapped.
xvfb-run -a -s "-screen 0 1280x800x24" env TAVIREL_SMOKE_RESULT="Z:${result//\//\\}" \
  "$wine" "$bin/tavirel.exe" --smoke-test </dev/null || status=1
"$wineserver" -w
if [[ "$(tr -d '\r' <"$result" 2>/dev/null)" == TK_OK ]]; then
  echo "smoke test: TK_OK"
else
  echo "windows_tests: tavirel.exe --smoke-test wrote no TK_OK" >&2
  status=1
fi

step "The package and the setup (scripts/setup_tests.sh)"
start=$SECONDS
"$repo/scripts/setup_tests.sh" "$build" || { echo "windows_tests: the setup's tests failed" >&2; status=1; }
echo "setup tests: $((SECONDS - start)) s"

if [[ $status -ne 0 ]]; then
  echo "windows_tests: failures above; the run's prefix stays in $run" >&2
  exit 1
fi
trap - EXIT
stop_wine
rm -rf "$run"
echo "windows_tests: all passed under Wine"
