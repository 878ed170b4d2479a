#!/usr/bin/env bash
# Cross-builds the platform seam for 64-bit Windows with mingw-w64 and runs its tests
# under Wine, console only. Exits non-zero when the build or any test fails.
#
#   scripts/windows_seam.sh [gtest arguments...]
#
# The build lives in build-win/ at the top of the repository, the Wine prefix in
# build-win/wineprefix (made on the first run, which takes a few seconds more).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$repo/build-win"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

step() { printf '\n== %s\n' "$*"; }

for tool in cmake ninja x86_64-w64-mingw32-g++-posix "$wine" "$wineserver"; do
  if ! command -v "$tool" >/dev/null; then
    echo "windows_seam: $tool is missing (packages: cmake ninja-build g++-mingw-w64-x86-64 wine64)" >&2
    exit 2
  fi
done

step "Configure $build (mingw-w64, Debug, seam only)"
cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DTAVIREL_SEAM_ONLY=ON -DCMAKE_BUILD_TYPE=Debug >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; rm -f "$build.configure.log"; exit 1; }
rm -f "$build.configure.log"
echo "configured"

step "Build platform_tests.exe"
cmake --build "$build" --target platform_tests

# Console only: no display, no debug chatter, and no offer to download Mono or
# Gecko (those prompts would wait for an answer that never comes).
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  step "Create the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # wine64 alone has no 32-bit half, so wineboot reports a missing syswow64
  # rundll32; that is harmless, and its chatter is shown only when the step fails.
  if ! { "$wine" wineboot --init && "$wineserver" -w; } </dev/null >"$build/wineboot.log" 2>&1; then
    cat "$build/wineboot.log" >&2
    echo "windows_seam: creating the Wine prefix failed" >&2
    exit 1
  fi
  echo "created"
fi

cd "$build"  # a working folder on Wine's Z: drive, like the build tree
step "Run platform_tests.exe under $("$wine" --version)"
status=0
"$wine" "$build/tests/platform_tests.exe" --gtest_color=no "$@" </dev/null || status=$?
# Let this prefix's server finish so nothing of the run outlives the script.
"$wineserver" -w
if [[ $status -ne 0 ]]; then
  echo "windows_seam: platform_tests.exe failed (exit status $status)" >&2
  exit "$status"
fi
echo "windows_seam: all platform tests passed under Wine"
