#!/usr/bin/env bash
# The core compiled with em++ for the browser, twice: the plain code, and
# with the SSE2 forms as wasm SIMD (as AUTO gives under emscripten; AVX2 is
# compiled out there). Only compiled, not run: a build check that the core
# needs nothing beyond the standard library.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
if ! command -v em++ >/dev/null || [ ! -d /usr/share/nodejs/acorn ]; then
  echo "45-emscripten-core: skipped, em++ or acorn is not installed (Debian: emscripten, node-acorn)"
  exit 77
fi
export NODE_PATH=/usr/share/nodejs
out=$PWD/build-emscripten
mkdir -p "$out/generated/base"
version=$(sed -n 's/^project(bmp16 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed "s/@PROJECT_VERSION@/$version/g" base/version.h.in >"$out/generated/base/version.h"
# The core's sources, as the bmp16core target lists them.
mapfile -t sources < <(sed -n '/^add_library(bmp16core STATIC/,/^)/p' CMakeLists.txt | grep -o '[a-z_0-9/]*\.cc')
[ ${#sources[@]} -gt 0 ] || { echo "45-emscripten-core: no core sources found in CMakeLists.txt" >&2; exit 1; }
flags=(-std=c++20 -O3 -fexceptions -Werror -Wall -Wextra -Wpedantic -Wshadow -I. -I"$out/generated")
# One em++ per source and form, $jobs at a time.
compile() {
  local form=$1 src=$2 extra=()
  [ "$form" = simd128 ] && extra=(-msimd128 -msse2 -DBMP16_SIMD_SSE2=1)
  mkdir -p "$out/$form"
  em++ "${flags[@]}" "${extra[@]}" -c "$src" -o "$out/$form/$(echo "$src" | tr / _).o" ||
    { echo "45-emscripten-core: $src ($form) did not compile" >&2; return 1; }
}
export -f compile
export out
export flags_text="${flags[*]}"
status=0
for form in plain simd128; do
  printf '%s\n' "${sources[@]}" |
    xargs -P "$jobs" -I{} bash -c 'flags=($flags_text); compile "$0" "$1"' "$form" {} || status=1
done
[ "$status" -eq 0 ] && echo "45-emscripten-core: ${#sources[@]} core sources compiled, plain and with wasm SIMD"
exit "$status"
