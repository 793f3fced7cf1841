#!/usr/bin/env bash
# Installs what is missing, builds bmp16 (the build also writes the sample
# bitmaps into build/samples) and opens the viewer's window there. Without a
# display it says so and shows one sample headless instead: the 24-bit photo
# with an optimized palette and error diffusion, saved as a 16-colour PNG.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh build window
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening bmp16 in build/samples: type a name (e.g. photo24), Enter, then answer the questions."
  cd build/samples
  exec ../apps/bmp16
fi

echo "No display (neither DISPLAY nor WAYLAND_DISPLAY is set), so no window: rendering headless instead."
# Type the name, Enter, then O(ptimized), D(iffusion), N(ormal bleeding);
# with the script used up, the final key wait returns at once.
build/apps/bmp16-render --dir build/samples --keys 'photo24\nODN' \
  --png build/photo24.png --dump build/photo24.json
echo "The picture is in $(pwd)/build/photo24.png (console text in build/photo24.json)."
