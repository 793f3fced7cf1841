#!/usr/bin/env bash
# Installing and packaging: the man pages lint clean; `cmake --install` into a
# scratch prefix holds what it should and its programs run from there; the
# Debian package builds, lintian finds no error in it, and unpacked into a
# scratch folder (never installed on this machine) its programs run.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

fail() {
  echo "70-install-package: $*" >&2
  exit 1
}

cmake -S . -B build -G Ninja -DBMP16_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
version=$(sed -n 's/^project(bmp16 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
pages=(man/*.1)

echo "--- man pages: ${pages[*]}"
lint=$(mandoc -Tlint -Wall "${pages[@]}" 2>&1) || true
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"
for page in "${pages[@]}"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH \"\?$section\"\?" "$page" || fail "$page has no $section section"
  done
done

# The programs' outputs from a run on the sample bitmaps, to compare with
# the same run of the build tree's bmp16-render.
render_photo() {
  "$1" --dir build/samples --keys 'photo24\nODN' --png "$2"
}
render_photo build/apps/bmp16-render "$scratch/expected.png"
build/apps/bmp16-convert -q -o "$scratch/expected-16.png" build/samples/photo24.bmp

# check_programs BIN_DIR: the programs there run and give the build's results.
check_programs() {
  local bin=$1
  [ "$("$bin/bmp16" --version)" = "bmp16 $version" ] || fail "$bin/bmp16 --version"
  [ "$("$bin/bmp16-render" --version)" = "bmp16-render $version" ] || fail "$bin/bmp16-render --version"
  "$bin/bmp16" --help | grep -q '^usage: bmp16' || fail "$bin/bmp16 --help"
  render_photo "$bin/bmp16-render" "$scratch/got.png" || fail "$bin/bmp16-render failed on the sample"
  cmp -s "$scratch/expected.png" "$scratch/got.png" || fail "$bin/bmp16-render drew another screen"
  [ "$("$bin/bmp16-convert" --version)" = "bmp16-convert $version" ] || fail "$bin/bmp16-convert --version"
  rm -f "$scratch/got-16.png"
  "$bin/bmp16-convert" -q -o "$scratch/got-16.png" build/samples/photo24.bmp || fail "$bin/bmp16-convert failed on the sample"
  cmp -s "$scratch/expected-16.png" "$scratch/got-16.png" || fail "$bin/bmp16-convert wrote another file"
  ! ldd "$bin/bmp16" "$bin/bmp16-render" "$bin/bmp16-convert" | grep -q 'not found' || fail "a library of $bin is missing"
}

# check_tree ROOT: the files of an installed tree (ROOT is its prefix).
check_tree() {
  local root=$1 f
  for f in bin/bmp16 bin/bmp16-render bin/bmp16-convert share/doc/bmp16/README.md share/doc/bmp16/LICENSE \
    share/doc/bmp16/FONT-LICENSE.txt share/doc/bmp16/copyright share/doc/bmp16/changelog.gz \
    share/applications/bmp16.desktop share/icons/hicolor/256x256/apps/bmp16.png; do
    [ -f "$root/$f" ] || fail "$root has no $f"
  done
  for page in "${pages[@]}"; do
    f=$root/share/man/man1/$(basename "$page").gz
    [ -f "$f" ] || fail "no compressed $(basename "$page") in $root"
    zcmp -s "$f" "$page" || fail "$f is not $page"
    [ -z "$(MANWIDTH=80 man --warnings -l "$f" 2>&1 >/dev/null)" ] || fail "man -l $f warns"
  done
  # The icon: a 256 x 256 picture of 16 colours (a PLTE chunk of 48 bytes
  # right after the header chunk).
  local icon=$root/share/icons/hicolor/256x256/apps/bmp16.png
  file "$icon" | grep -q 'PNG image data, 256 x 256, 8-bit colormap' || fail "icon: $(file "$icon")"
  [ "$(od -An -tu1 -j33 -N8 "$icon" | tr -s ' ')" = " 0 0 0 48 80 76 84 69" ] || fail "the icon has not 16 colours"
  local desktop=$root/share/applications/bmp16.desktop
  desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
  for line in 'MimeType=image/bmp;' 'Exec=bmp16 %f' 'Terminal=false' 'Icon=bmp16'; do
    grep -qxF "$line" "$desktop" || fail "$desktop lacks $line"
  done
  zcat "$root/share/doc/bmp16/changelog.gz" | head -n 1 | grep -qF "bmp16 ($version)" ||
    fail "the changelog's first entry is not version $version"
  grep -q '^License: Expat' "$root/share/doc/bmp16/copyright" && grep -q '^License: OFL-1.1' "$root/share/doc/bmp16/copyright" ||
    fail "the copyright file lacks a licence"
  check_programs "$root/bin"
}

echo "--- cmake --install build --prefix (scratch)"
cmake --install build --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix"

echo "--- cpack -G DEB"
(cd build && cpack -G DEB -B "$scratch/package" >/dev/null)
deb=$scratch/package/bmp16_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$scratch/package")"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libsdl2 libpng16 libc6; do [[ "$depends" == *"$lib"* ]] || fail "Depends lacks $lib"; done
# Read whole, as Depends is: with pipefail, grep -q leaving early can fail the pipe.
description=$(dpkg-deb -f "$deb" Description)
[[ "$description" == *bmp16-render* ]] || fail "the description is short"
echo "--- lintian"
report=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1 | grep -v 'running with root privileges') || true
[ -z "$report" ] || echo "$report"
! grep -q '^E:' <<<"$report" || fail "lintian found errors"
echo "--- the package, unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
check_tree "$scratch/unpacked/usr"
echo "70-install-package: passed"
