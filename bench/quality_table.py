#!/usr/bin/env python3
"""bench/quality's document: the panel's tables from its results folder.

    quality_table.py WORK --versions TEXT --load TEXT --cores N [--partial]

WORK holds pictures.txt (name|file|what|licence), modes.txt (id|heading),
times.txt (name, best ms, pngquant ms, best KiB, pngquant KiB) and
results/NAME-ID.txt ("measure value" pairs). Writes Markdown to stdout.
"""
import argparse
import math
import os

# (key in the results, heading, what it is)
MEASURES = [
    ("butteraugli", "butteraugli", "butteraugli_main's 3-norm"),
    ("ssimulacra", "ssimulacra", "ssimulacra_main"),
    ("ssim", "1 − SSIM", "1 − SSIM of luma (Y′, Gaussian window σ 1.5)"),
    ("scielab", "S-CIELAB", "linear light in opponent channels blurred σ 1, 2, 3 px, then mean CIEDE2000"),
    ("linear", "linear blur", "mean CIEDE2000 after a Gaussian blur of σ 1.5 in linear light"),
]
OLD = ("srgb", "sRGB blur (old)", "mean CIEDE2000 after a blur of σ 1.5 on gamma-encoded components: "
       "the figure the best palette's earlier search lowered")
OURS = "best"
NONE = "bestnone"


def geomean(values):
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def ratio(a, b):
    return a / b if b > 0 else (1.0 if a == 0 else float("inf"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("work")
    ap.add_argument("--versions", default="")
    ap.add_argument("--load", default="")
    ap.add_argument("--cores", default="")
    ap.add_argument("--partial", action="store_true")
    args = ap.parse_args()
    pictures = [line.rstrip("\n").split("|") for line in open(os.path.join(args.work, "pictures.txt")) if line.strip()]
    modes = [line.rstrip("\n").split("|") for line in open(os.path.join(args.work, "modes.txt")) if line.strip()]
    heading = dict(modes)
    peers = [m for m, _ in modes if m not in (OURS, NONE)]
    names = [p[0] for p in pictures]
    score = {}
    for name in names:
        for mode, _ in modes:
            words = open(os.path.join(args.work, "results", f"{name}-{mode}.txt")).read().split()
            for key, value in zip(words[0::2], words[1::2]):
                score[name, mode, key] = float(value)

    out = []
    w = out.append
    w("# Quality of 16-colour pictures")
    w("")
    w("Made by `bench/quality` (`bench/quality_table.py` writes the tables). Each of")
    w(f"{len(names)} pictures, 640 × 480 at most, 24-bit, is made into 16 colours by bmp16-convert's")
    w("best palette and by each peer, and the result judged against the original by")
    w("a panel of measures (lower is better for each; row 0 is left out everywhere):")
    w("")
    for key, head, what in MEASURES + [OLD]:
        w(f"- **{head}**: {what}")
    w("")
    w("A ratio is bmp16's figure divided by the peer's on the same picture: below 1")
    w("bmp16 comes closer. Summaries are geometric means over the pictures, and won–lost")
    w("counts the pictures where bmp16's figure is lower or higher.")
    if args.partial:
        w("")
        w("**Only some of the pictures** (`--only`): not the whole set.")
    w("")
    w(f"- {args.versions}")
    w("")

    def summary(mode, title):
        w(f"## {title}")
        w("")
        w("| against | " + " | ".join(h for _, h, _ in MEASURES + [OLD]) + " |")
        w("|---|" + "---:|" * (len(MEASURES) + 1))
        for peer in peers:
            cells = []
            for key, _, _ in MEASURES + [OLD]:
                rs = [ratio(score[n, mode, key], score[n, peer, key]) for n in names]
                won = sum(r < 1 for r in rs)
                lost = sum(r > 1 for r in rs)
                cells.append(f"{geomean(rs):.2f} ({won}–{lost})")
            w(f"| {heading[peer]} | " + " | ".join(cells) + " |")
        w("")

    summary(OURS, "bmp16 -p best ÷ each peer: geometric mean (won–lost)")
    w("Pictures where `-p best` is farthest behind pngquant 16 (the three highest ratios per measure):")
    w("")
    for key, head, _ in MEASURES:
        worst = sorted(names, key=lambda n: -ratio(score[n, OURS, key], score[n, "pq", key]))[:3]
        w(f"- {head}: " + ", ".join(f"{n} {ratio(score[n, OURS, key], score[n, 'pq', key]):.2f}" for n in worst))
    w("")
    summary(NONE, "bmp16 -p best -d none (undithered) ÷ each peer")

    crops = [("face", "a face (astronaut)"), ("sky", "a sky (rocket)"), ("dark", "a dark scene (storm)"),
             ("texture", "a texture (grass)"), ("flat", "a flat graphic (logo)")]
    w("## Side by side, at 2×")
    w("")
    w("Made by `bench/quality_crops` from the kept results: a part of each picture at")
    w("twice its size (nearest neighbour), left to right the original, `-p best`,")
    w("pngquant 16 and ImageMagick -dither FloydSteinberg -colors 16.")
    w("")
    for kind, what in crops:
        w(f"![{what}: original, -p best, pngquant 16, ImageMagick](quality-crop-{kind}.png)")
        w("")

    w("## Every picture")
    w("")
    for key, head, what in MEASURES + [OLD]:
        w(f"### {head}")
        w("")
        w(f"{what[0].upper() + what[1:]}.")
        w("")
        w("| picture | " + " | ".join(heading[m] for m, _ in modes) + " | best ÷ pngquant 16 | best ÷ best peer |")
        w("|---|" + "---:|" * (len(modes) + 2))
        for n in names:
            values = [score[n, m, key] for m, _ in modes]
            best_peer = min(score[n, p, key] for p in peers)
            fmt = "{:.4f}" if key in ("ssim", "ssimulacra") else "{:.3f}"
            w(f"| {n} | " + " | ".join(fmt.format(v) for v in values) +
              f" | {ratio(score[n, OURS, key], score[n, 'pq', key]):.2f} | {ratio(score[n, OURS, key], best_peer):.2f} |")
        w("")
    w("### Lightness")
    w("")
    w("The mean L* of the result after the linear-light blur less the original's: a picture")
    w("drawn lighter (+) or darker (−).")
    w("")
    w("| picture | " + " | ".join(heading[m] for m, _ in modes) + " |")
    w("|---|" + "---:|" * len(modes))
    for n in names:
        w(f"| {n} | " + " | ".join(f"{score[n, m, 'lightness']:+.2f}" for m, _ in modes) + " |")
    w("")

    w("## Time and memory")
    w("")
    w(f"Whole processes on {args.cores} cores shared with other work (load average at the")
    w(f"start: {args.load}), medians (hyperfine), and the peak memory of one run (resident,")
    w("/usr/bin/time). bmp16-convert shares its search among threads, pngquant uses OpenMP.")
    w("")
    w("| picture | best palette (ms) | pngquant 16 (ms) | best ÷ pngquant | best palette (MiB) | pngquant 16 (MiB) |")
    w("|---|---:|---:|---:|---:|---:|")
    times = [line.split() for line in open(os.path.join(args.work, "times.txt")) if line.strip()]
    for name, b, q, bm, qm in times:
        b, q, bm, qm = float(b), float(q), float(bm), float(qm)
        w(f"| {name} | {b:.1f} | {q:.1f} | {b / q:.2f} | {bm / 1024:.1f} | {qm / 1024:.1f} |")
    if times:
        w(f"| geometric mean | | | {geomean([float(t[1]) / float(t[2]) for t in times]):.2f} | | |")
    w("")
    w("## The pictures")
    w("")
    w("| picture | what it is | from | licence |")
    w("|---|---|---|---|")
    for name, path, what, licence in pictures:
        parts = path.split("/")
        source = "python3-skimage" if "skimage" in parts else next(
            (p for p in ("mate-backgrounds", "ukui-wallpapers", "gnome-backgrounds") if p in parts), "")
        w(f"| {name} | {what} | {source}: {parts[-1]} | {licence} |")
    print("\n".join(out))


if __name__ == "__main__":
    main()
