#!/usr/bin/env bash
# Tests the Windows package and setup of a Windows build under Wine, in a Wine
# prefix of their own: scripts/windows_tests.sh runs them after the smoke test.
#
#   scripts/setup_tests.sh [BUILD]    default: build-winfull (the tests' Debug build)
#
# Packages BUILD twice with scripts/package-windows.sh --from and compares the
# zips and the setups byte for byte; checks that the zip holds no demos, C
# sources or tcltest; packages a setup labelled with an older version, through
# the signing hook (a command that only records the files it is given).
# Then installs the older setup silently, runs the installed tavirel.exe
# --smoke-test on Xvfb (it must write TK_OK and bring the entry's version up to
# its own), leaves data of the user's, files an older version or a self-update
# left and a file of the user's own in the folders, installs the current setup
# over it silently, tries to install while the launcher runs (refused, nothing
# changed), and uninstalls silently: the program's files, its shortcuts and its
# Uninstall entry go, the user's data and own file stay. Also checks the icon and
# version resources the installed programs carry (wrestool), and that a /D=
# folder holding files of the user's gets a Tavirel folder of its own.
# Each failure is named; any fails the run. Everything happens in a folder under
# BUILD/wine-runs/, removed when all passed; HOME points into it, so Wine's
# profile folders (the desktop) are never the real user's.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$repo/build-winfull}" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
for tool in "$wine" "$wineserver" makensis wrestool unzip xvfb-run Xvfb; do
  command -v "$tool" >/dev/null || { echo "setup_tests: $tool is missing (scripts/deps.sh test)" >&2; exit 2; }
done

step() { printf '\n== %s\n' "$*"; }
failures=0
fail() {
  echo "setup_tests: FAILED: $*" >&2
  failures=$((failures + 1))
}

mkdir -p "$build/wine-runs"
work=$(mktemp -d "$build/wine-runs/setup.XXXXXX")
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko prompt, and no menu entries or desktop files for the shortcuts.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WAYLAND_DISPLAY
trap '"$wineserver" -k 2>/dev/null || true' EXIT

version=$(sed -n 's/^project(tavirel VERSION \([0-9.]*\) .*/\1/p' "$repo/CMakeLists.txt")
older=0.9.1

step "Package $build twice, and an older-labelled setup"
package() {  # package NAME [VARIABLE=VALUE...]: into $work/NAME/
  local name=$1
  shift
  env "$@" "$repo/scripts/package-windows.sh" --from "$build" "$work/$name/tavirel-windows-x64.zip" \
    >"$work/package-$name.log" 2>&1 ||
    { cat "$work/package-$name.log" >&2; echo "setup_tests: packaging $name failed" >&2; exit 1; }
}
start=$SECONDS
package first
package second
# A signed uninstaller is stored whole, not as the difference to the setup's own
# stub: the older setup is the one signed.
package older "TAVIREL_TEST_SETUP_VERSION=$older" "TAVIREL_SIGN_COMMAND=printf '%s\n' >>'$work/signed.txt'"
echo "packaged three times in $((SECONDS - start)) s"
for file in tavirel-windows-x64.zip tavirel-setup-x64.exe; do
  cmp -s "$work/first/$file" "$work/second/$file" || fail "two packagings of one build made different $file"
done
signed=$(sed 's|.*/||' "$work/signed.txt" 2>/dev/null | tr '\n' ' ')
# The uninstaller is signed under a temporary name of makensis's.
[[ $signed =~ ^tavirel.exe\ tavirelctl.exe\ [^\ ]+\ tavirel-setup-x64.exe.partial\ $ ]] ||
  fail "the signing command ran for '$signed', not tavirel.exe, tavirelctl.exe, the uninstaller and the setup"
unzip -Z1 "$work/first/tavirel-windows-x64.zip" >"$work/zip.txt"
unwanted=$(grep -E '/demos/|\.c$|tcltest' "$work/zip.txt" || true)
[[ -z $unwanted ]] || fail "the zip holds what only Tcl/Tk's developers use: $(echo "$unwanted" | head -n 3 | tr '\n' ' ')"
for member in tavirel/tavirel.exe tavirel/tavirelctl.exe tavirel/_tcl_data/init.tcl tavirel/_tk_data/tk.tcl; do
  grep -qxF "$member" "$work/zip.txt" || fail "the zip has no $member"
done

step "Wine prefix"
start=$SECONDS
export HOME="$work/home"
mkdir -p "$HOME"
(unset DISPLAY; "$wine" wineboot --init && "$wineserver" -w) </dev/null >"$work/wineboot.log" 2>&1 ||
  { cat "$work/wineboot.log" >&2; echo "setup_tests: creating the Wine prefix failed" >&2; exit 1; }
profile=$(find "$WINEPREFIX/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -n 1)
# Wine links the profile's desktop to the Unix home; a folder of its own instead.
[[ ! -L $profile/Desktop ]] || { rm "$profile/Desktop"; mkdir "$profile/Desktop"; }
profile_win="C:\\users\\$(basename "$profile")"
installed="$profile/AppData/Local/Programs/Tavirel"
installed_win="$profile_win\\AppData\\Local\\Programs\\Tavirel"
data="$profile/AppData/Local/Tavirel"
start_menu="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tavirel.lnk"
desktop="$profile/Desktop/Tavirel.lnk"
entry='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavirel'
echo "created in $((SECONDS - start)) s"

# run_setup EXPECTED_STATUS PROGRAM ARGUMENTS...: runs a setup or uninstaller and
# waits for every process it started (the uninstaller runs from a copy in TEMP).
run_setup() {
  local expected=$1 status=0
  shift
  (unset DISPLAY; "$wine" "$@" </dev/null >>"$work/setup.log" 2>&1) || status=$?
  timeout 120 "$wineserver" -w || fail "processes of $(basename "$1") still ran after two minutes"
  [[ $status -eq $expected ]] || fail "$(basename "$1") $* ended with status $status, not $expected"
}
# entry_value NAME: a value of the Uninstall entry as reg prints it; empty when missing.
entry_value() {
  (unset DISPLAY; "$wine" reg query "$entry" /v "$1" 2>/dev/null) | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p" || true
}
expect_value() {  # expect_value NAME VALUE
  local actual
  actual=$(entry_value "$1")
  [[ $actual == "$2" ]] || fail "the entry's $1 is '$actual', not '$2'"
}
smoke_test() {
  local result="$work/smoke.txt"
  rm -f "$result"
  xvfb-run -a -s "-screen 0 1280x800x24" env TAVIREL_SMOKE_RESULT="Z:${result//\//\\}" TAVIREL_HOME="$work/tavirel-home" \
    "$wine" "$installed/tavirel.exe" --smoke-test </dev/null >>"$work/setup.log" 2>&1 || true
  "$wineserver" -w
  [[ "$(tr -d '\r' <"$result" 2>/dev/null)" == TK_OK ]] || fail "the installed tavirel.exe --smoke-test wrote no TK_OK"
}

step "Install the setup labelled $older silently"
start=$SECONDS
run_setup 0 "$work/older/tavirel-setup-x64.exe" /S
[[ -f $installed/tavirel.exe && -f $installed/uninstall.exe ]] || fail "no tavirel.exe and uninstall.exe in $installed"
expect_value DisplayVersion "$older"
smoke_test
# The launcher's start brought the entry up to the version it is.
expect_value DisplayVersion "$version"
echo "installed and started in $((SECONDS - start)) s"

# Data of the user's, what an older version or a self-update left, a file of the user's own.
mkdir -p "$data"
echo kept >"$data/marker.txt"
echo old >"$installed/libold-1.dll"
echo old >"$installed/docs/removed in this version.txt"
echo old >"$installed/tavirel-old.exe"
echo mine >"$installed/notes of mine.txt"

step "Install the current setup over it silently"
start=$SECONDS
run_setup 0 "$work/first/tavirel-setup-x64.exe" /S
(cd "$work/first" && unzip -q tavirel-windows-x64.zip)
{ (cd "$work/first/tavirel" && find . -type f); printf '%s\n' ./uninstall.exe "./notes of mine.txt"; } |
  LC_ALL=C sort >"$work/expected-files.txt"
(cd "$installed" && find . -type f | LC_ALL=C sort) >"$work/installed-files.txt"
diff "$work/expected-files.txt" "$work/installed-files.txt" >"$work/files.diff" ||
  fail "the installed files are not the package's (< missing, > left over): $(head -n 5 "$work/files.diff" | tr '\n' ' ')"
cmp -s "$work/first/tavirel/tavirel.exe" "$installed/tavirel.exe" || fail "the installed tavirel.exe is not the packaged one"
[[ -f $start_menu ]] || fail "no Start-menu shortcut $start_menu"
[[ -f $desktop ]] || fail "no desktop shortcut $desktop"
[[ "$(cat "$data/marker.txt" 2>/dev/null)" == kept ]] || fail "installing over the older version lost $data"
expect_value DisplayName Tavirel
expect_value DisplayVersion "$version"
expect_value Publisher Tavirel
expect_value DisplayIcon "$installed_win\\tavirel.exe"
expect_value InstallLocation "$installed_win"
expect_value UninstallString "\"$installed_win\\uninstall.exe\""
expect_value QuietUninstallString "\"$installed_win\\uninstall.exe\" /S"
expect_value NoModify 0x1
expect_value NoRepair 0x1
size_kb=$(( $(entry_value EstimatedSize) ))
actual_kb=$(du -sk --apparent-size "$installed" | cut -f1)
(( size_kb > actual_kb * 9 / 10 && size_kb < actual_kb * 11 / 10 )) ||
  fail "the entry's EstimatedSize is $size_kb KB, the folder holds $actual_kb KB"
echo "installed in $((SECONDS - start)) s"

step "Install while Tavirel runs"
start=$SECONDS
# The launcher's window on a display of its own, with a home of the test's.
xvfb-run -a -s "-screen 0 1280x800x24" env TAVIREL_HOME="$work/tavirel-home" \
  "$wine" "$installed/tavirel.exe" </dev/null >>"$work/setup.log" 2>&1 &
launcher=$!
launcher_runs() {  # in this prefix: the same path may run in another's
  local pid
  for pid in $(pgrep -f 'Programs.Tavirel.tavirel\.exe' || true); do
    grep -qzF "WINEPREFIX=$WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && return 0
  done
  return 1
}
for _ in $(seq 150); do
  launcher_runs && break
  sleep 0.2
done
launcher_runs || fail "the installed tavirel.exe did not start"
cp "$installed/tavirel.exe" "$work/before.exe"
# Not run_setup: Wine's processes include the launcher, which runs on.
status=0
(unset DISPLAY; timeout 120 "$wine" "$work/first/tavirel-setup-x64.exe" /S </dev/null >>"$work/setup.log" 2>&1) ||
  status=$?
[[ $status -eq 2 ]] || fail "a silent install while Tavirel runs ended with status $status, not 2"
cmp -s "$work/before.exe" "$installed/tavirel.exe" && [[ -f $installed/_tcl_data/init.tcl && -f $start_menu ]] ||
  fail "a refused install changed the installed files"
"$wineserver" -k 2>/dev/null || true
wait "$launcher" 2>/dev/null || true
echo "refused in $((SECONDS - start)) s"

step "Resources of the installed programs (wrestool -l)"
# The window's program shows the icon (Explorer, the shortcuts, the entry); both
# say their version in the file's properties.
for program in tavirel.exe tavirelctl.exe; do
  for kind in group_icon version; do
    wrestool -l "$installed/$program" 2>/dev/null | grep -q "type=$kind" ||
      fail "the installed $program has no $kind resource"
  done
  # The version block's texts are UTF-16: without the NUL bytes they read as ASCII.
  wrestool -x --raw --type=16 "$installed/$program" 2>/dev/null | tr -d '\0' | grep -aq "ProductVersion$version" ||
    fail "the installed $program's version information does not say $version"
done

step "Uninstall silently"
start=$SECONDS
run_setup 0 "$installed/uninstall.exe" /S
left=$(cd "$installed" 2>/dev/null && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[[ $left == "./notes of mine.txt " ]] || fail "after the uninstall the program's folder holds '$left', not only the user's file"
[[ ! -e $start_menu && ! -e $desktop ]] || fail "the uninstall left a shortcut"
(unset DISPLAY; "$wine" reg query "$entry" >/dev/null 2>&1) && fail "the uninstall left the entry $entry"
[[ "$(cat "$data/marker.txt" 2>/dev/null)" == kept ]] || fail "the silent uninstall did not keep $data"
echo "uninstalled in $((SECONDS - start)) s"

step "Install silently into a folder of the user's that holds files"
start=$SECONDS
# ASCII: reg prints the entry in the console's code page.
chosen="$profile/Documents/projects"
mkdir -p "$chosen/docs"
echo mine >"$chosen/docs/letter.txt"
run_setup 0 "$work/first/tavirel-setup-x64.exe" /S "/D=$profile_win\Documents\projects"
[[ -f $chosen/Tavirel/tavirel.exe ]] || fail "a /D= folder with files of its own did not get a Tavirel folder inside it"
expect_value InstallLocation "$profile_win\Documents\projects\Tavirel"
run_setup 0 "$chosen/Tavirel/uninstall.exe" /S
[[ -f $chosen/docs/letter.txt && ! -e $chosen/Tavirel ]] ||
  fail "uninstalling from the chosen folder's Tavirel folder did not leave exactly the user's own files"
echo "installed and uninstalled in $((SECONDS - start)) s"

"$wineserver" -k 2>/dev/null || true
trap - EXIT
if [[ $failures -gt 0 ]]; then
  echo "setup_tests: $failures failures above; the run's files stay in $work" >&2
  exit 1
fi
rm -rf "$work"
echo "setup_tests: all passed"
