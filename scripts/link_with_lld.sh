#!/usr/bin/env bash
# Links the Windows test build with LLD instead of GNU ld, which takes over a
# minute for each large test program (PE output with thousands of COMDAT
# sections) where LLD takes seconds. Debian's mingw-w64 gcc names its linker at
# configure time, so -fuse-ld cannot pick another one; instead gcc runs this
# script for every program it starts (`-wrapper`, scripts/windows_build.sh): the
# linker driver collect2 is replaced by LLD's MinGW mode with the same arguments,
# less the LTO plugin's (the build does not use LTO), and anything else runs as is.
set -euo pipefail
program=$1
shift
case "$program" in
  */collect2)
    args=()
    skip_next=0
    for arg in "$@"; do
      if (( skip_next )); then skip_next=0; continue; fi
      case "$arg" in
        -plugin) skip_next=1 ;;
        -plugin-opt=*) ;;
        *) args+=("$arg") ;;
      esac
    done
    exec ld.lld "${args[@]}"
    ;;
  *) exec "$program" "$@" ;;
esac
