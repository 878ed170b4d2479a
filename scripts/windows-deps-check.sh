#!/usr/bin/env bash
# Shows that a prefix made by scripts/windows-deps.sh is usable: cross-compiles
# windows-deps-check.c against the prefix's headers and import libraries, puts the prefix's
# DLLs beside it as a shipped program has them, and runs it under Wine (a Wine prefix of its
# own, under Xvfb for Tk's window). Prints the libraries' versions; non-zero when anything fails.
#
#   scripts/windows-deps-check.sh PREFIX
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
prefix=${1:?usage: scripts/windows-deps-check.sh PREFIX}
prefix=$(cd "$prefix" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

for tool in x86_64-w64-mingw32-gcc-posix "$wine" "$wineserver" xvfb-run; do
  command -v "$tool" >/dev/null ||
    { echo "windows-deps-check: $tool is missing (scripts/deps.sh test installs it)" >&2; exit 2; }
done
[[ -f "$prefix/.complete" ]] || { echo "windows-deps-check: $prefix is not a complete prefix" >&2; exit 2; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/windows-deps-check.XXXXXX")
export WINEPREFIX="$scratch/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  # Let this Wine prefix's server end before its folder goes.
  if [[ -d "$WINEPREFIX" ]]; then "$wineserver" -k 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

mkdir "$scratch/app" "$scratch/files"
x86_64-w64-mingw32-gcc-posix -std=c11 -O1 -Wall -Wextra -Werror \
  -I"$prefix/include" "$here/windows-deps-check.c" -o "$scratch/app/windows-deps-check.exe" \
  -L"$prefix/lib" -ltk86 -ltcl86 -lcurl -lzip
cp "$prefix"/bin/*.dll "$scratch/app/"

# A new Wine prefix takes a few seconds and says a lot; its words are shown only on failure.
if ! { "$wine" wineboot --init && "$wineserver" -w; } </dev/null >"$scratch/wineboot.log" 2>&1; then
  cat "$scratch/wineboot.log" >&2
  echo "windows-deps-check: creating the Wine prefix failed" >&2
  exit 1
fi

# Wine maps / to Z: in a new prefix. The Wine server is waited for inside xvfb-run, so no
# Wine process is left talking to an X server that has gone.
cd "$scratch/app"
export wine wineserver
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  status=0
  "$wine" windows-deps-check.exe "Z:$1" "Z:$2" </dev/null || status=$?
  "$wineserver" -w
  exit $status' check "$prefix/lib" "$scratch/files"
