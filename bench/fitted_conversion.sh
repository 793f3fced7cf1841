#!/usr/bin/env bash
# Times bmp16-convert on photographs it has to decode and fit: a 4000 x 3000
# JPEG to a 16-colour PNG with the default palette, against ImageMagick's
# resize and 16-colour quantization with Floyd-Steinberg dithering and
# against the conversion of the same picture as a 640 x 480 bitmap; then a
# batch of 200 such JPEGs at one job and on every processor; and the peak
# memory of a 24-megapixel JPEG at one job.
#
#   bench/fitted_conversion.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default: build) must hold apps/bmp16-convert (a Release build
# for figures worth comparing); RUNS (default 7) timed runs per single-file
# case, of which the median is shown. Needs ImageMagick (convert-im6.q16)
# and GNU time (/usr/bin/time). The load average is printed before and after:
# on a shared machine the figures are only as steady as it is.
set -euo pipefail

build=${1:-build}
runs=${2:-7}
convert16=$(cd "$build/apps" && pwd)/bmp16-convert
[[ -x $convert16 ]] || { echo "fitted_conversion.sh: $convert16 not found; build $build first" >&2; exit 1; }
command -v convert-im6.q16 >/dev/null || { echo "fitted_conversion.sh: needs convert-im6.q16 (imagemagick)" >&2; exit 1; }
cores=$(nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/bmp16-fitted.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# A photograph's worth of detail and noise, the same every time.
convert-im6.q16 -seed 7 -size 4000x3000 plasma:fractal -blur 0x1.2 -attenuate 0.4 +noise Gaussian -quality 90 photo.jpg
convert-im6.q16 -seed 7 -size 6000x4000 plasma:fractal -blur 0x1.2 -quality 90 photo24mp.jpg
convert-im6.q16 photo.jpg -resize 640x480 -type TrueColor BMP3:photo640.bmp

# median SECONDS of "$@" over $runs runs, after one run that warms the caches.
median() {
  "$@" >/dev/null 2>&1
  local times=() i start end
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p"
}

echo "cores: $cores; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
jpeg=$(median "$convert16" -f -o out.png photo.jpg)
im=$(median convert-im6.q16 photo.jpg -resize 640x480 -dither FloydSteinberg -colors 16 im.png)
bmp=$(median "$convert16" -f -o out.png photo640.bmp)
jpeg1=$(median "$convert16" -j 1 -f -o out.png photo.jpg)
printf '4000 x 3000 JPEG, default palette:      %.3f s (-j 1: %.3f s)\n' "$jpeg" "$jpeg1"
printf 'ImageMagick resize + 16 colours (FS):   %.3f s   ratio %.2f\n' "$im" "$(echo "$jpeg / $im" | bc -l)"
printf 'the same picture as a 640 x 480 BMP:    %.3f s   ratio %.2f\n' "$bmp" "$(echo "$jpeg / $bmp" | bc -l)"

peak=$(/usr/bin/time -f %M "$convert16" -j 1 -f -o out.png photo24mp.jpg 2>&1 >/dev/null | tail -n 1)
echo "6000 x 4000 JPEG at -j 1: peak RSS $((peak / 1024)) MB"

mkdir batch
for i in $(seq -w 1 200); do ln photo.jpg "batch/photo$i.jpg"; done
mkdir out1 outn
one=(batch/photo0[0-1]*.jpg)  # 19 files at one job
start=$(date +%s.%N)
"$convert16" -q -j 1 -o out1 "${one[@]}"
end=$(date +%s.%N)
rate1=$(echo "${#one[@]} / ($end - $start)" | bc -l)
start=$(date +%s.%N)
"$convert16" -q -j "$cores" -o outn batch/*.jpg
end=$(date +%s.%N)
raten=$(echo "200 / ($end - $start)" | bc -l)
printf 'batch, -j 1: %.2f files/s; 200 files, -j %d: %.2f files/s = %.0f %% of %d x the one-job rate\n' \
  "$rate1" "$cores" "$raten" "$(echo "100 * $raten / ($cores * $rate1)" | bc -l)" "$cores"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
