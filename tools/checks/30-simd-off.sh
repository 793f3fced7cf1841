#!/usr/bin/env bash
# The unit and end-to-end tests again with BMP16_SIMD=OFF: the plain code
# alone, as on a processor with no SIMD form.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cmake -S . -B build-simd-off -G Ninja -DBMP16_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DBMP16_SIMD=OFF -DBMP16_BENCH=OFF >/dev/null
cmake --build build-simd-off
run_ctest build-simd-off
