#!/usr/bin/env bash
# Builds the Windows x64 libraries the launcher links against — Tcl/Tk 8.6, libcurl and
# libzip — from Debian's source packages with mingw-w64, into a prefix outside the clone,
# and prints that prefix on the last line of its output (everything else goes to stderr).
#
#   scripts/windows-deps.sh [--check]
#   prefix=$(scripts/windows-deps.sh | tail -n 1)
#
#   --check   also run scripts/windows-deps-check.sh on the prefix: a program linking all
#             four libraries, run under Wine, printing their versions
#
# Where: $TAVIREL_WINDOWS_DEPS_ROOT/<key>, the root defaulting to
# ${XDG_CACHE_HOME:-$HOME/.cache}/tavirel/windows-deps. The key is the upstream versions
# (e.g. tcl8.6.13-tk8.6.13-curl7.88.1-libzip1.7.3-) and 12 hex digits of a SHA-256 over the
# exact Debian source versions, the libz-mingw-w64-dev version and this file's own SHA-256;
# prefix/.complete lists them. So a new upload or a change to this script builds a new
# prefix, and everything else reuses the one there is.
# A prefix counts only once its .complete file exists, and that is written last: a build
# that was cut short is wiped and redone. One lock (flock on <root>/.lock) covers the whole
# run, so a second run started meanwhile waits and then reuses the first one's prefix.
# The sources are unpacked under <root>/.work/<key> and removed once the prefix is complete
# (kept, with a log per step, when a step fails). Prefixes of other keys are left alone
# (about 17 MB each); removing the root starts over.
#
# Prefix layout:
#   bin/        the DLLs to ship next to the program: tcl86.dll tk86.dll libcurl-4.dll
#               libzip.dll zlib1.dll libwinpthread-1.dll (also Tcl's tclsh86.exe, Tk's wish86.exe)
#   include/    tcl.h tk.h (with the X11/ headers tk.h includes), curl/, zip.h zipconf.h
#   lib/        import libraries (libtcl86, libtk86, libcurl, libzip), Tcl/Tk stub libraries,
#               tclConfig.sh tkConfig.sh, pkgconfig/libcurl.pc, cmake/libzip/
#               (also dde1.4/ reg1.3/, Tcl's loadable Windows packages)
#   lib/tcl8.6, lib/tk8.6   the script libraries; Tcl finds them only in <exe>/../lib
#               unless tcl_library/tk_library is set before Tcl_Init/Tk_Init
#   lib/tcl8    Tcl's modules (msgcat, http, ...), looked up beside the library folder:
#               clock needs msgcat, so ship it next to the Tcl library wherever that goes
#
# How each is built (host x86_64-w64-mingw32, CC=x86_64-w64-mingw32-gcc-posix, nice 19, make -j2):
#   Tcl     win/configure --enable-64bit --prefix=F; make install INSTALL_ROOT=S runs the
#           native tclsh8.6 (F a fixed folder name, so tcl86.dll names no folder of this
#           machine; S a staging folder, whose F becomes P)
#   Tk      win/configure --enable-64bit --prefix=F --with-tcl=<Tcl's win build folder>
#   curl    configure --with-schannel --with-zlib --without-ca-bundle --without-ca-path
#           --without-libpsl --without-brotli --without-zstd --without-nghttp2 --without-libidn2
#           --without-libssh2 --without-librtmp --disable-ldap --disable-static
#           Schannel only: no OpenSSL DLL, the system's roots. Debian's configure is used as
#           shipped (no autoreconf: Debian's patches would rename the library); only the library,
#           its headers, libcurl.pc and curl-config are built and installed, no curl.exe.
#   libzip  CMake with CMAKE_SYSTEM_NAME=Windows, CMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32
#           (libraries, headers, packages ONLY; programs NEVER), on libz-mingw-w64-dev;
#           crypto, bzip2, lzma, tools, tests, examples and docs off
# zlib1.dll is Debian's (libz-mingw-w64), replacing the prebuilt copy Tcl installs, so every
# library shares one; libwinpthread-1.dll comes with the -posix compiler and libcurl needs it.
#
# Needs root or sudo only when something is missing: the build tools (apt-get install) or a
# deb-src entry for bookworm (added beside the matching deb entry, then apt-get update).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
self="$here/$(basename "${BASH_SOURCE[0]}")"
host=x86_64-w64-mingw32
sysroot=/usr/$host
cc=$host-gcc-posix
jobs=${TAVIREL_WINDOWS_DEPS_JOBS:-2}
root=${TAVIREL_WINDOWS_DEPS_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/tavirel/windows-deps}
sources=(tcl8.6 tk8.6 curl libzip)
tools=(dpkg-dev make cmake pkg-config tcl8.6 gcc-mingw-w64-x86-64-posix
       binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev)
dlls=(tcl86.dll tk86.dll libcurl-4.dll libzip.dll zlib1.dll libwinpthread-1.dll)

log() { printf '== windows-deps: %s\n' "$*" >&2; }
die() { printf 'windows-deps: %s\n' "$*" >&2; exit 1; }

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$self"; exit 0 ;;
  *) die "unknown argument '$1' (usage: scripts/windows-deps.sh [--check])" ;;
esac

source "$here/debian-sources.sh"

install_tools() {
  local missing=() package status
  for package in "${tools[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
  done
  [[ ${#missing[@]} -eq 0 ]] && return
  log "installing ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

declare -A version
# The versions `apt-get source` fetches, from the names of the .dsc files it would get (one
# apt call: each one reads all the Sources indexes).
read_versions() {
  local dsc s
  while read -r _ dsc _; do
    [[ $dsc == *.dsc ]] || continue
    dsc=${dsc%.dsc}
    version[${dsc%%_*}]=${dsc#*_}
  done < <(apt-get --print-uris -qq source --only-source "${sources[@]}" 2>/dev/null)
  for s in "${sources[@]}"; do [[ -n ${version[$s]:-} ]] || return 1; done
}

upstream() {  # 1:8.6.13+dfsg-2 -> 8.6.13
  local v=${1#*:}
  v=${v%-*}
  echo "${v%%[+~]*}"
}

# Runs a build step with its output in a log; a failing step shows the end of its log.
# The step is a plain command (not under `if` or `||`), so `set -e` holds inside it, and it
# stays in the foreground, so Ctrl-C stops its compilers too.
step() {  # step NAME FUNCTION
  local name=$1 begun=$SECONDS status
  shift
  log "$name"
  set +e
  (set -e; "$@") >"$logs/$name.log" 2>&1 </dev/null
  status=$?
  set -e
  if [[ $status -ne 0 ]]; then
    tail -n 40 "$logs/$name.log" >&2
    die "$name failed; its whole log is $logs/$name.log (sources kept in $work)"
  fi
  log "$name: $((SECONDS - begun)) s"
}

source_dir() {  # the folder `apt-get source` unpacked a package into
  local dirs=("$work/$1"-*/)
  [[ ${#dirs[@]} -eq 1 && -d "${dirs[0]}" ]] || die "expected one unpacked $1 folder in $work"
  echo "${dirs[0]%/}"
}

fetch_sources() {
  cd "$work"
  local s
  for s in "${sources[@]}"; do
    apt-get source --only-source "$s=${version[$s]}"
  done
}

# Tcl compiles its configured folders into tcl86.dll (::tcl::pkgconfig), which
# ships: both are configured for a fixed folder that names nothing of this
# machine, built, and installed through INSTALL_ROOT into a staging folder whose
# content then becomes the prefix. Tk builds against Tcl's build tree.
fixed_prefix=/tavirel-windows-libraries

build_tcl() {
  cd "$(source_dir tcl8.6)/win"
  ./configure --host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --enable-64bit --prefix="$fixed_prefix" CC="$cc"
  make -j"$jobs"
  make install INSTALL_ROOT="$work/staging"
}

build_tk() {
  cd "$(source_dir tk8.6)/win"
  ./configure --host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --enable-64bit --prefix="$fixed_prefix" --with-tcl="$(source_dir tcl8.6)/win" CC="$cc"
  make -j"$jobs"
  make install INSTALL_ROOT="$work/staging"
  cp -a "$work/staging$fixed_prefix/." "$prefix/"
}

build_curl() {
  cd "$(source_dir curl)"
  ./configure --host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --prefix="$prefix" CC="$cc" \
    --enable-shared --disable-static --with-schannel --with-zlib \
    --without-ca-bundle --without-ca-path --without-libpsl --without-brotli --without-zstd \
    --without-nghttp2 --without-libidn2 --without-libssh2 --without-librtmp --disable-ldap
  make -j"$jobs" -C lib
  make -C lib install
  make -C include install
  make install-pkgconfigDATA install-binSCRIPTS
}

build_libzip() {
  local build="$work/libzip-build"
  cmake -S "$(source_dir libzip)" -B "$build" -G "Unix Makefiles" \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_RC_COMPILER=$host-windres \
    -DCMAKE_FIND_ROOT_PATH="$sysroot" \
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=ON \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  cmake --build "$build" -j"$jobs"
  cmake --install "$build"
}

# One zlib1.dll (Debian's) for every library, the thread runtime beside it, and no DLL in
# bin/ that imports a library's DLL bin/ does not hold.
finish_bin() {
  local found name
  find "$prefix" -iname zlib1.dll -delete
  install -m 0644 "$sysroot/lib/zlib1.dll" "$sysroot/lib/libwinpthread-1.dll" "$prefix/bin/"
  found=$(find "$prefix" -iname zlib1.dll | wc -l)
  [[ $found -eq 1 ]] || die "expected one zlib1.dll in $prefix, found $found"
  for name in "${dlls[@]}"; do
    [[ -f "$prefix/bin/$name" ]] || die "$prefix/bin/$name was not built"
  done
  for name in $(for dll in "$prefix"/bin/*.dll; do $host-objdump -p "$dll"; done |
                  awk '/DLL Name:/ { print tolower($3) }' | sort -u); do
    case $name in
      lib*.dll | zlib*.dll | tcl*.dll | tk*.dll)
        [[ -n $(find "$prefix/bin" -maxdepth 1 -iname "$name") ]] ||
          die "a DLL in $prefix/bin imports $name, which is not there" ;;
    esac
  done
}

build_prefix() {
  rm -rf "$prefix" "$work"
  mkdir -p "$prefix" "$work/logs"
  logs="$work/logs"
  renice -n 19 -p $$ >/dev/null  # every compiler below runs on idle CPU only
  local started=$SECONDS
  step "fetch sources" fetch_sources
  step "build Tcl ${version[tcl8.6]}" build_tcl
  step "build Tk ${version[tk8.6]}" build_tk
  step "build curl ${version[curl]}" build_curl
  step "build libzip ${version[libzip]}" build_libzip
  finish_bin
  {
    for s in "${sources[@]}"; do printf '%s %s\n' "$s" "${version[$s]}"; done
    printf 'libz-mingw-w64-dev %s\n' "$zlib_version"
    printf 'script %s\n' "$script_hash"
    printf 'built %s in %ss\n' "$(date -u +%FT%TZ)" $((SECONDS - started))
  } >"$prefix/.complete.tmp"
  mv "$prefix/.complete.tmp" "$prefix/.complete"
  log "built in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
  rm -rf "$work"
}

mkdir -p "$root"
exec 9>"$root/.lock"
if ! flock -n 9; then
  log "waiting for another run to finish with $root"
  flock 9
fi

install_tools
ensure_deb_src
if ! read_versions; then
  log "apt-get update (source indexes missing)"
  apt_get update -qq
  read_versions || die "apt-get cannot find the source packages ${sources[*]}"
fi
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
script_hash=$(sha256sum "$self" | cut -c1-12)
# Readable upstream versions, then a digest of the exact Debian versions and this script's
# hash: short enough for Windows path limits when programs under Wine use the prefix.
key=""
for s in "${sources[@]}"; do key+="${s%8.6}$(upstream "${version[$s]}")-"; done
key+=$({
  for s in "${sources[@]}"; do echo "$s ${version[$s]}"; done
  echo "libz-mingw-w64-dev $zlib_version"
  echo "script $script_hash"
} | sha256sum | cut -c1-12)
prefix="$root/$key"
work="$root/.work/$key"

if [[ -f "$prefix/.complete" ]]; then
  log "reusing $prefix"
else
  build_prefix
fi
flock -u 9

if [[ $check -eq 1 ]]; then
  "$here/windows-deps-check.sh" "$prefix" >&2
fi
echo "$prefix"
