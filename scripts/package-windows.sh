#!/usr/bin/env bash
# Makes tavirel-windows-x64.zip, the launcher for 64-bit Windows with what it needs
# beside it, unpacked into any folder and started as it is, and beside it
# tavirel-setup-x64.exe, the setup that installs the same files for the current user
# (resources/windows/setup/tavirel.nsi, built with NSIS's makensis; docs/windows_setup.md).
#
#   scripts/package-windows.sh [--from BUILD] [OUTPUT.zip]
#                                  default: build-winrelease/tavirel-windows-x64.zip
#       --from BUILD               packages the programs already built in BUILD (the
#                                  tests' build-winfull) as they are, building nothing
#   scripts/package-windows.sh --zip STAGE OUTPUT.zip
#                                  only the zip step: zips what STAGE holds
#   scripts/package-windows.sh --sign FILE
#                                  runs the signing command on FILE (makensis calls it)
#
# Contents: tavirel.exe (windowed), tavirelctl.exe (console), the DLLs they load,
# _tcl_data (with tcl8/, Tcl's modules, beside it) and _tk_data (the toolkit's
# script libraries) without what only a developer of Tcl/Tk uses (the toolkit's
# demos, C sources, the tcltest module), docs/ (the documents the settings page opens).
# The DLLs are found, not listed: the imports of each program (x86_64-w64-mingw32-
# objdump -p), followed recursively through the DLLs of the Windows libraries'
# prefix and of mingw-w64, starting from the programs and libcurl-4.dll (opened on
# first use, so no program imports it). A DLL the system provides is left out; one
# found nowhere fails the packaging. The programs are the optimised ones of
# build-winrelease (scripts/windows_build.sh with TAVIREL_WINDOWS_BUILD_TYPE=Release),
# stripped of their debugging information.
#
# The same build packs to the same bytes: every staged file and folder gets the
# time SOURCE_DATE_EPOCH (default: the time of the checkout's last commit; outside a
# git checkout, CMakeLists.txt's modification time) and a mode of 0755 or 0644, the
# zip's times are written in UTC, and strip writes that time as the PE time stamp.
#
# The version is the build's (project() in CMakeLists.txt; configuring checks that
# APP_VERSION in src/launcher/app.h agrees). For the setup's tests only,
# TAVIREL_TEST_SETUP_VERSION gives the setup another version label (an "older"
# setup to update from); the programs keep their own.
# TAVIREL_SIGN_COMMAND, when set, is run as a command with a file's path appended
# (bash -c), to sign it in place: tavirel.exe and tavirelctl.exe before they are
# packed, the uninstaller before the setup takes it in, and the finished setup.
# A failure of it fails the packaging. The setup and its uninstaller carry the
# program's icon and side picture when the build made them (BUILD/generated/icon/),
# else NSIS's own.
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

# sign_file FILE: the signing hook (see above); nothing when no command is set.
sign_file() {
  [[ -n ${TAVIREL_SIGN_COMMAND:-} ]] || return 0
  bash -c "$TAVIREL_SIGN_COMMAND \"\$1\"" sign "$1" ||
    { echo "package-windows: the signing command failed for $1" >&2; return 1; }
}

case ${1:-} in
  --zip)
    [[ $# -eq 3 ]] || { echo "usage: package-windows.sh --zip STAGE OUTPUT.zip" >&2; exit 2; }
    zip_content "$2" "$3"
    exit
    ;;
  --sign)
    [[ $# -eq 2 ]] || { echo "usage: package-windows.sh --sign FILE" >&2; exit 2; }
    sign_file "$2"
    exit
    ;;
esac

build="$repo/build-winrelease"
prebuilt=0
if [[ "${1:-}" == --from ]]; then
  [[ $# -ge 2 ]] || { echo "usage: package-windows.sh --from BUILD [OUTPUT.zip]" >&2; exit 2; }
  build=$(cd "$2" && pwd)
  prebuilt=1
  shift 2
fi
output=${1:-$build/tavirel-windows-x64.zip}
setup="$(dirname "$output")/tavirel-setup-x64.exe"
bin="$build/bin"
objdump=x86_64-w64-mingw32-objdump
host=x86_64-w64-mingw32

step() { printf '\n== %s\n' "$*" >&2; }

command -v makensis >/dev/null || "$repo/scripts/deps.sh" package >&2
version=$(sed -n 's/^project(tavirel VERSION \([0-9.]*\) .*/\1/p' "$repo/CMakeLists.txt")
# (Configuring the build already refused an APP_VERSION that differs from it.)
[[ -n $version ]] || { echo "package-windows: no version in CMakeLists.txt's project()" >&2; exit 1; }
label=${TAVIREL_TEST_SETUP_VERSION:-$version}
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct 2>/dev/null || stat -c %Y "$repo/CMakeLists.txt")
fi
# Also for strip, which writes it as the programs' PE time stamp (else the time of the run).
export SOURCE_DATE_EPOCH

if [[ $prebuilt -eq 0 ]]; then
  TAVIREL_WINDOWS_BUILD_TYPE=Release "$repo/scripts/windows_build.sh" tavirel tavirelctl >&2
fi
for program in tavirel.exe tavirelctl.exe; do
  [[ -f "$bin/$program" ]] || { echo "package-windows: $bin/$program is not built" >&2; exit 1; }
done
prefix=$(grep -m1 '^TAVIREL_WINDOWS_DEPS:' "$build/CMakeCache.txt" | cut -d= -f2-)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/tavirel"
mkdir -p "$folder"
for program in tavirel.exe tavirelctl.exe; do
  "$host-strip" -o "$folder/$program" "$bin/$program"
  sign_file "$folder/$program"
done
cp -r "$bin/_tcl_data" "$bin/_tk_data" "$bin/tcl8" "$bin/docs" "$folder/"
rm -rf "$folder/_tk_data/demos"
find "$folder" \( -name '*.c' -o -name 'tcltest*' \) -prune -exec rm -rf {} +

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

# What the packer and makensis store of each file besides its bytes.
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
find "$stage" -type f \( -name '*.exe' -o -name '*.dll' \) -exec chmod 0755 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

step "Zip $output"
TZ=UTC zip_content "$stage" "$output"
echo "$output"

step "Setup $setup (NSIS, version $label)"
# makensis reads the files from lists made here: the installer's SetOutPath and
# File lines, and the uninstaller's Delete and RMDir lines for the same files.
lists=$(mktemp -d)
trap 'rm -rf "$stage" "$lists"' EXIT
(cd "$folder" && find . -mindepth 1 -type d) | sed 's|^\./||' | LC_ALL=C sort >"$lists/folders"
(cd "$folder" && find . -type f) | sed 's|^\./||' | LC_ALL=C sort >"$lists/files"
if grep -q '"' "$lists/files" "$lists/folders"; then
  echo "package-windows: a staged name holds a quotation mark, which an NSIS string cannot" >&2
  exit 1
fi
# In NSIS strings '$' is written '$$'; Windows paths take '\'.
nsis_awk='function nsis(s) { gsub(/\$/, "$$", s); return s }
          function win(s) { gsub(/\//, "\\", s); return nsis(s) }'
# Grouped by folder: SetOutPath once for the files of each.
awk '{ d = $0; if (!sub(/\/[^\/]*$/, "", d)) d = ""; print d "\t" $0 }' "$lists/files" | LC_ALL=C sort |
  awk -F '\t' -v stage="$folder" "$nsis_awk"'
    NR == 1 || $1 != last { print "SetOutPath \"$INSTDIR" ($1 == "" ? "" : "\\" win($1)) "\""; last = $1 }
    { print "File \"" nsis(stage "/" $2) "\"" }' >"$lists/files.nsh"
{
  awk "$nsis_awk"'{ print "Delete \"$INSTDIR\\" win($0) "\"" }' "$lists/files"
  LC_ALL=C sort -r "$lists/folders" | awk "$nsis_awk"'{ print "RMDir \"$INSTDIR\\" win($0) "\"" }'
} >"$lists/remove.nsh"
nsis_flags=(-V2 -INPUTCHARSET UTF8 "-DVERSION=$label" "-DFILE_VERSION=$version.0"
            "-DFILES_NSH=$lists/files.nsh" "-DREMOVE_NSH=$lists/remove.nsh" "-DOUTPUT=$setup.partial")
icon="$build/generated/icon/tavirel.ico"
[[ ! -f $icon ]] || nsis_flags+=("-DTAVIREL_ICON=$icon")
side="$build/generated/icon/setup_side.bmp"
[[ ! -f $side ]] || nsis_flags+=("-DSIDE_PICTURE=$side")
[[ -z ${TAVIREL_SIGN_COMMAND:-} ]] || nsis_flags+=("-DSIGN_COMMAND=\"$repo/scripts/package-windows.sh\" --sign")
rm -f "$setup" "$setup.partial"
makensis "${nsis_flags[@]}" "$repo/resources/windows/setup/tavirel.nsi" >&2
mv "$setup.partial" "$setup"
echo "$setup"
