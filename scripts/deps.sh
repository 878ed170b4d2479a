#!/usr/bin/env bash
# Installs the Debian packages Tavirel needs to build, test and run, when missing.
# Usage: scripts/deps.sh [run|test|package|fuzz]   ("test" adds the cross build, Wine,
# ccache, LLD, benchmarks, NSIS and icoutils for the setup's tests; "package" NSIS for
# scripts/package-windows.sh; "fuzz" adds clang and its libFuzzer runtime for scripts/fuzz.sh)
# Without root and without sudo it names the missing packages and fails.
set -euo pipefail

# "run" builds the launcher, its tools, the demo's sample products and the
# configure step's test targets (GoogleTest, cpp-httplib), and shows the window
# on a display or on Xvfb.
packages=(build-essential cmake ninja-build pkg-config tcl8.6-dev tk8.6-dev tcl8.6
          libcurl4-openssl-dev libzip-dev libssl-dev nlohmann-json3-dev
          libcpp-httplib-dev libgtest-dev libx11-dev libpng-dev
          xvfb xauth fonts-noto-cjk fonts-dejavu-core ca-certificates openssl)
if [[ "${1:-run}" == test ]]; then
  packages+=(googletest zip unzip curl
             g++-mingw-w64-x86-64 libz-mingw-w64-dev dpkg-dev wine64 locales ccache lld hyperfine libbenchmark-dev x11-utils x11-apps imagemagick xdotool nsis icoutils)
fi
if [[ "${1:-run}" == package ]]; then
  packages+=(nsis)
fi
if [[ "${1:-run}" == fuzz ]]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them as root:  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "== installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
