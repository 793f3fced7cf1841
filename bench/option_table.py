#!/usr/bin/python3
"""Which bmp16-convert options suit which pictures: the README's table.

    bench/option_table.py [BUILD_DIR]

Converts the sample pictures (bmp16-make-samples, with and without
--compare) with every palette and dither answer and prints a Markdown
table of the mean colour difference to the original as the eye sees it at
viewing distance: both pictures blurred (Gaussian, sigma 1.5 pixels), then
CIE76 Delta E in CIELAB, the top row left out (the viewer does not draw it
when diffusing). A second figure is the same over the lightest tenth of the
original's pixels, where a palette without a light enough colour turns
large light areas grey. Needs python3-numpy and python3-pil.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image

ANSWERS = [("standard", "none"), ("standard", "normal"), ("standard", "reduced"),
           ("optimized", "none"), ("optimized", "normal"), ("optimized", "reduced")]
PICTURES = [("photo24", "24-bit photo-like sunset"), ("noisy24", "the sunset with a photograph's noise"),
            ("synthetic24", "24-bit flat graphics: ramps, bands, tiles"),
            ("gradient8", "8-bit, 256-colour multi-hue ramps"), ("small8", "8-bit, 16-colour table")]


def blur(img, sigma=1.5):
    r = int(3 * sigma + 0.5)
    k = np.exp(-(np.arange(-r, r + 1) ** 2) / (2 * sigma * sigma))
    k /= k.sum()
    out = img
    for axis in (0, 1):
        pad = [(0, 0)] * 3
        pad[axis] = (r, r)
        p = np.pad(out, pad, mode="edge")
        out = sum(k[i] * np.take(p, range(i, i + img.shape[axis]), axis=axis) for i in range(2 * r + 1))
    return out


def lab(rgb):
    c = rgb / 255.0
    c = np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)
    m = np.array([[0.4124, 0.3576, 0.1805], [0.2126, 0.7152, 0.0722], [0.0193, 0.1192, 0.9505]])
    xyz = c @ m.T / np.array([0.95047, 1.0, 1.08883])
    f = np.where(xyz > (6 / 29) ** 3, np.cbrt(xyz), xyz / (3 * (6 / 29) ** 2) + 4 / 29)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]), 200 * (f[..., 1] - f[..., 2])], axis=-1)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    convert = os.path.join(build, "apps", "bmp16-convert")
    make = os.path.join(build, "tools", "bmp16-make-samples")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([make, work], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([make, "--compare", work], check=True, stdout=subprocess.DEVNULL)
        print("| picture | " + " | ".join(f"{p} / {d}" for p, d in ANSWERS) + " |")
        print("|---|" + "---:|" * len(ANSWERS))
        for name, label in PICTURES:
            src = os.path.join(work, name + ".bmp")
            original = np.asarray(Image.open(src).convert("RGB"), dtype=float)
            ref = lab(blur(original))[1:]
            light = (lab(original)[1:, :, 0] >= np.percentile(lab(original)[1:, :, 0], 90))
            cells = []
            for palette, dither in ANSWERS:
                out = os.path.join(work, f"{name}-{palette}-{dither}.png")
                subprocess.run([convert, "-q", "-p", palette, "-d", dither, "-o", out, src], check=True)
                got = lab(blur(np.asarray(Image.open(out).convert("RGB"), dtype=float)))[1:]
                d = np.sqrt(((got - ref) ** 2).sum(axis=-1))
                cells.append(f"{d.mean():.1f} ({d[light].mean():.1f})")
            print(f"| {name}: {label} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
