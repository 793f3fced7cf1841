#!/usr/bin/env bash
# The page: built with emscripten into build-web/page, served from a local
# static server and driven in headless Chromium; every run's screen, registers
# and console text must equal bmp16-render's on the same directory and keys.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
# Debian's python has selenium (the first python3 on PATH may be another);
# Debian's emscripten finds its node modules (acorn) through NODE_PATH.
python=/usr/bin/python3
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
for tool in emcmake node chromium chromedriver "$python"; do
  command -v "$tool" >/dev/null || { echo "60-web: $tool is not installed (tools/install-deps.sh web)"; exit 77; }
done

# bmp16-render, the reference, and bmp16-convert, whose 4-bit BMP the page's
# must equal, from the release build.
cmake -S . -B build -G Ninja -DBMP16_WERROR=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target bmp16-render bmp16-convert

# The page's key rules and its name and text rules, in node (which emscripten brings).
for rules in keys screen_text; do
  set +e
  out=$(node "web/${rules}_test.js")
  rules_status=$?
  set -e
  echo "$out"
  read -r rules_passed rules_total < <(sed -n 's/^\([0-9]*\) of \([0-9]*\) .*cases passed$/\1 \2/p' <<<"$out")
  [ -n "${rules_total:-}" ] && [ -n "${BMP16_RESULTS:-}" ] && echo "web-$rules $rules_passed $((rules_total - rules_passed))" >>"$BMP16_RESULTS"
  [ "$rules_status" -eq 0 ] || { echo "60-web: the page's $rules rules failed" >&2; exit 1; }
done

env -u CMAKE_CXX_COMPILER_LAUNCHER emcmake cmake -S . -B build-web -G Ninja -DBMP16_WERROR=ON >/dev/null
cmake --build build-web
log=$(mktemp)
trap 'rm -f "$log"' EXIT
set +e
"$python" tests/web/page_test.py --page build-web/page --render build/apps/bmp16-render \
  --convert build/apps/bmp16-convert \
  --screenshot build-web/page-screenshot.png 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e
# Each compared run and check counts as one test: "12 of 13 checks passed".
read -r equal total < <(sed -n 's/^\([0-9]*\) of \([0-9]*\) checks passed$/\1 \2/p' "$log") || true
if [ -n "${total:-}" ] && [ -n "${BMP16_RESULTS:-}" ]; then
  echo "web $equal $((total - equal + (status != 0 && equal == total ? 1 : 0)))" >>"$BMP16_RESULTS"
fi

# The converter view: what it shows and saves against bmp16-convert on the same files.
set +e
"$python" tests/web/converter_test.py --page build-web/page --convert build/apps/bmp16-convert \
  --screenshot build-web/converter-screenshot.png 2>&1 | tee "$log"
converter_status=${PIPESTATUS[0]}
set -e
read -r equal total < <(sed -n 's/^\([0-9]*\) of \([0-9]*\) checks passed$/\1 \2/p' "$log") || true
if [ -n "${total:-}" ] && [ -n "${BMP16_RESULTS:-}" ]; then
  echo "web-converter $equal $((total - equal + (converter_status != 0 && equal == total ? 1 : 0)))" >>"$BMP16_RESULTS"
fi
[ "$status" -eq 0 ] || exit "$status"
exit "$converter_status"
