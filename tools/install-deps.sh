#!/usr/bin/env bash
# Installs the Debian packages that building and testing bmp16 need, and only
# those that are missing (apt-get update runs only then).
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libpng-dev libbenchmark-dev clang libclang-rt-14-dev
  libsdl2-dev libx11-dev xvfb xdotool)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
