#!/usr/bin/env bash
# Installs what is missing, builds bmp16 (the build also writes the sample
# bitmaps into build/samples) and shows one of them headless: the 24-bit photo
# with an optimized palette and error diffusion, saved as a 16-colour PNG.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build

# Type the name, Enter, then O(ptimized), D(iffusion), N(ormal bleeding);
# with the script used up, the final key wait returns at once.
build/apps/bmp16-render --dir build/samples --keys 'photo24\nODN' \
  --png build/photo24.png --dump build/photo24.json
echo "The picture is in $(pwd)/build/photo24.png (console text in build/photo24.json)."
