#!/usr/bin/env bash
# Installs the Debian packages Tavirel needs to build, test and run, when missing.
# Usage: scripts/deps.sh [run|test]   ("test" adds the cross build, Wine and benchmarks)
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config tcl8.6-dev tk8.6-dev tcl8.6
          libcurl4-openssl-dev libzip-dev libssl-dev nlohmann-json3-dev
          xvfb xauth fonts-noto-cjk fonts-dejavu-core ca-certificates)
if [[ "${1:-run}" == test ]]; then
  packages+=(libgtest-dev googletest libcpp-httplib-dev openssl zip unzip curl
             g++-mingw-w64-x86-64 wine64 hyperfine libbenchmark-dev x11-utils x11-apps imagemagick)
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "== installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
