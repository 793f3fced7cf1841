#!/usr/bin/env bash
# Times whole runs of bmp16-render (process start, listing, dialogue,
# palette, drawing and PNG output) on the sample pictures.
#
#   bench/render_timing.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default: build) must already hold tools/bmp16-make-samples and
# apps/bmp16-render; this script builds nothing. Use a Release build for
# figures worth comparing. RUNS (default 10) is the number of timed runs per
# option set.
#
# With hyperfine on the PATH (Debian: apt-get install hyperfine) it does the
# timing, with warm-up runs and its own statistics; without it, a plain loop
# timed with `date +%s.%N` gives the mean and the fastest run.
set -euo pipefail

build=${1:-build}
runs=${2:-10}
make_samples=$build/tools/bmp16-make-samples
render=$build/apps/bmp16-render
for exe in "$make_samples" "$render"; do
  if [[ ! -x $exe ]]; then
    echo "render_timing.sh: $exe not found; build $build first" >&2
    exit 1
  fi
done
render=$(cd "$(dirname "$render")" && pwd)/$(basename "$render")

work=$(mktemp -d "${TMPDIR:-/tmp}/bmp16-timing.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$make_samples" "$work/samples" >/dev/null

# name|keys: the picture's name, Enter, the option letters. No key may be
# left over for a 24-bit picture: a pending key ends its drawing at once.
cases=(
  "poster4 (4-bit)|poster4\\n"
  "gradient8 standard|gradient8\\nSN"
  "gradient8 optimized|gradient8\\nON"
  "gradient8 optimized+diffusion|gradient8\\nODN"
  "photo24 standard|photo24\\nSN"
  "photo24 optimized|photo24\\nON"
  "photo24 optimized+diffusion|photo24\\nODN"
  "photo24 optimized+diffusion reduced|photo24\\nODR"
  "photo32 diffusion|photo32\\nSDN"
)

# One run; fails the script if bmp16-render does not end normally.
run_once() {
  "$render" --dir "$work/samples" --keys "$1" --png "$work/out.png"
}

if command -v hyperfine >/dev/null; then
  args=()
  for c in "${cases[@]}"; do
    args+=(-n "${c%%|*}" "'$render' --dir '$work/samples' --keys '${c#*|}' --png '$work/out.png'")
  done
  hyperfine --warmup 2 --runs "$runs" --export-markdown "$work/table.md" "${args[@]}" >/dev/null
  cat "$work/table.md"
  exit 0
fi

printf '%-38s %10s %10s\n' "options" "mean ms" "best ms"
printf '%-38s %10s %10s\n' "-------" "-------" "-------"
for c in "${cases[@]}"; do
  name=${c%%|*}
  keys=${c#*|}
  run_once "$keys"  # warm-up, and a check that the run works at all
  times=()
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s.%N)
    run_once "$keys"
    end=$(date +%s.%N)
    times+=("$start $end")
  done
  printf '%s\n' "${times[@]}" | awk -v name="$name" '
    { ms = ($2 - $1) * 1000; total += ms; if (NR == 1 || ms < best) best = ms }
    END { printf "%-38s %10.1f %10.1f\n", name, total / NR, best }'
done
