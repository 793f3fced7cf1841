#!/usr/bin/env bash
# bmp16-convert's parallel batches under ThreadSanitizer: every job runs the
# viewer's whole run on its own thread, so any state the runs share shows up
# here as a race (a report makes the program exit with status 66 and its
# test fail). Only the tests whose batches run at several job counts: the
# others run single files, many times over, and under ThreadSanitizer the
# best palette's search takes ten times as long.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
cmake -S . -B build-tsan -G Ninja -DBMP16_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMP16_TSAN=ON -DBMP16_BENCH=OFF >/dev/null
cmake --build build-tsan --target bmp16_convert_e2e_tests
# Reports from inside libvips and the libraries it loads, which are not
# built for ThreadSanitizer, are suppressed library by library.
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/tests/tsan-libraries.supp" \
  run_ctest build-tsan -R 'DoNotDependOnTheNumberOfJobs|DoesNotDependOnTheNumberOfJobs'
