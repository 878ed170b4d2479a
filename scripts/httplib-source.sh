#!/usr/bin/env bash
# Prints the folder holding cpp-httplib's single header httplib.h, of the version
# Debian's libcpp-httplib-dev installs, from Debian's source package (with Debian's
# patches). Debian splits that header into a shared library built for Linux only;
# the Windows build compiles the header for its test servers, the thread-checking
# build compiles it with its own instrumentation (cmake/HttplibFromSource.cmake).
#
#   dir=$(scripts/httplib-source.sh)
#
# Fetched once into ${XDG_CACHE_HOME:-~/.cache}/tavirel/sources/cpp-httplib-<version>;
# enables deb-src for bookworm first when it is not (scripts/debian-sources.sh).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev 2>/dev/null || true)
[[ -n "$version" ]] || { echo "httplib-source: libcpp-httplib-dev is not installed" >&2; exit 1; }
dir="${XDG_CACHE_HOME:-$HOME/.cache}/tavirel/sources/cpp-httplib-$version"
if [[ ! -f "$dir/httplib.h" ]]; then
  source "$here/debian-sources.sh"
  echo "== cpp-httplib $version's single header from Debian's source package" >&2
  ensure_deb_src
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  if ! (cd "$work" && apt-get source -qq --only-source "cpp-httplib=$version" >/dev/null 2>"$work/log"); then
    # The source indexes may predate this version: read them again once.
    apt_get update -qq
    (cd "$work" && apt-get source -qq --only-source "cpp-httplib=$version" >/dev/null 2>"$work/log") ||
      { cat "$work/log" >&2; echo "httplib-source: apt-get source cpp-httplib=$version failed" >&2; exit 1; }
  fi
  mkdir -p "$dir"
  cp "$work"/cpp-httplib-*/httplib.h "$dir/httplib.h.partial"
  mv "$dir/httplib.h.partial" "$dir/httplib.h"
fi
echo "$dir"
