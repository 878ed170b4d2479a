#!/usr/bin/env bash
# Makes tavirel-windows-x64.zip: the launcher for 64-bit Windows with what it needs
# beside it, unpacked into any folder and started as it is.
#
#   scripts/package-windows.sh [OUTPUT.zip]    default: build-winrelease/tavirel-windows-x64.zip
#   scripts/package-windows.sh --zip STAGE OUTPUT.zip
#                                  only the last step: zips what STAGE holds
#
# Contents: tavirel.exe (windowed), tavirelctl.exe (console), the DLLs they load,
# _tcl_data (with tcl8/, Tcl's modules, beside it) and _tk_data (the toolkit's
# script libraries), docs/ (the documents the settings page opens).
# The DLLs are found, not listed: the imports of each program (x86_64-w64-mingw32-
# objdump -p), followed recursively through the DLLs of the Windows libraries'
# prefix and of mingw-w64, starting from the programs and libcurl-4.dll (opened on
# first use, so no program imports it). A DLL the system provides is left out; one
# found nowhere fails the packaging. The programs are the optimised ones of
# build-winrelease (scripts/windows_build.sh with TAVIREL_WINDOWS_BUILD_TYPE=Release),
# stripped of their debugging information.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# zip_content STAGE OUTPUT: the zip holds what STAGE holds (the folder tavirel/).
# Packed with the build's own packer (samples/tools/pack_zip.cpp, built natively,
# or TAVIREL_PACK_ZIP), not Info-ZIP's zip: that one flags no name as UTF-8
# (general purpose bit 11), so Windows' own "압축 풀기" read the Hangul document
# names in the OEM code page and garbled them. pack_zip flags every non-ASCII name.
zip_content() {
  local pack_zip=${TAVIREL_PACK_ZIP:-}
  if [[ -z $pack_zip ]]; then
    local native="$repo/build"
    if [[ ! -f "$native/CMakeCache.txt" ]]; then
      cmake -S "$repo" -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIREL_BENCHMARKS=OFF >&2
    fi
    cmake --build "$native" --target pack_zip >&2
    pack_zip="$native/samples/pack_zip"
  fi
  rm -f "$2"
  mkdir -p "$(dirname "$2")"
  "$pack_zip" "$2" "$1"
}

if [[ "${1:-}" == --zip ]]; then
  [[ $# -eq 3 ]] || { echo "usage: package-windows.sh --zip STAGE OUTPUT.zip" >&2; exit 2; }
  zip_content "$2" "$3"
  exit
fi

output=${1:-$repo/build-winrelease/tavirel-windows-x64.zip}
build="$repo/build-winrelease"
bin="$build/bin"
objdump=x86_64-w64-mingw32-objdump
host=x86_64-w64-mingw32

step() { printf '\n== %s\n' "$*" >&2; }

TAVIREL_WINDOWS_BUILD_TYPE=Release "$repo/scripts/windows_build.sh" tavirel tavirelctl >&2
prefix=$(grep -m1 '^TAVIREL_WINDOWS_DEPS:' "$build/CMakeCache.txt" | cut -d= -f2-)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/tavirel"
mkdir -p "$folder"
for program in tavirel.exe tavirelctl.exe; do
  "$host-strip" -o "$folder/$program" "$bin/$program"
done
cp -r "$bin/_tcl_data" "$bin/_tk_data" "$bin/tcl8" "$bin/docs" "$folder/"

# Where a DLL the programs import may come from; anything else is the system's.
search=("$prefix/bin" "/usr/$host/lib" /usr/lib/gcc/"$host"/*-posix)
find_dll() {
  local dir
  for dir in "${search[@]}"; do
    [[ -f "$dir/$1" ]] && { echo "$dir/$1"; return; }
  done
}
is_system_dll() {  # the DLLs of Windows itself (and its API sets)
  local lower=${1,,}
  [[ $lower == api-ms-win-* || $lower == ext-ms-* ]] && return 0
  [[ -f "/usr/$host/lib/lib${lower%.dll}.a" ]]  # mingw-w64 has an import library for each
}

step "DLLs the programs need"
queue=("$folder/tavirel.exe" "$folder/tavirelctl.exe" "$(find_dll libcurl-4.dll)")
declare -A seen=()
while [[ ${#queue[@]} -gt 0 ]]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  [[ -n "$file" ]] || { echo "package-windows: libcurl-4.dll is not in $prefix/bin" >&2; exit 1; }
  if [[ "$file" != "$folder"/* ]]; then
    cp "$file" "$folder/"
    echo "  $(basename "$file")" >&2
  fi
  while read -r dll; do
    key=${dll,,}
    [[ -n "${seen[$key]:-}" ]] && continue
    seen[$key]=1
    is_system_dll "$dll" && continue
    found=$(find_dll "$dll")
    [[ -n "$found" ]] || { echo "package-windows: $(basename "$file") needs $dll, found nowhere" >&2; exit 1; }
    queue+=("$found")
  done < <("$objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r')
done

step "Zip $output"
zip_content "$stage" "$output"
echo "$output"
