#!/usr/bin/env bash
# Runs the Windows build's tests under Wine: the test programs of the full cross
# build (the platform seam's and the system proxy's), console only, then `tavirel.exe --smoke-test` on an
# Xvfb display, which must write TK_OK. Builds what it runs first
# (scripts/windows_build.sh).
#
#   scripts/windows_tests.sh [--no-build] [gtest arguments for the test programs...]
#
# Each run gets a Wine prefix of its own under build-winfull/wine-runs/ (removed
# when the run passes), no debug chatter, and no offer to download Mono or Gecko.
# The programs' temporary folders, where the tests make their data roots, sit in
# the Windows profile under a folder name with Hangul and spaces, the whole path
# about 200 characters long, as real profile paths can be.
# The servers the tests talk to listen on 127.0.0.1 only.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build-winfull"
bin="$build/bin"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
test_programs=(platform_tests system_proxy_tests)

step() { printf '\n== %s\n' "$*"; }

build_first=1
if [[ "${1:-}" == --no-build ]]; then
  build_first=0
  shift
fi
for tool in "$wine" "$wineserver" xvfb-run; do
  command -v "$tool" >/dev/null || { echo "windows_tests: $tool is missing (scripts/deps.sh test)" >&2; exit 2; }
done
if [[ $build_first -eq 1 ]]; then
  "$repo/scripts/windows_build.sh" tavirel "${test_programs[@]}"
fi

mkdir -p "$build/wine-runs"
run=$(mktemp -d "$build/wine-runs/run.XXXXXX")
export WINEPREFIX="$run/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
stop_wine() { "$wineserver" -k 2>/dev/null || true; }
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

# A temporary folder deep in the profile: Hangul, spaces, ~200 characters in all.
profile_unix=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
profile_win="C:\\users\\$(basename "$profile_unix")"
folder="사용자 데이터 폴더 (테스트)"
temp_win="$profile_win\\AppData\\Local\\$folder"
while [[ ${#temp_win} -lt 190 ]]; do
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

cd "$build"  # a working folder on Wine's Z: drive, like the build tree
status=0
for program in "${test_programs[@]}"; do
  step "$program.exe under $("$wine" --version)"
  start=$SECONDS
  (unset DISPLAY; "$wine" "$bin/$program.exe" --gtest_color=no --gtest_brief=1 "$@" </dev/null) || status=1
  "$wineserver" -w
  echo "$program: $((SECONDS - start)) s"
done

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

if [[ $status -ne 0 ]]; then
  echo "windows_tests: failures above; the run's prefix stays in $run" >&2
  exit 1
fi
trap - EXIT
stop_wine
rm -rf "$run"
echo "windows_tests: all passed under Wine"
