#!/usr/bin/env python3
"""The browser test of the page's converter view: pictures dropped on it in
headless Chromium are converted by the page's worker, and what it shows and
saves is compared with bmp16-convert on the same files.

  converter_test.py --page BUILD-WEB/page --convert BMP16-CONVERT [--screenshot PNG]

- For each palette (best, dithered and not; standard, optimized, with a
  dithering of each kind), on the 24-bit sample: the picture shown and its 16 swatches are
  bmp16-convert's, and both downloads (4-bit PNG, 4-bit BMP) are its files
  byte for byte.
- The best palette on that 640 x 480 picture leaves no long task (over
  50 ms) on the page's thread.
- A portrait JPEG, a 320 x 200 GIF, an 800-wide BMP and a 16-bit one are
  fitted to the screen: the output's height and its black bars equal
  bmp16-convert's on the same file and the fitting's, written out below (the
  browser's decoder and resampler are not the command's libvips, so the
  pixels may differ); the GIF, enlarged x2 by repeating pixels, gives
  bmp16-convert's very files.
- The fill box fills 640 x 480 as --fill does; choices made faster than
  the worker draws leave the last on the screen; a broken file is refused;
  every zoom is whole device pixels at several device pixel ratios.
- The same portrait dropped on the viewer view becomes a fitted 24-bit BMP
  in the viewer's directory.

Prints one line per check and exits 0 when all passed."""

import argparse
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

WIDTH = 640


class Failure(Exception):
    pass


# --- Fixtures ---

def portrait_jpeg():
    """300 x 2000: a vertical gradient, never black at the sides (so the bars
    are the only black columns)."""
    image = Image.new("RGB", (300, 2000))
    image.putdata([(60 + x // 3, 40 + y // 10, 200 - y // 20) for y in range(2000) for x in range(300)])
    out = io.BytesIO()
    image.save(out, "JPEG", quality=92)
    return out.getvalue()


def pixel_art_gif():
    """320 x 200 in 16 hard-edged colours: tiles of 5 x 5 pixels."""
    colours = [(255 * (i & 1), 255 * ((i >> 1) & 1), 255 * ((i >> 2) & 1)) if i < 8 else
               (128 + 127 * (i & 1), 64 + 191 * ((i >> 1) & 1), 32 + 64 * ((i >> 2) & 1)) for i in range(16)]
    image = Image.new("P", (320, 200))
    image.putpalette([c for rgb in colours for c in rgb])
    image.putdata([((x // 5) * 7 + (y // 5) * 3) % 16 for y in range(200) for x in range(320)])
    out = io.BytesIO()
    image.save(out, "GIF")
    return out.getvalue()


def wide_bmp():
    """800 x 600, 24-bit: diagonal bands (the viewer takes only 640 wide)."""
    image = Image.new("RGB", (800, 600))
    image.putdata([((x + y) % 256, (2 * x) % 256, 128 + (y % 128)) for y in range(600) for x in range(800)])
    out = io.BytesIO()
    image.save(out, "BMP")
    return out.getvalue()


def sixteen_bit_bmp():
    """640 x 2, 16 bits per pixel, white: the viewer refuses its bit count,
    bmp16-convert and the page decode it."""
    return (struct.pack("<2sIHHI", b"BM", 54 + 4 * WIDTH, 0, 0, 54) +
            struct.pack("<IiiHHIIiiII", 40, WIDTH, 2, 1, 16, 0, 4 * WIDTH, 2835, 2835, 0, 0) +
            b"\xff\x7f" * (2 * WIDTH))


# (file name, bytes, MIME type, the fitting's figures: output height, left
# bar, right bar, whether its pixels are the command's input exactly, whether
# it is chosen with the view's file button instead of dropped)
FITTED = [
    ("portrait.jpg", portrait_jpeg, "image/jpeg", (480, 284, 284), False, False),
    ("pixel-art.gif", pixel_art_gif, "image/gif", (400, 0, 0), True, False),
    ("wide.bmp", wide_bmp, "image/bmp", (480, 0, 0), False, True),
    ("sixteen.bmp", sixteen_bit_bmp, "image/bmp", (2, 0, 0), False, False),
]
# The portrait with "fill": 640 x 480 filled, no bars (bmp16-convert --fill).
FILLED = ("portrait.jpg", portrait_jpeg, "image/jpeg", (480, 0, 0))


# --- 4-bit PNGs as bmp16-convert writes them ---

def read_png4(data):
    """(width, height, pixels as register numbers, palette) of an unfiltered
    4-bit indexed PNG."""
    at, idat, palette = 8, b"", []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            if (depth, colour_type) != (4, 3):
                raise Failure(f"not a 4-bit indexed PNG (depth {depth}, colour type {colour_type})")
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    row = 1 + width // 2
    pixels = bytearray()
    for y in range(height):
        if raw[y * row] != 0:
            raise Failure("a filtered row")
        for b in raw[y * row + 1:(y + 1) * row]:
            pixels += bytes((b >> 4, b & 15))
    return width, height, bytes(pixels), palette


def rgb_of(pixels, palette):
    return b"".join(bytes(palette[p]) for p in pixels)


def bars(rgb, height):
    """The numbers of all-black columns at the left and at the right."""
    def black(x):
        return all(rgb[3 * (y * WIDTH + x):3 * (y * WIDTH + x) + 3] == b"\0\0\0" for y in range(height))
    left = next((x for x in range(WIDTH) if not black(x)), WIDTH)
    right = next((x for x in range(WIDTH) if not black(WIDTH - 1 - x)), WIDTH)
    return left, right


# --- The page ---

class Converter(browser.Page):
    """The page in one browser tab, its converter view shown: waits on the
    view's state (window.bmp16converter.state) instead of the viewer's."""

    def __init__(self, driver, url):
        super().__init__(driver, url)
        driver.get(url)
        self.wait(lambda s: True, "the converter view")

    def state(self):
        return self.driver.execute_script("return window.bmp16converter ? window.bmp16converter.state : null;")

    def choose(self, palette, dither=None):
        self.driver.find_element("css selector", f'#conv-palette button[data-value="{palette}"]').click()
        if dither:
            self.driver.find_element("css selector", f'#conv-dither button[data-value="{dither}"]').click()

    def shown(self, picture, options):
        return self.wait(lambda s: s["shown"] is not None and s["shown"]["picture"] == picture and
                         s["shown"]["options"] == options and s["shownMs"] is not None and not s["busy"],
                         f"picture {picture} shown with {options}")

    def canvas_rgb(self, canvas_id):
        """(width, height, pixels as bytes R, G, B) of one of the view's canvases."""
        width, height = self.driver.execute_script(
            "const c = document.getElementById(arguments[0]); return [c.width, c.height];", canvas_id)
        return width, height, super().canvas_rgb(canvas_id)

    def download(self, folder, button, name):
        """The file a download button saves (any earlier download of that name
        removed first, so that the browser keeps the name)."""
        path = os.path.join(folder, name)
        if os.path.exists(path):
            os.remove(path)
        return self.save_picture(folder, name, button)


def convert(command, source, options, out):
    """bmp16-convert's file for `source`; None with its message when it refuses."""
    result = subprocess.run([command, *options, "-f", "-o", out, source], capture_output=True, timeout=120)
    if result.returncode != 0:
        return None, result.stderr.decode(errors="replace").strip()
    with open(out, "rb") as f:
        return f.read(), ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="the page's folder (build-web/page)")
    parser.add_argument("--convert", required=True, help="the bmp16-convert executable")
    parser.add_argument("--screenshot", help="where to write a screenshot of the converter view")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="bmp16-converter-test-")
    downloads = os.path.join(work, "downloads")
    results = []

    def verdict(ok, text):
        print(f"{'ok  ' if ok else 'FAIL'}  {text}")
        results.append(ok)

    def attempt(what, check):
        try:
            check()
        except (Failure, TimeoutError, AssertionError, subprocess.SubprocessError) as e:
            verdict(False, f"{what}: {e}")

    sample = os.path.join(args.page, "pictures", "photo24.bmp")
    with open(sample, "rb") as f:
        sample_bytes = f.read()

    with browser.static_server(args.page) as url, browser.headless_chromium(1320, 1000) as driver:
        page = Converter(driver, f"{url}index.html#converter")
        # The sample goes in with the standard palette chosen, so that the
        # best palette is drawn only at its button, where the long tasks
        # are watched.
        page.choose("standard", "reduced")
        page.drop([("photo24.bmp", sample_bytes, "image/bmp")])
        page.wait(lambda s: len(s["pictures"]) == 1, "the sample in the list")

        # (palette, dithering, bmp16-convert's options)
        cases = [
            ("standard", "reduced", ["-p", "standard", "-d", "reduced"]),
            ("best", None, ["-p", "best"]),
            ("best", "none", ["-p", "best", "-d", "none"]),
            ("optimized", "none", ["-p", "optimized", "-d", "none"]),
        ]
        for palette, dither, options in cases:
            def check_palette():
                before = len(page.state()["longTasks"])
                page.choose(palette, dither)
                s = page.shown(0, options)
                width, height, shown = page.canvas_rgb("conv-result")
                png, message = convert(args.convert, sample, options + ["-F", "png"], os.path.join(work, "c.png"))
                if png is None:
                    raise Failure(f"bmp16-convert refused the sample: {message}")
                bmp, _ = convert(args.convert, sample, options + ["-F", "bmp"], os.path.join(work, "c.bmp"))
                w, h, pixels, palette_rgb = read_png4(png)
                differing = sum(1 for i in range(w * h) if shown[3 * i:3 * i + 3] != bytes(palette_rgb[pixels[i]]))
                verdict((width, height) == (w, h) and differing == 0 and
                        s["shown"]["colours"] == [c for rgb in palette_rgb for c in rgb],
                        f"{' '.join(options)}: the view shows bmp16-convert's picture ({width} x {height} against "
                        f"{w} x {h}, {differing} differing pixels) and its 16 colours")
                saved_png = page.download(downloads, "conv-save-png", "photo24-16.png")
                saved_bmp = page.download(downloads, "conv-save-bmp", "photo24-16.bmp")
                verdict(saved_png == png, f"{' '.join(options)}: the downloaded PNG is bmp16-convert's byte for byte "
                                          f"({len(saved_png)} and {len(png)} bytes)")
                verdict(saved_bmp == bmp, f"{' '.join(options)}: the downloaded BMP is bmp16-convert's byte for byte "
                                          f"({len(saved_bmp)} and {len(bmp)} bytes)")
                if palette == "best":
                    s = page.state()
                    during = [t for t in s["longTasks"][before:]
                              if t["startTime"] + t["duration"] >= s["requestedMs"] and t["startTime"] <= s["shownMs"]]
                    verdict(not during, f"{' '.join(options)} on 640 x 480: no long task on the page's thread "
                                        f"(shown {s['shownMs'] - s['requestedMs']:.0f} ms after the click, the "
                                        f"worker drew it in {s['shown']['workerMs']:.0f} ms; long tasks: {during})")
            attempt(" ".join(options), check_palette)

        if args.screenshot:
            page.choose("best", "normal")
            page.shown(0, ["-p", "best"])
            driver.execute_script("window.scrollTo(0, 0); document.activeElement.blur();")
            driver.save_screenshot(args.screenshot)
            print(f"wrote {args.screenshot}")

        # Pictures of other sizes, fitted; compared with -p standard -d none,
        # where the bars stay black.
        options = ["-p", "standard", "-d", "none"]
        page.choose("standard", "none")
        for index, (name, make, mime, figures, exact, chosen) in enumerate(FITTED, start=1):
            def check_fitted():
                data = make()
                source = os.path.join(work, name)
                with open(source, "wb") as f:
                    f.write(data)
                if chosen:
                    driver.find_element("id", "conv-add").send_keys(source)
                else:
                    page.drop([(name, data, mime)])
                page.shown(index, options)
                width, height, shown = page.canvas_rgb("conv-result")
                fitting = (height, *bars(shown, height))
                png, message = convert(args.convert, source, options + ["-F", "png"], os.path.join(work, "f.png"))
                description = page.state()["pictures"][index]["description"]
                if png is None:
                    raise Failure(f"bmp16-convert refused it: {message}")
                w, h, pixels, palette_rgb = read_png4(png)
                expected = (h, *bars(rgb_of(pixels, palette_rgb), h))
                verdict(fitting == expected == figures and width == w,
                        f"{name}: {description}: height {fitting[0]}, bars {fitting[1]} and {fitting[2]} columns; "
                        f"bmp16-convert's {expected}, the fitting's {figures}")
                if exact:
                    # The same pixels in: the same files out, in the viewer's
                    # palette and in the best one.
                    stem = name.rsplit(".", 1)[0]
                    saved = page.download(downloads, "conv-save-png", f"{stem}-16.png")
                    page.choose("best", "normal")
                    page.shown(index, ["-p", "best"])
                    saved_best = page.download(downloads, "conv-save-png", f"{stem}-16.png")
                    best, _ = convert(args.convert, source, ["-p", "best"], os.path.join(work, "b.png"))
                    page.choose("standard", "none")
                    page.shown(index, options)
                    verdict(saved == png and saved_best == best,
                            f"{name}: the enlarged picture's PNGs ({' '.join(options)}; -p best) are "
                            "bmp16-convert's byte for byte")
            attempt(name, check_fitted)

        # The fill box fits the picture shown anew: filled, as --fill does.
        def check_filled():
            name, make, _, figures = FILLED
            source = os.path.join(work, name)
            driver.find_element("css selector", "#conv-pictures li:nth-child(2) button").click()
            page.shown(1, options)
            driver.find_element("id", "conv-fill").click()
            s = page.wait(lambda s: "filled" in s["pictures"][1]["description"] and s["shown"]["picture"] == 1 and
                          not s["busy"] and s["shownMs"] is not None and s["shownMs"] > s["requestedMs"],
                          "the portrait filled")
            width, height, shown = page.canvas_rgb("conv-result")
            fitting = (height, *bars(shown, height))
            png, message = convert(args.convert, source, options + ["--fill"], os.path.join(work, "fill.png"))
            if png is None:
                raise Failure(f"bmp16-convert --fill refused it: {message}")
            w, h, pixels, palette_rgb = read_png4(png)
            expected = (h, *bars(rgb_of(pixels, palette_rgb), h))
            verdict(fitting == expected == figures, f"{name} with fill: {s['pictures'][1]['description']}: "
                    f"height {fitting[0]}, bars {fitting[1]} and {fitting[2]}; bmp16-convert --fill's {expected}")
            driver.find_element("id", "conv-fill").click()
        attempt("the fill box", check_filled)

        # The GIF's enlargement repeats its pixels: each 2 x 2 square of the
        # original as the view shows it is one pixel of the GIF.
        def check_sharp():
            gif = Image.open(io.BytesIO(pixel_art_gif())).convert("RGB").tobytes()
            driver.find_element("css selector", "#conv-pictures li:nth-child(3) button").click()
            page.shown(2, options)
            width, height, shown = page.canvas_rgb("conv-original")
            wrong = sum(1 for y in range(height) for x in range(width)
                        if shown[3 * (y * width + x):3 * (y * width + x) + 3] !=
                        gif[3 * ((y // 2) * 320 + x // 2):3 * ((y // 2) * 320 + x // 2) + 3])
            verdict((width, height) == (640, 400) and wrong == 0,
                    f"the 320 x 200 GIF enlarged x2 pixel for pixel ({width} x {height}, {wrong} pixels otherwise)")
        attempt("the GIF's enlargement", check_sharp)

        # Choices made faster than the worker draws: the last one is what
        # stays on the screen, never an earlier one that finishes after it.
        def check_last_wins():
            source = os.path.join(work, "pixel-art.gif")
            last = ["-p", "standard", "-d", "reduced"]
            driver.execute_script("""
                const click = (group, value) => document.querySelector(
                    `#${group} button[data-value="${value}"]`).click();
                click('conv-palette', 'standard'); click('conv-dither', 'normal');
                click('conv-palette', 'optimized'); click('conv-dither', 'reduced');
                click('conv-palette', 'standard');""")
            page.shown(2, last)
            time.sleep(1)  # time for a late answer to come in
            s = page.state()
            width, height, shown = page.canvas_rgb("conv-result")
            png, message = convert(args.convert, source, last, os.path.join(work, "last.png"))
            if png is None:
                raise Failure(f"bmp16-convert refused it: {message}")
            w, h, pixels, palette_rgb = read_png4(png)
            verdict(s["shown"]["options"] == last and not s["busy"] and shown == rgb_of(pixels, palette_rgb),
                    f"five choices in a row: the last ({' '.join(s['shown']['options'])}) stays on the screen, "
                    "bmp16-convert's picture")
            page.choose("standard", "none")
        attempt("choices in a row", check_last_wins)

        # A file that is no picture: the command refuses it, and the view says
        # why and adds nothing.
        def check_refused():
            name, data = "broken.png", b"\x89PNG\r\n\x1a\n" + bytes(100)
            source = os.path.join(work, name)
            with open(source, "wb") as f:
                f.write(data)
            count = len(page.state()["pictures"])
            page.drop([(name, data, "image/png")])
            s = page.wait(lambda s: s["error"] is not None and s["error"].startswith(name), "the broken file's message")
            converted, message = convert(args.convert, source, options, os.path.join(work, "r.png"))
            verdict(converted is None and len(s["pictures"]) == count,
                    f"a broken PNG: the view says \"{s['error']}\" and adds nothing; bmp16-convert: \"{message}\"")
        attempt("a broken file", check_refused)

        # Every pixel a square of whole device pixels, at each zoom and
        # device pixel ratio: (ratio, zoom, device pixels across the picture).
        def check_scales():
            for ratio, zoom, across in [(1, 1, 640), (1, 2, 1280), (1.5, 1, 1280), (1.5, 2, 1920), (2, 2, 2560)]:
                driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                       {"width": 1320, "height": 1000, "deviceScaleFactor": ratio, "mobile": False})
                driver.find_element("css selector", f'#conv-zoom button[data-value="{zoom}"]').click()
                width = driver.execute_script("""
                    return document.getElementById('conv-result').getBoundingClientRect().width *
                           window.devicePixelRatio;""")
                verdict(abs(width - across) < 0.01,
                        f"device pixel ratio {ratio}, zoom {zoom}x: the result is {width:.2f} device pixels wide "
                        f"({across} wanted)")
            driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        attempt("the scales", check_scales)

        # The viewer view fits a dropped picture the same way.
        def check_viewer():
            viewer = browser.Page(driver, f"{url}index.html")
            viewer.load()
            runs = viewer.state()["runs"]
            viewer.drop([("portrait.jpg", portrait_jpeg(), "image/jpeg")])
            viewer.wait(lambda s: s["runs"] > runs, "the run after the drop")
            made = viewer.read_file("portrait.bmp")
            width, height, bits = struct.unpack("<i", made[18:22])[0], struct.unpack("<i", made[22:26])[0], made[28]
            rows = [made[54 + y * WIDTH * 3:54 + (y + 1) * WIDTH * 3] for y in range(height)]
            rgb = b"".join(rows[::-1])
            fitting = (height, *bars(rgb, height))
            verdict((width, bits) == (640, 24) and fitting == FITTED[0][3],
                    f"the viewer view: the 300 x 2000 JPEG became a {bits}-bit BMP of {width} x {height} "
                    f"with bars of {fitting[1]} and {fitting[2]} columns")
        attempt("the viewer view's dropped JPEG", check_viewer)

    passed = sum(results)
    print(f"{passed} of {len(results)} checks passed")
    if passed == len(results):
        shutil.rmtree(work)
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
