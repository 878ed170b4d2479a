#!/usr/bin/env bash
# Cross-builds the whole tree for 64-bit Windows with mingw-w64 against the libraries
# scripts/windows-deps.sh builds (and reuses), in build-winfull/ at the top of the
# repository. Every program lands in build-winfull/bin with the DLLs it loads.
#
#   scripts/windows_build.sh [TARGET...]    default: tavirel and tavirelctl
#
# TAVIREL_WINDOWS_BUILD_TYPE=Release builds optimised programs into
# build-winrelease/ instead (what scripts/package-windows.sh ships); the tests run
# the Debug build: unoptimised, assertions on, and without debug information, which
# nothing reads under Wine and which made its programs ten times the size and their
# links the longest part of a rebuild. It links with LLD where it is installed
# (scripts/link_with_lld.sh): GNU ld spends over a minute on each large test
# program. What ships is linked by the toolchain's own GNU ld.
# The test servers compile cpp-httplib from its single header, which Debian's
# package splits into a shared library for Linux only: the header comes from
# Debian's source package (`apt-get source`, deb-src enabled by windows-deps.sh)
# into ${XDG_CACHE_HOME:-~/.cache}/tavirel/windows-deps/cpp-httplib-<version>.
# Builds run niced with two jobs (TAVIREL_WINDOWS_JOBS to change).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_type=${TAVIREL_WINDOWS_BUILD_TYPE:-Debug}
build_flags=()
case $build_type in
  Debug)
    build="$repo/build-winfull"
    build_flags=(-DCMAKE_C_FLAGS_DEBUG= -DCMAKE_CXX_FLAGS_DEBUG=)
    linker_flags=
    # (A flag holds no path with spaces or commas; such a clone links with GNU ld.)
    if command -v ld.lld >/dev/null && [[ $repo != *[\ ,]* ]]; then
      linker_flags="-wrapper $repo/scripts/link_with_lld.sh"
    fi
    build_flags+=("-DCMAKE_EXE_LINKER_FLAGS=$linker_flags")
    ;;
  Release) build="$repo/build-winrelease" ;;
  *) echo "windows_build: TAVIREL_WINDOWS_BUILD_TYPE is Debug or Release, not $build_type" >&2; exit 2 ;;
esac
jobs=${TAVIREL_WINDOWS_JOBS:-2}
source "$repo/scripts/compiler_cache.sh"
root=${TAVIREL_WINDOWS_DEPS_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tavirel/windows-deps}
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(tavirel tavirelctl)

step() { printf '\n== %s\n' "$*" >&2; }

step "Windows libraries (scripts/windows-deps.sh)"
prefix=$("$repo/scripts/windows-deps.sh" | tail -n 1)
echo "$prefix" >&2

# The single header of the cpp-httplib version Debian ships, unpacked once.
httplib_version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev 2>/dev/null || true)
[[ -n "$httplib_version" ]] || { echo "windows_build: libcpp-httplib-dev is not installed" >&2; exit 1; }
httplib_dir="$root/cpp-httplib-$httplib_version"
if [[ ! -f "$httplib_dir/httplib.h" ]]; then
  step "cpp-httplib $httplib_version's single header from Debian's source package"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get source -qq --only-source "cpp-httplib=$httplib_version" >/dev/null 2>"$work/log") ||
    { cat "$work/log" >&2; echo "windows_build: apt-get source cpp-httplib failed" >&2; exit 1; }
  mkdir -p "$httplib_dir"
  cp "$work"/cpp-httplib-*/httplib.h "$httplib_dir/httplib.h.partial"
  mv "$httplib_dir/httplib.h.partial" "$httplib_dir/httplib.h"
fi

step "Configure $build (mingw-w64, $build_type)"
cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE="$build_type" \
  -DTAVIREL_BENCHMARKS=OFF -DTAVIREL_WINDOWS_DEPS="$prefix" -DTAVIREL_HTTPLIB_INCLUDE="$httplib_dir" \
  "${build_flags[@]}" \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; rm -f "$build.configure.log"; exit 1; }
rm -f "$build.configure.log"

step "Build ${targets[*]}"
nice -n 10 cmake --build "$build" --target "${targets[@]}" -j "$jobs"
