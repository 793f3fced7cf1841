#!/usr/bin/env bash
# Bounded time and memory of whole runs of bmp16-render:
#  - peak resident memory (GNU time's %M) for 640 x 480 and 640 x 30,000
#    pictures, 8- and 24-bit, optimized palette and diffusion;
#  - the slowest of RUNS runs for files of up to 1 MB: random pixel data
#    filling 1 MB, and tiny files whose header claims a height of
#    2,147,483,647 or 2,147,450,880 (the drawing takes the low 16 bits of
#    Height - 1, 32,767 rows for the second).
#
#   bench/robustness.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default: build) must hold apps/bmp16-render; this script builds
# nothing. Use a Release build. RUNS defaults to 5. Needs GNU time
# (/usr/bin/time; Debian package "time").
set -euo pipefail

build=${1:-build}
runs=${2:-5}
render=$build/apps/bmp16-render
gnu_time=/usr/bin/time
[[ -x $render ]] || { echo "robustness.sh: $render not found; build $build first" >&2; exit 1; }
[[ -x $gnu_time ]] || { echo "robustness.sh: needs GNU time at $gnu_time (apt-get install time)" >&2; exit 1; }
render=$(cd "$(dirname "$render")" && pwd)/$(basename "$render")

work=$(mktemp -d "${TMPDIR:-/tmp}/bmp16-robustness.XXXXXX")
trap 'rm -rf "$work"' EXIT

u16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
u32() { u16 $(($1 & 65535)); u16 $((($1 >> 16) & 65535)); }

# header FILE BITS HEIGHT COLOURS: the 54-byte header, then COLOURS table entries.
header() {
  local file=$1 bits=$2 height=$3 colours=$4
  {
    printf 'BM'; u32 0; u16 0; u16 0; u32 $((54 + 4 * colours))
    u32 40; u32 640; u32 "$height"; u16 1; u16 "$bits"; u32 0; u32 0; u32 2835; u32 2835; u32 "$colours"; u32 0
    if [[ $colours -gt 0 ]]; then head -c $((4 * colours)) /dev/urandom; fi
  } >"$file"
}

# picture NAME BITS HEIGHT COLOURS BYTES: header and BYTES random pixel bytes.
picture() {
  header "$work/$1.bmp" "$2" "$3" "$4"
  head -c "$5" /dev/urandom >>"$work/$1.bmp"
}

# One run; prints "seconds kilobytes". Fails the script if the run fails.
measure() {
  "$gnu_time" -f '%e %M' -o "$work/time.txt" "$render" --dir "$work" --keys "$1" --png "$work/out.png"
  cat "$work/time.txt"
}

echo "## Peak resident memory"
echo
echo "| picture | options | peak RSS (KB) |"
echo "|---|---|---|"
for bits in 8 24; do
  colours=$((bits == 8 ? 256 : 0))
  for height in 480 30000; do
    picture "rss$bits-$height" "$bits" "$height" "$colours" $((640 * bits / 8 * height))
    read -r _ kb < <(measure "rss$bits-$height\\nODN")
    echo "| 640 x $height, $bits-bit | optimized, diffusion | $kb |"
  done
done

echo
echo "## Slowest of $runs runs, files of up to 1 MB"
echo
echo "| file | options | seconds |"
echo "|---|---|---|"
mb=$((1024 * 1024))
picture mb4 4 32768 16 $((mb - 118))
picture mb8 8 32768 256 $((mb - 1078))
picture mb24 24 32768 0 $((mb - 54))
picture mb32 32 32768 0 $((mb - 54))
picture fit8 8 1636 256 $((1636 * 640))      # 1 MB of rows, all stored
picture fit24 24 546 0 $((546 * 1920))
for bits in 4 8 24 32; do
  colours=$((bits == 4 ? 16 : bits == 8 ? 256 : 0))
  picture "highest$bits" "$bits" 2147483647 "$colours" 200
  picture "deep$bits" "$bits" 2147450880 "$colours" 200
done
# Colour-table entry 0 (the colour of every 8-bit byte past the end of the
# file) that the standard palette cannot show: the diffusion's errors below
# the screen need not settle into a cycle, so every one of the 32,767 rows is
# diffused.
{ printf 'BM'; u32 0; u16 0; u16 0; u32 62; u32 40; u32 640; u32 2147450880; u16 1; u16 8; u32 0; u32 0; u32 0; u32 0; u32 2; u32 0
  printf '\x25\x96\x64\x00\xc8\x11\x5a\x00'; } >"$work/unreachable8.bmp"

cases=(
  "mb4|1 MB 4-bit, height 32768|mb4\\n"
  "mb8|1 MB 8-bit, height 32768|mb8\\nODN" "mb8|1 MB 8-bit, height 32768|mb8\\nSDN"
  "mb24|1 MB 24-bit, height 32768|mb24\\nODN" "mb24|1 MB 24-bit, height 32768|mb24\\nON"
  "mb32|1 MB 32-bit, height 32768|mb32\\nSDN"
  "fit8|1 MB 8-bit, 1636 rows stored|fit8\\nODN" "fit24|1 MB 24-bit, 546 rows stored|fit24\\nODN"
  "highest4|tiny 4-bit, height 2147483647|highest4\\n"
  "highest8|tiny 8-bit, height 2147483647|highest8\\nODN"
  "highest24|tiny 24-bit, height 2147483647|highest24\\nODN"
  "highest32|tiny 32-bit, height 2147483647|highest32\\nSDN"
  "deep4|tiny 4-bit, height 2147450880|deep4\\n"
  "deep8|tiny 8-bit, height 2147450880|deep8\\nODN" "deep8|tiny 8-bit, height 2147450880|deep8\\nSDR"
  "deep24|tiny 24-bit, height 2147450880|deep24\\nODN" "deep24|tiny 24-bit, height 2147450880|deep24\\nSN"
  "deep32|tiny 32-bit, height 2147450880|deep32\\nSDN"
  "unreachable8|tiny 8-bit, height 2147450880, entry 0 unreachable|unreachable8\\nSDN"
  "unreachable8|tiny 8-bit, height 2147450880, entry 0 unreachable|unreachable8\\nSDR"
)
for c in "${cases[@]}"; do
  IFS='|' read -r _ label keys <<<"$c"
  worst=0
  for ((i = 0; i < runs; ++i)); do
    read -r seconds _ < <(measure "$keys")
    worst=$(awk -v a="$worst" -v b="$seconds" 'BEGIN { print (b > a) ? b : a }')
  done
  echo "| $label | ${keys#*\\n} | $worst |"
done
