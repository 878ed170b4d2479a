#!/usr/bin/env bash
# Cross-builds the whole tree for 64-bit Windows with mingw-w64 against the libraries
# scripts/windows-deps.sh builds (and reuses), in build-winfull/ at the top of the
# repository. Every program lands in build-winfull/bin with the DLLs it loads.
#
#   scripts/windows_build.sh [TARGET...]    default: tavirel and tavirelctl
#
# TAVIREL_WINDOWS_BUILD_TYPE=Release builds optimised programs into
# build-winrelease/ instead (what scripts/package-windows.sh ships, built as a
# packaged program: TAVIREL_PACKAGED); the tests run
# the Debug build: unoptimised, assertions on, and without debug information, which
# nothing reads under Wine and which made its programs ten times the size and their
# links the longest part of a rebuild. It links with LLD where it is installed
# (scripts/link_with_lld.sh): GNU ld spends over a minute on each large test
# program. What ships is linked by the toolchain's own GNU ld.
# The test servers compile cpp-httplib from its single header, which Debian's
# package splits into a shared library for Linux only (scripts/httplib-source.sh
# fetches the header from Debian's source package).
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
  Release)
    # What ships: never a development build, and no folder of this machine in it.
    build="$repo/build-winrelease"
    build_flags=(-DTAVIREL_PACKAGED=ON)
    ;;
  *) echo "windows_build: TAVIREL_WINDOWS_BUILD_TYPE is Debug or Release, not $build_type" >&2; exit 2 ;;
esac
jobs=${TAVIREL_WINDOWS_JOBS:-2}
source "$repo/scripts/compiler_cache.sh"
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(tavirel tavirelctl)

step() { printf '\n== %s\n' "$*" >&2; }

step "Windows libraries (scripts/windows-deps.sh)"
prefix=$("$repo/scripts/windows-deps.sh" | tail -n 1)
echo "$prefix" >&2

httplib_dir=$("$repo/scripts/httplib-source.sh")

step "Configure $build (mingw-w64, $build_type)"
cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE="$build_type" \
  -DTAVIREL_BENCHMARKS=OFF -DTAVIREL_WINDOWS_DEPS="$prefix" -DTAVIREL_HTTPLIB_SOURCE="$httplib_dir" \
  "${build_flags[@]}" \
  >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; rm -f "$build.configure.log"; exit 1; }
rm -f "$build.configure.log"

step "Build ${targets[*]}"
nice -n 10 cmake --build "$build" --target "${targets[@]}" -j "$jobs"
