#!/usr/bin/env python3
"""The converter view's figures in headless Chromium: how long the best
palette on a 640 x 480 picture takes from the choice to the result on the
screen, how long the worker spends on it, and the longest task on the page's
thread meanwhile (PerformanceObserver's long tasks: over 50 ms), against
bmp16-convert -p best -j 1 on the same picture (the whole process).

  bench/converter_timing.py --page build-web/page --convert build/apps/bmp16-convert [--runs 15]

Each run drops the picture on the view again, with the best palette chosen
(a new picture to the view, so nothing is taken from its results), then runs
the command once: the two in turn see the same load on the machine."""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402
import converter_test  # noqa: E402
from web_timing import summary  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--convert", required=True)
    parser.add_argument("--picture", help="a 640 x 480 BMP (default: the page's photo24.bmp)")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    picture = args.picture or os.path.join(args.page, "pictures", "photo24.bmp")
    data = open(picture, "rb").read()

    native, shown, worker, longest = [], [], [], []
    with tempfile.TemporaryDirectory() as work, browser.static_server(args.page) as url, \
            browser.headless_chromium(1400, 1100) as driver:
        out = os.path.join(work, "out.png")
        page = converter_test.Converter(driver, f"{url}index.html#converter")
        page.choose("best")
        # The command and the page in turn, so that both see the same load.
        for run in range(args.runs + 1):
            page.drop([(f"run{run}.bmp", data, "image/bmp")])
            s = page.shown(run, ["-p", "best"])
            during = [t["duration"] for t in s["longTasks"]
                      if t["startTime"] + t["duration"] >= s["requestedMs"] and t["startTime"] <= s["shownMs"]]
            if run == 0:
                continue  # the first also waits for the module to load
            shown.append(s["shownMs"] - s["requestedMs"])
            worker.append(s["shown"]["workerMs"])
            longest.append(max(during, default=0))
            start = time.perf_counter()
            subprocess.run([args.convert, "-p", "best", "-j", "1", "-f", "-o", out, picture], check=True)
            native.append((time.perf_counter() - start) * 1000)
    print(f"picture: {os.path.basename(picture)}, 640 x 480")
    print(f"bmp16-convert -p best -j 1, whole process: {summary(native)}")
    print(f"page, choice to result on the screen: {summary(shown)}")
    print(f"page, the worker's conversion (drawing, PNG and BMP): {summary(worker)}")
    print(f"page, long tasks (over 50 ms) on the page's thread meanwhile: {sum(1 for t in longest if t > 0)} runs of {len(longest)} had one; the longest {max(longest):.0f} ms (0: none)")
    print(f"shown / native: {statistics.median(shown) / statistics.median(native):.2f}")


if __name__ == "__main__":
    main()
