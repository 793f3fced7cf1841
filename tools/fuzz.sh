#!/usr/bin/env bash
# Builds the libFuzzer target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer), writes its seed corpus, and fuzzes for a
# bounded time. Any finding (crash, sanitizer report, leak, timeout, running
# out of memory) fails the script; the failing input is left in
# build-fuzz/findings/.
#
#   tools/fuzz.sh [SECONDS] [WORKERS] [TARGET]
#
# SECONDS (default 120) is the fuzzing time, WORKERS (default 4) the number
# of fuzzing processes, TARGET `viewer` (default: whole runs of the viewer)
# or `convert` (one file of bmp16-convert, its output checked). New inputs
# collect in build-fuzz/corpus (build-fuzz/corpus-convert) and are reused by
# the next run in the same tree.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-120}
workers=${2:-4}
target=${3:-viewer}
build=build-fuzz
case "$target" in
  viewer) corpus=$build/corpus seeds=$build/seeds findings=$build/findings seed_kind= ;;
  convert) corpus=$build/corpus-convert seeds=$build/seeds-convert findings=$build/findings-convert seed_kind=convert ;;
  *) echo "fuzz.sh: TARGET is viewer or convert, not '$target'" >&2; exit 2 ;;
esac

CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMP16_WERROR=ON \
  -DBMP16_FUZZ=ON -DBMP16_SANITIZE=ON -DBMP16_BENCH=OFF >/dev/null
cmake --build "$build" --target "bmp16_fuzz_$target" bmp16_fuzz_make_seeds

rm -rf "$seeds" "$findings"
"$build/tests/fuzz/bmp16_fuzz_make_seeds" "$seeds" $seed_kind
mkdir -p "$corpus" "$findings"

# With -fork, libFuzzer stops at the first crash and exits nonzero; timeouts
# and running out of memory are made findings too. -timeout is per input: the
# slowest inputs take a few seconds under the sanitizers.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/tests/fuzz/bmp16_fuzz_$target" -fork="$workers" -max_total_time="$seconds" \
  -ignore_timeouts=0 -ignore_ooms=0 -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/" "$corpus" "$seeds"
if compgen -G "$findings/*" >/dev/null; then
  echo "fuzz.sh: findings in $findings/" >&2
  exit 1
fi
