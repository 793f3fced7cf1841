#!/usr/bin/env bash
# The builds users and distributions make, each with warnings as errors and
# all its tests run (the other checks build Release):
#   - no build type, as `cmake -S . -B b && cmake --build b` gives it
#     (RelWithDebInfo, chosen by CMakeLists.txt),
#   - Debug, and RelWithDebInfo asked for by name,
#   - Debian's flags from dpkg-buildflags (hardening=+all, build type None),
#     as a package build passes them,
#   - BUILD_TESTING=OFF with GoogleTest and Google Benchmark hidden from
#     CMake: the programs build, install and run without them, and nothing
#     built includes their headers.
# The benchmarks are left out but in the first. ccache (lib.sh) shares the
# compiled objects of the first two, whose flags are the same.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

fail() {
  echo "15-build-types: $*" >&2
  exit 1
}

# Objects from another build folder serve where the flags are the same,
# also with debug information (whose folder names then are the first's).
export CCACHE_NOHASHDIR=1

# build_and_test DIR CMAKE_ARGS...: fails at the first step that fails (it
# runs under ||, where set -e does not hold).
build_and_test() {
  local dir=$1
  shift
  echo "--- $dir: $*"
  cmake -S . -B "$dir" -G Ninja -DBMP16_WERROR=ON "$@" >/dev/null || { echo "15-build-types: $dir does not configure" >&2; return 1; }
  cmake --build "$dir" || { echo "15-build-types: $dir does not build" >&2; return 1; }
  run_ctest "$dir"
}

status=0
build_and_test build-default || status=1
# CMakeLists.txt sets the type for the run, not in the cache: the flags show it.
grep -q -- '-O2 -g -DNDEBUG' build-default/compile_commands.json || fail "no build type did not give RelWithDebInfo's flags"
build_and_test build-debug -DCMAKE_BUILD_TYPE=Debug -DBMP16_BENCH=OFF || status=1
build_and_test build-relwithdebinfo -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBMP16_BENCH=OFF || status=1

# Debian's flags, as `dpkg-buildflags --export=cmake` gives them (dpkg 1.22
# and later); before it (Debian 12) the same from their parts.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
if exported=$(dpkg-buildflags --export=cmake 2>/dev/null); then
  eval "debian_flags=($exported)"
else
  get() { dpkg-buildflags --get "$1"; }
  debian_flags=("-DCMAKE_C_FLAGS=$(get CPPFLAGS) $(get CFLAGS)" "-DCMAKE_CXX_FLAGS=$(get CPPFLAGS) $(get CXXFLAGS)"
    "-DCMAKE_EXE_LINKER_FLAGS=$(get LDFLAGS)" "-DCMAKE_SHARED_LINKER_FLAGS=$(get LDFLAGS)")
fi
build_and_test build-debian-flags -DCMAKE_BUILD_TYPE=None -DBMP16_BENCH=OFF "${debian_flags[@]}" || status=1
grep -q '^CMAKE_CXX_FLAGS:STRING=.*-D_FORTIFY_SOURCE=2.*-fstack-protector-strong' build-debian-flags/CMakeCache.txt ||
  fail "Debian's flags did not reach the build"

echo "--- build-no-tests: BUILD_TESTING=OFF, without GoogleTest and Google Benchmark"
cmake -S . -B build-no-tests -G Ninja -DBMP16_WERROR=ON -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null 2>&1 ||
  fail "BUILD_TESTING=OFF does not configure without GoogleTest and Google Benchmark"
cmake --build build-no-tests
used=$(ninja -C build-no-tests -t deps | grep -E '/(gtest|gmock|benchmark)/' | sort -u || true)
[ -z "$used" ] || fail "BUILD_TESTING=OFF still compiles GoogleTest or Google Benchmark headers: $used"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install build-no-tests --prefix "$prefix" >/dev/null
for program in bmp16 bmp16-render bmp16-convert; do
  "$prefix/bin/$program" --version | grep -qx "$program [0-9.]*" || fail "the installed $program does not run"
done
[ -z "$(find build-no-tests -name '*_tests' -type f)" ] || fail "BUILD_TESTING=OFF built tests"
exit "$status"
