#!/usr/bin/env bash
# The source package (debian/): `dpkg-buildpackage -us -uc -b` builds its
# binary package from a scratch copy of the sources, running the tests that
# need no display (dh_auto_test); lintian --pedantic finds no error or
# warning in it; hardening-check passes on every program; the software
# centre entry validates; debian/copyright holds the licences CMake installs;
# and a second build from another folder, in another time zone, gives the
# same bytes.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

fail() {
  echo "75-debian-source-package: $*" >&2
  exit 1
}

for tool in dpkg-buildpackage dh lintian hardening-check appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (tools/install-deps.sh package)"
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# copy_sources DEST: the files a commit of the working tree would hold
# (tracked and new ones, not the ignored build folders).
copy_sources() {
  mkdir -p "$1"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$1"
}

# build_package SOURCE_DIR: the package built as a maintainer builds it,
# without ccache (each build compiles everything itself).
build_package() {
  local dir=$1 log=$1.log
  echo "--- dpkg-buildpackage -us -uc -b in $dir"
  if ! (cd "$dir" && env -u CMAKE_CXX_COMPILER_LAUNCHER CCACHE_DISABLE=1 DEB_BUILD_OPTIONS="parallel=$jobs" \
        dpkg-buildpackage -us -uc -b) >"$log" 2>&1; then
    tail -n 60 "$log"
    fail "dpkg-buildpackage failed in $dir (the log's end is above)"
  fi
  grep -E 'tests passed|tests failed' "$log" || fail "dh_auto_test ran no tests in $dir"
}

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg --print-architecture)
copy_sources "$scratch/first/bmp16"
build_package "$scratch/first/bmp16"
changes=$scratch/first/bmp16_${version}_$arch.changes
deb=$scratch/first/bmp16_${version}_$arch.deb
[ -f "$changes" ] && [ -f "$deb" ] || fail "no $(basename "$deb") or its .changes: $(ls "$scratch/first")"

echo "--- lintian --pedantic"
set +e
report=$(lintian --pedantic --display-info --display-experimental --tag-display-limit 0 --fail-on error,warning \
  "$changes" 2>&1)
lintian_status=$?
set -e
report=$(grep -v 'running with root privileges' <<<"$report" || true)
[ -z "$report" ] || echo "$report"
[ "$lintian_status" -eq 0 ] && ! grep -q '^[EW]:' <<<"$report" || fail "lintian found errors or warnings"

echo "--- the package's files"
dpkg-deb -x "$deb" "$scratch/unpacked"
# Control-flow protection is not asked for: Debian 12's C start files
# (Scrt1.o) carry no CET mark, so no program linked there has it.
hardening-check --nocfprotection "$scratch/unpacked/usr/bin/"* || fail "hardening-check"
for program in bmp16 bmp16-render bmp16-convert; do
  [ -x "$scratch/unpacked/usr/bin/$program" ] || fail "the package has no $program"
done
appstreamcli validate --pedantic --no-net "$scratch/unpacked/usr/share/metainfo/"*.metainfo.xml || fail "appstreamcli validate"
description=$(dpkg-deb -f "$deb" Description)
for program in bmp16-render bmp16-convert; do
  [[ "$description" == *"$program"* ]] || fail "the description does not name $program"
done
# debian/copyright is the copyright file CMake makes (packaging/copyright.in
# with LICENSE and screen/FONT-LICENSE.txt) and a paragraph for debian/.
diff <(sed '/^Files: debian\/\*$/,/^$/d' debian/copyright) "$scratch/first/bmp16/obj-"*/doc/copyright ||
  fail "debian/copyright is not packaging/copyright.in's (above: what differs)"

echo "--- reproducible: again from another folder, in another time zone"
copy_sources "$scratch/second/a/longer/path/bmp16"
TZ=Pacific/Kiritimati build_package "$scratch/second/a/longer/path/bmp16"
for first in "$scratch/first/"*.deb; do
  second=$scratch/second/a/longer/path/$(basename "$first")
  [ -f "$second" ] || fail "the second build made no $(basename "$first")"
  cmp "$first" "$second" || fail "$(basename "$first") differs between two builds"
  echo "$(basename "$first"): the same bytes"
done
echo "75-debian-source-package: passed"
