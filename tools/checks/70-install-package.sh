#!/usr/bin/env bash
# Installing and packaging: the man pages lint clean and their examples can
# be pasted; `cmake --install` into a scratch prefix holds what it should
# and its programs run from there; the Debian package from cpack builds,
# twice the same, not without dpkg-shlibdeps, lintian finds no error or
# warning in it, its programs are hardened, and unpacked into a scratch
# folder (never installed on this machine) its programs run.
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

# examples PAGE WIDTH: the indented lines of PAGE's EXAMPLES at WIDTH columns.
examples() { MANWIDTH=$2 man -l "$1" 2>/dev/null | sed -n '/^EXAMPLES/,/^SEE ALSO/p' | grep '^ \{8,\}'; }

echo "--- man pages: ${pages[*]}"
lint=$(mandoc -Tlint -Wall "${pages[@]}" 2>&1) || true
[ -z "$lint" ] || fail "mandoc -Tlint: $lint"
for page in "${pages[@]}"; do
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [ -z "$warnings" ] || fail "man -l $page: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" FILES EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH \"\?$section\"\?" "$page" || fail "$page has no $section section"
  done
  # The examples' commands can be pasted: the indented lines of EXAMPLES
  # (the commands, set off from the text) are the same at 80 columns as on
  # a page wide enough for any, so that none breaks at a hyphen, which man
  # shows as U+2010.
  [ "$(examples "$page" 80)" = "$(examples "$page" 250)" ] ||
    fail "$page: a command in EXAMPLES breaks at 80 columns: $(diff <(examples "$page" 80) <(examples "$page" 250) | head -n 4)"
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
  for f in bin/bmp16 bin/bmp16-render bin/bmp16-convert share/doc/bmp16/README.md share/doc/bmp16/copyright \
    share/doc/bmp16/changelog.gz share/applications/bmp16.desktop share/metainfo/org.example.bmp16.metainfo.xml; do
    [ -f "$root/$f" ] || fail "$root has no $f"
  done
  # The licences once, in the copyright file; the README names no file
  # that is not installed beside it (the source tree's has pictures).
  local doc=$root/share/doc/bmp16
  [ "$(grep -l -e 'Permission is hereby granted' -e 'SIL OPEN FONT LICENSE' "$doc"/* | xargs -n1 basename)" = copyright ] ||
    fail "a licence text is in $doc twice: $(ls "$doc")"
  local link
  for link in $(grep -o '\](\([^)]*\))' "$doc/README.md" | sed 's/^](//; s/)$//'); do
    [[ "$link" == *://* ]] || [ -e "$doc/$link" ] || fail "$doc/README.md links to $link, which is not installed"
  done
  appstreamcli validate --pedantic --no-net "$root/share/metainfo/org.example.bmp16.metainfo.xml" ||
    fail "appstreamcli validate $root/share/metainfo/org.example.bmp16.metainfo.xml"
  for page in "${pages[@]}"; do
    f=$root/share/man/man1/$(basename "$page").gz
    [ -f "$f" ] || fail "no compressed $(basename "$page") in $root"
    zcmp -s "$f" "$page" || fail "$f is not $page"
    [ -z "$(MANWIDTH=80 man --warnings -l "$f" 2>&1 >/dev/null)" ] || fail "man -l $f warns"
  done
  # The icons: at each size a square picture of 16 colours (a PLTE chunk of
  # 48 bytes right after the header chunk).
  local size icon
  for size in 16 32 48 64 128 256; do
    icon=$root/share/icons/hicolor/${size}x$size/apps/bmp16.png
    [ -f "$icon" ] || fail "$root has no icon of $size pixels"
    file "$icon" | grep -q "PNG image data, $size x $size, 8-bit colormap" || fail "icon: $(file "$icon")"
    [ "$(od -An -tu1 -j33 -N8 "$icon" | tr -s ' ')" = " 0 0 0 48 80 76 84 69" ] || fail "$icon has not 16 colours"
  done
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

echo "--- the icons, drawn again"
# The icons kept in packaging/icons are what the viewer draws now.
tools/make-icons.sh build "$scratch/icons"
for icon in packaging/icons/*.png; do
  cmp -s "$icon" "$scratch/icons/$(basename "$icon")" || fail "$icon is not what tools/make-icons.sh draws"
done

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
[[ "$description" == *bmp16-render* && "$description" == *bmp16-convert* ]] || fail "the description does not name every program"
# Packed again, the same bytes (every file's time is the last commit's).
(cd build && cpack -G DEB -B "$scratch/package-again" >/dev/null)
cmp "$deb" "$scratch/package-again/$(basename "$deb")" || fail "two cpack runs gave different packages"
# Without dpkg-shlibdeps cpack refuses, rather than write a package without
# dependencies (the guard's search result, as find_program leaves it).
if (cd build && cpack -G DEB -B "$scratch/package-unsound" -D BMP16_DPKG_SHLIBDEPS=/nonexistent/dpkg-shlibdeps \
      >"$scratch/unsound.log" 2>&1); then
  fail "cpack wrote a package without dpkg-shlibdeps"
fi
grep -q 'dpkg-shlibdeps is missing' "$scratch/unsound.log" || fail "cpack without dpkg-shlibdeps: $(cat "$scratch/unsound.log")"
echo "--- lintian"
report=$(lintian --tag-display-limit 0 --display-info "$deb" 2>&1 | grep -v 'running with root privileges') || true
[ -z "$report" ] || echo "$report"
! grep -q '^[EW]:' <<<"$report" || fail "lintian found errors or warnings"
echo "--- the package, unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
# Hardened as Debian's own programs are. Control-flow protection is not
# asked for: Debian 12's C start files (Scrt1.o) carry no CET mark, so no
# program linked there has it, whatever it is compiled with.
hardening-check --nocfprotection "$scratch/unpacked/usr/bin/"* || fail "hardening-check"
check_tree "$scratch/unpacked/usr"
echo "70-install-package: passed"
