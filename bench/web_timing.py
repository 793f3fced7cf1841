#!/usr/bin/env python3
"""The page's figures in headless Chromium: the sizes of its files (as they
are, gzipped and brotli-compressed by the build), the time from navigation to
the first frame on the canvas and to a key typed at once being shown at the
prompt, with no throttling and on a slow line (4 Mbit/s, 40 ms latency, CDP
Network.emulateNetworkConditions), and the time the viewer takes to draw a
640 x 480 24-bit picture with the optimized palette and diffusion (from the
key that answers the last question to the viewer's next key wait: the
palette, the drawing and the canvas).

  bench/web_timing.py --page build-web/page [--runs 20]

Served from a local static server that serves the build's precompressed
files, as a host set up for them does; the browser's cache and the service
worker are off, so every load fetches every file it needs."""

import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402

SLOW_LINE = {"offline": False, "latency": 40, "downloadThroughput": 4e6 / 8, "uploadThroughput": 4e6 / 8}
NO_THROTTLING = {"offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1}


def summary(values):
    values = sorted(values)
    return f"median {statistics.median(values):.1f} ms (min {values[0]:.1f}, max {values[-1]:.1f}, n={len(values)})"


def sizes(page):
    """Prints each file's bytes as it is, gzipped and in brotli (the build's
    .gz and .br beside it), and the totals of the program and page and of
    the samples."""
    totals = {}
    for folder, _, names in sorted(os.walk(page)):
        for name in sorted(names):
            if name.endswith((".gz", ".br")):
                continue
            path = os.path.join(folder, name)
            row = [os.path.getsize(path)] + [os.path.getsize(path + s) if os.path.exists(path + s) else 0
                                             for s in (".gz", ".br")]
            part = "samples" if os.path.relpath(folder, page) == "pictures" and name != "list.json" else "page"
            totals[part] = [a + b for a, b in zip(totals.get(part, [0, 0, 0]), row)]
            print(f"{os.path.relpath(path, page)}: {row[0]} bytes ({row[1]} gzipped, {row[2]} brotli)")
    for part, row in totals.items():
        print(f"total, {part}: {row[0]} bytes ({row[1]} gzipped, {row[2]} brotli)")


def load_figures(driver, url, runs, line):
    """(first frames, keys shown, echoes): over `runs` loads on `line`, the
    first frame in ms after navigation began; over as many more loads with a
    key typed as soon as the page is parsed, when it is shown at the prompt;
    and for a key typed at the prompt once it is up, the ms to its echo."""
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", line)
    page = browser.Page(driver, url)
    frames, keys, echoes = [], [], []
    for run in range(runs):
        s = page.load()
        frames.append(s["firstFrameMs"])
        if run == 0:
            # What came over the line before the first frame: the files the
            # viewer needs first (the samples' bytes come after it).
            got = driver.execute_script("""
                const first = window.bmp16page.state.firstFrameMs;
                const entries = performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'));
                const before = entries.filter((e) => e.responseEnd <= first);
                return [before.length, before.reduce((n, e) => n + e.transferSize, 0),
                        before.map((e) => e.name.split('/').pop()).sort().join(' ')];""")
            print(f"before the first frame: {got[0]} files, {got[1]} bytes over the line ({got[2]})")
        page.send(ord("p"))
        s = page.wait(lambda s: s["firstKeyShownMs"] is not None, "the key's echo")
        echoes.append(s["firstKeyShownMs"] - s["keyMs"])
    early = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": browser.EARLY_KEY})
    for _ in range(runs):
        driver.get(url)
        keys.append(page.wait(lambda s: s["firstKeyShownMs"] is not None, "the early key shown")["firstKeyShownMs"])
    driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": early["identifier"]})
    driver.execute_cdp_cmd("Network.emulateNetworkConditions", NO_THROTTLING)
    return frames, keys, echoes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True)
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()

    sizes(args.page)
    first_draws, draws = [], []
    # The slow line from a server that sends the files as they are (python3 -m http.server).
    with browser.static_server(args.page) as url, browser.headless_chromium() as driver:
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
        frames, keys, _ = load_figures(driver, f"{url}index.html", args.runs, SLOW_LINE)
        print(f"first frame after navigation, 4 Mbit/s, 40 ms latency, files sent uncompressed: {summary(frames)}")
        print(f"a key typed as soon as the page is parsed, shown at the prompt, 4 Mbit/s, 40 ms latency, "
              f"files sent uncompressed: {summary(keys)}")
    with browser.static_server(args.page, precompressed=True) as url, browser.headless_chromium() as driver:
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
        for what, line in (("no throttling", NO_THROTTLING), ("4 Mbit/s, 40 ms latency", SLOW_LINE)):
            frames, keys, echoes = load_figures(driver, f"{url}index.html", args.runs, line)
            print(f"first frame after navigation, {what}: {summary(frames)}")
            print(f"a key typed as soon as the page is parsed, shown at the prompt, {what}: {summary(keys)}")
            print(f"a key typed at the prompt to its echo on the canvas, {what}: {summary(echoes)}")
        page = browser.Page(driver, f"{url}index.html")
        for load in range(args.runs):
            page.load()
            for run in range(3 if load < args.runs - 1 else args.runs):
                if run > 0:
                    page.start_again()
                page.type_keys([[k] for k in browser.parse_key_script("photo24\\nOD")], to_the_end=False)
                s = page.type_keys([[ord("N")]], to_the_end=False)  # the picture, then the final key wait
                (first_draws if run == 0 else draws).append(s["lookMs"] - s["keyMs"])
    print(f"24-bit 640 x 480, optimized palette, diffusion, first run after a load: {summary(first_draws)}")
    print(f"24-bit 640 x 480, optimized palette, diffusion, later runs: {summary(draws)}")


if __name__ == "__main__":
    main()
