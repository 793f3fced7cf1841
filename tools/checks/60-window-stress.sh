#!/usr/bin/env bash
# The real window under a storm: 30 runs of bmp16 on a private X server,
# each resized at random and switched to full screen and back 200 times while
# it draws, then ended with a key; each run must end by itself within its time
# limit (a run that hangs gets its threads' backtraces from gdb). It runs the
# sanitized build, whose slower drawing meets more of the storm, so that a
# fault the storm provokes shows as a sanitizer report as well. About a minute
# and a half.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cmake -S . -B build-sanitize -G Ninja -DBMP16_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMP16_SANITIZE=ON >/dev/null
cmake --build build-sanitize --target bmp16_window_stress
# The X and GL libraries under the window keep memory to the end (see the
# window tests); every other sanitizer check stays on.
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build-sanitize/tests/bmp16_window_stress --runs 30 --seed "${BMP16_STRESS_SEED:-$RANDOM}"
