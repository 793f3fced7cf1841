#!/usr/bin/env bash
# All tests again with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cmake -S . -B build-sanitize -G Ninja -DBMP16_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMP16_SANITIZE=ON >/dev/null
cmake --build build-sanitize
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest build-sanitize
