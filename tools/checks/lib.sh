# Helpers for the checks in this folder; sourced by each of them.
#
# A check is a script that builds and tests one thing and exits 0 when it
# passed. A check that runs ctest counts ctest's tests through run_ctest; any
# other check counts as one passed or failed. A check that cannot run on this
# machine says why on one line and exits 77 (skipped).

jobs=$(nproc)

# Builds go through ccache where it is installed (tools/deps/build.txt): a
# check that builds what another check built, or what the last run built,
# compiles only what changed. CMake takes the launcher from the environment
# when it first configures a build folder.
# Paths under the source tree count relative to the build folder, so that
# another folder built with the same flags finds the same objects.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER+set}" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
fi

# run_ctest BUILD_DIR [CTEST_ARGS...]: runs the tests of BUILD_DIR and records
# how many passed and failed in $BMP16_RESULTS.
run_ctest() {
  local dir=$1 log status passed failed total
  shift
  log=$(mktemp)
  set +e
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  set -e
  # "100% tests passed, 0 tests failed out of 187"
  read -r failed total < <(sed -n 's/.*tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n 1)
  rm -f "$log"
  if [ -n "${total:-}" ]; then
    passed=$((total - failed))
    [ -n "${BMP16_RESULTS:-}" ] && echo "ctest $passed $failed" >>"$BMP16_RESULTS"
  elif [ "$status" -eq 0 ]; then
    status=1  # ctest printed no summary: count it as a failure, never as a pass
  fi
  return "$status"
}
