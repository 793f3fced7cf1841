#!/usr/bin/env bash
# The core and its unit tests cross-compiled for 64-bit ARM (plain code
# only: no SIMD form there) and run under qemu-user, one test binary per
# run with the target's libraries from /usr/aarch64-linux-gnu.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
for tool in aarch64-linux-gnu-g++ qemu-aarch64; do
  if ! command -v "$tool" >/dev/null; then
    echo "40-aarch64: skipped, $tool is not installed (Debian: g++-aarch64-linux-gnu, qemu-user)"
    exit 77
  fi
done
if [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
  echo "40-aarch64: skipped, the GoogleTest sources (/usr/src/googletest, Debian: libgtest-dev) are missing"
  exit 77
fi
toolchain=$PWD/tools/cmake/aarch64-linux-gnu.cmake
out=build-aarch64
# GoogleTest for the target, once.
if [ ! -f "$out/gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$out/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$PWD/$out/gtest" >/dev/null
  cmake --build "$out/gtest-build" >/dev/null
  cmake --install "$out/gtest-build" >/dev/null
fi
cmake -S . -B "$out/core" -G Ninja -DBMP16_WERROR=ON -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DBMP16_CORE_ONLY=ON -DCMAKE_PREFIX_PATH="$PWD/$out/gtest" >/dev/null
cmake --build "$out/core"
file "$out/core/bmp16_unit_tests" | grep -q 'ARM aarch64' || { echo "40-aarch64: the unit tests were not built for aarch64" >&2; exit 1; }
run_ctest "$out/core"
