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

# The page's key rules, in node (which emscripten brings).
set +e
keys_out=$(node web/keys_test.js)
keys_status=$?
set -e
echo "$keys_out"
read -r keys_passed keys_total < <(sed -n 's/^\([0-9]*\) of \([0-9]*\) key cases passed$/\1 \2/p' <<<"$keys_out")
[ -n "${keys_total:-}" ] && [ -n "${BMP16_RESULTS:-}" ] && echo "web-keys $keys_passed $((keys_total - keys_passed))" >>"$BMP16_RESULTS"
[ "$keys_status" -eq 0 ] || { echo "60-web: the key rules failed" >&2; exit 1; }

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
read -r equal total < <(sed -n 's/^\([0-9]*\) of \([0-9]*\) checks passed$/\1 \2/p' "$log")
if [ -n "${total:-}" ] && [ -n "${BMP16_RESULTS:-}" ]; then
  echo "web $equal $((total - equal + (status != 0 && equal == total ? 1 : 0)))" >>"$BMP16_RESULTS"
fi
exit "$status"
