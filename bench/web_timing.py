#!/usr/bin/env python3
"""The page's figures in headless Chromium: the time from navigation to the
first frame on the canvas, and the time the viewer takes to draw a 640 x 480
24-bit picture with the optimized palette and diffusion (from the key that
answers the last question to the viewer's next key wait: the palette, the
drawing and the canvas), plus the sizes of the files.

  bench/web_timing.py --page build-web/page [--runs 20]

Served from a local static server as the browser test does; the cache is
off, so every load fetches every file."""

import argparse
import gzip
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402


def summary(values):
    values = sorted(values)
    return f"median {statistics.median(values):.1f} ms (min {values[0]:.1f}, max {values[-1]:.1f}, n={len(values)})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()

    for name in ("bmp16.wasm", "bmp16.js", "page.js", "keys.js", "image_to_bmp.js", "index.html", "page.css"):
        data = open(os.path.join(args.page, name), "rb").read()
        print(f"{name}: {len(data)} bytes ({len(gzip.compress(data, 9))} gzipped)")

    first_frames, first_draws, draws = [], [], []
    with browser.static_server(args.page) as url, browser.headless_chromium() as driver:
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        page = browser.Page(driver, f"{url}index.html")
        for load in range(args.runs):
            state = page.load()
            first_frames.append(state["firstFrameMs"])
            for run in range(3 if load < args.runs - 1 else args.runs):
                if run > 0:
                    page.start_again()
                page.type_keys([[k] for k in browser.parse_key_script("photo24\\nOD")], to_the_end=False)
                s = page.type_keys([[ord("N")]], to_the_end=False)  # the picture, then the final key wait
                (first_draws if run == 0 else draws).append(s["lookMs"] - s["keyMs"])
    print(f"first frame after navigation: {summary(first_frames)}")
    print(f"24-bit 640 x 480, optimized palette, diffusion, first run after a load: {summary(first_draws)}")
    print(f"24-bit 640 x 480, optimized palette, diffusion, later runs: {summary(draws)}")


if __name__ == "__main__":
    main()
