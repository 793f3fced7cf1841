#!/usr/bin/env bash
# The release build and all its tests.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cmake -S . -B build -G Ninja -DBMP16_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
run_ctest build
