#!/usr/bin/env bash
# What writing the outputs all or nothing costs: whole runs of bmp16-render
# (24-bit sample, standard palette, no dithering) writing the PNG and the
# dump to /dev/null (written directly), over existing files (a new file
# beside each, swapped in) and to new names, the three kinds of run
# interleaved so that a busy machine slows them alike.
#
#   bench/output_cost.sh [BUILD_DIR] [RUNS]      (default: build 500)
#
# Also: bench/output_cost.sh BUILD_DIR RUNS OTHER_RENDER compares another
# bmp16-render binary (an older build, say) writing over existing files.
set -euo pipefail

build=${1:-build}
runs=${2:-500}
other=${3:-}
render=$(realpath "$build/apps/bmp16-render")
samples=$build/tools/bmp16-make-samples
[[ -x $render && -x $samples ]] || { echo "output_cost.sh: build $build first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/bmp16-output-cost.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$samples" "$work" >/dev/null
[[ -n $other ]] && other=$(realpath "$other")

python3 - "$render" "$work" "$runs" "$other" <<'PY'
import os, statistics, subprocess, sys, time
render, work, runs, other = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
def run(exe, png, dump):
    return [exe, "--dir", work, "--keys", "photo24\\nSNx", "--png", png, "--dump", dump]
kinds = {
    "to /dev/null": lambda i: run(render, "/dev/null", "/dev/null"),
    "over existing files": lambda i: run(render, f"{work}/a.png", f"{work}/a.json"),
    "to new names": lambda i: run(render, f"{work}/new{i}.png", f"{work}/new{i}.json"),
}
if other:
    kinds["other binary, over existing files"] = lambda i: run(other, f"{work}/b.png", f"{work}/b.json")
times = {k: [] for k in kinds}
for i in range(runs):
    for k, cmd in kinds.items():
        c = cmd(i)
        t = time.perf_counter()
        subprocess.run(c, check=True)
        times[k].append(time.perf_counter() - t)
    for f in (f"{work}/new{i}.png", f"{work}/new{i}.json"):
        os.remove(f)
for k, t in times.items():
    t.sort()
    print(f"{k:36s} median {statistics.median(t) * 1e3:.3f} ms  (quartiles {t[len(t) // 4] * 1e3:.3f} - {t[3 * len(t) // 4] * 1e3:.3f})")
PY
