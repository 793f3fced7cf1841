#!/usr/bin/env bash
# Draws the icons in packaging/icons/ again, one PNG for each size the
# package installs, with bmp16-make-icon from a build on this machine (the
# icons are kept with the sources, so that no build has to run its own
# programs, which a build for another processor cannot).
#
#   tools/make-icons.sh [BUILD_DIR [OUT_DIR]]   (default: build, packaging/icons)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-packaging/icons}
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bmp16_make_icon samples >/dev/null
mkdir -p "$out"
while read -r size; do
  "$build/apps/bmp16-make-icon" "$build/samples" "$size" "$out/bmp16-$size.png"
done <packaging/icons/sizes
echo "make-icons: $out/bmp16-{$(paste -sd, packaging/icons/sizes)}.png"
