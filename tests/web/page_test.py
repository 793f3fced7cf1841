#!/usr/bin/env python3
"""The browser test of the page: runs the viewer in headless Chromium with the
keys of several runs and compares each final screen (canvas pixels), the
registers and the console text with bmp16-render on the same directory and
keys. Every key is sent when the viewer next looks at the keyboard and waits,
as bmp16-render presses its scripted keys, so the comparison is exact.

  page_test.py --page BUILD-WEB/page --render BMP16-RENDER [--screenshot PNG]

Prints one line per run and exits 0 when every run matched."""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

WIDTH, HEIGHT = 640, 480


# --- Fixture files, byte by byte ---

def bmp(bits, height, rows, colours=()):
    """A BMP 640 pixels wide: `rows` are the pixel rows bottom-up as bytes,
    `colours` the colour table as (red, green, blue)."""
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in colours)
    pixels = b"".join(rows)
    offset = 54 + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, height, 1, bits, 0, len(pixels), 2835, 2835, len(colours), 0)
    return header + info + table + pixels


def png_rgb(width, height, rgb):
    """An 8-bit RGB PNG of `rgb` (rows top-down, no filter)."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def read_indexed_png(path):
    """(pixels, palette) of an 8-bit indexed, non-interlaced PNG."""
    data = open(path, "rb").read()
    at, idat, palette = 8, b"", []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour_type, interlace) == (8, 3, 0), "bmp16-render writes 8-bit indexed PNGs"
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    pixels, previous = bytearray(), bytearray(width)
    for y in range(height):
        filter_type = raw[y * (width + 1)]
        line = bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
        for x in range(width):
            a = line[x - 1] if x else 0
            b = previous[x]
            c = previous[x - 1] if x else 0
            if filter_type == 1:
                line[x] = (line[x] + a) & 255
            elif filter_type == 2:
                line[x] = (line[x] + b) & 255
            elif filter_type == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif filter_type == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        pixels += line
        previous = line
    return bytes(pixels), palette


def dropped_bitmap():
    """An 8-bit picture of 40 rows with a 256-entry table: diagonal bands."""
    colours = [(i, (i * 3) % 256, 255 - i) for i in range(256)]
    rows = [bytes((x + 2 * y) % 256 for x in range(WIDTH)) for y in range(40)]
    return bmp(8, 40, rows, colours)


def refused_bitmap():
    """A 16-bit picture: the viewer refuses its bit count."""
    return bmp(16, 2, [bytes(WIDTH * 2)] * 2)


def photo_png():
    """A 320 x 200 RGB PNG (the page makes it a 640 x 400 BMP): a sky over a field."""
    rgb = bytearray()
    for y in range(200):
        for x in range(320):
            if y < 120:
                rgb += bytes((40 + y, 90 + y, 200 + y // 4))
            else:
                rgb += bytes((30 + (x * y) % 60, 120 + (x // 3) % 90, 20))
    return png_rgb(320, 200, bytes(rgb))


# --- Runs ---

def each(script):
    """One key per look."""
    return [[k] for k in browser.parse_key_script(script)]


def together(script):
    """Keys typed at one look, before the viewer takes any."""
    return [browser.parse_key_script(script)]


# (what it covers, key groups, whether the run ends at a key wait). Where it
# does, the page gets one more key there (a space), and bmp16-render the end
# of its script, which stands for the last key press: in bmp16-render a key
# after the answers would be taken by the first poll of a 24-bit picture.
RUNS = [
    ("dropped 8-bit file, standard palette, no dither", each("dropped\\nSN"), True),
    ("8-bit, optimized palette, diffusion, normal bleeding", each("gradient8\\nODN"), True),
    ("8-bit with 16 colours, typing fixed with Backspace, an arrow and a wrong answer asked again",
     each("smal\\bll8\\n") + [[browser.ARROW_DOWN]] + each("xsdr"), True),
    ("24-bit, standard palette, diffusion, reduced bleeding", each("photo24\\nSDR"), True),
    ("24-bit, optimized palette, no dither", each("photo24\\nON"), True),
    ("32-bit (always the standard palette), diffusion, normal bleeding", each("photo32\\nODN"), True),
    ("4-bit in its own colours, Shift alone as the key to render", each("poster4\\n") + [[browser.SHIFT_ALONE]], True),
    ("refused file (16 bits per pixel)", each("refused\\n"), False),
    ("missing file", each("nothere\\n"), True),
    ("a key while a 24-bit picture is drawn", each("photo24\\nS") + together("Nx"), False),
]
FINAL_KEY = [ord(" ")]


class Failure(Exception):
    pass


def run_render(render, directory, groups, out_dir, env):
    codes = [k.stands_for if isinstance(k, browser.PageKey) else k for g in groups for k in g]
    script = "".join("\\n" if k == 13 else "\\e" if k == 27 else "\\b" if k == 8 else
                     "\\\\" if k == 92 else chr(k) for k in codes)
    png, dump = os.path.join(out_dir, "expected.png"), os.path.join(out_dir, "expected.json")
    result = subprocess.run([render, "--dir", directory, "--keys", script, "--png", png, "--dump", dump],
                            env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if result.returncode not in (0, 255):
        raise Failure(f"bmp16-render ended with {result.returncode}: {result.stderr.decode(errors='replace')}")
    return read_indexed_png(png), open(dump).read()


def compare(page, render, directory, what, groups, ends_at_wait, out_dir, env):
    state = page.type_keys(groups + [FINAL_KEY] if ends_at_wait else groups)
    (pixels, palette), dump = run_render(render, directory, groups, out_dir, env)
    canvas = page.canvas_rgb()
    differing = sum(1 for i in range(WIDTH * HEIGHT) if canvas[3 * i:3 * i + 3] != bytes(palette[pixels[i]]))
    problems = []
    if differing:
        problems.append(f"{differing} differing pixels")
        with open(os.path.join(out_dir, "canvas.png"), "wb") as f:
            f.write(png_rgb(WIDTH, HEIGHT, canvas))
    if state["dump"] != dump:
        problems.append(f"the page's registers, console text or status differ:\n  page:   {state['dump']}"
                        f"  render: {dump}")
    if problems:
        raise Failure(f"{what}: " + "; ".join(problems) + f" (files in {out_dir})")
    return state, canvas


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", required=True, help="the page's folder (build-web/page)")
    parser.add_argument("--render", required=True, help="the bmp16-render executable")
    parser.add_argument("--convert", help="the bmp16-convert executable: the page's 4-bit BMP must equal its own")
    parser.add_argument("--screenshot", help="where to write a screenshot of the page")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="bmp16-page-test-")
    pictures = os.path.join(work, "pictures")
    os.mkdir(pictures)
    for name in json.load(open(os.path.join(args.page, "pictures", "list.json"))):
        shutil.copy(os.path.join(args.page, "pictures", name), pictures)
    shim = os.path.join(work, "free_space_shim.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim,
                    os.path.join(os.path.dirname(os.path.abspath(__file__)), "free_space_shim.c"), "-ldl"],
                   check=True)
    env = dict(os.environ, LD_PRELOAD=shim)

    with browser.static_server(args.page) as url, browser.headless_chromium() as driver:
        page = browser.Page(driver, f"{url}index.html?dir={pictures}")
        page.load()
        # Files dropped on the page join the viewer's directory and start a new run.
        extra = [("dropped.bmp", dropped_bitmap(), "image/bmp"), ("refused.bmp", refused_bitmap(), "image/bmp")]
        for name, data, _ in extra:
            open(os.path.join(pictures, name), "wb").write(data)
        runs = page.state()["runs"]
        page.drop(extra)
        page.wait(lambda s: s["runs"] > runs and s["waiting"] is not None, "the run after the drop")

        results = []

        def check(what, groups, ends_at_wait, first=False):
            """One run compared with bmp16-render; its state and canvas, or None."""
            out_dir = tempfile.mkdtemp(prefix="run-", dir=work)
            try:
                if not first:
                    page.start_again()
                compared = compare(page, args.render, pictures, what, groups, ends_at_wait, out_dir, env)
                print(f"ok    {what}: 0 differing pixels; registers, console text and status equal")
                shutil.rmtree(out_dir)
                results.append(True)
                return compared
            except (Failure, TimeoutError, AssertionError) as e:
                print(f"FAIL  {e}")
                results.append(False)
                return None

        def verdict(ok, text):
            print(f"{'ok  ' if ok else 'FAIL'}  {text}")
            results.append(ok)

        for i, (what, groups, ends_at_wait) in enumerate(RUNS):
            check(what, groups, ends_at_wait, i == 0)

        # A picture the viewer cannot read itself, made into a 24-bit BMP by the page.
        runs = page.state()["runs"]
        page.drop([("field photo.png", photo_png(), "image/png")])
        page.wait(lambda s: s["runs"] > runs and s["waiting"] is not None, "the run after the PNG")
        made = page.read_file("field_photo.bmp")
        open(os.path.join(pictures, "field_photo.bmp"), "wb").write(made)
        shape = (struct.unpack("<i", made[18:22])[0], struct.unpack("<i", made[22:26])[0], made[28])
        verdict(shape == (640, 400, 24), f"the PNG of 320 x 200 became a BMP of {shape[0]} x {shape[1]}, {shape[2]} bits")
        drawn = check("a dropped PNG made into a 640 x 400 24-bit BMP, optimized palette, diffusion",
                      each("field_photo\\nODN"), True, True)

        # Its picture saved with the page's button (a real download) as a 4-bit
        # BMP, and shown again: the same registers and picture pixels.
        if drawn:
            try:
                state, canvas = drawn
                saved = page.save_picture(os.path.join(work, "downloads"), "field_photo-16.bmp")
                if args.convert:
                    out = os.path.join(work, "converted.bmp")
                    subprocess.run([args.convert, "-p", "optimized", "-d", "normal", "-F", "bmp", "-o", out,
                                    os.path.join(pictures, "field_photo.bmp")], check=True, capture_output=True)
                    verdict(open(out, "rb").read() == saved,
                            "the page's 4-bit BMP is byte for byte bmp16-convert's of the same picture and answers")
                    # The same picture in the best palette: the page's download
                    # is bmp16-convert's file, byte for byte (the palette's
                    # arithmetic gives the same colours in WebAssembly).
                    best = page.save_picture(os.path.join(work, "downloads"), "field_photo-16-best.bmp", "save-best")
                    out = os.path.join(work, "converted-best.bmp")
                    subprocess.run([args.convert, "-p", "best", "-F", "bmp", "-o", out,
                                    os.path.join(pictures, "field_photo.bmp")], check=True, capture_output=True)
                    verdict(open(out, "rb").read() == best,
                            "the page's best-palette BMP is byte for byte bmp16-convert -p best's")
                open(os.path.join(pictures, "field_photo-16.bmp"), "wb").write(saved)
                runs = page.state()["runs"]
                page.drop([("field_photo-16.bmp", saved, "image/bmp")])
                page.wait(lambda s: s["runs"] > runs and s["waiting"] is not None, "the run after the saved BMP")
                shown = check("the saved 4-bit BMP shown again", each("field_photo-16\\n "), True, True)
                if shown:
                    registers = json.loads(state["dump"])["registers"]
                    row = WIDTH * 3
                    # Rows 1..399: the top row of a diffused picture is left to the swatch row.
                    same = (json.loads(shown[0]["dump"])["registers"] == registers and
                            shown[1][row:400 * row] == canvas[row:400 * row])
                    verdict(same, "the saved 4-bit BMP gives the picture's registers and pixels back")
            except (Failure, TimeoutError, AssertionError, subprocess.CalledProcessError) as e:
                verdict(False, f"saving the picture as a 4-bit BMP: {e}")

        if args.screenshot:
            page = browser.Page(driver, f"{url}index.html")
            page.load()
            # The keys up to the picture: it stays on the screen, waiting for its key.
            page.type_keys(each("photo24\\nODN"), to_the_end=False)
            driver.save_screenshot(args.screenshot)
            print(f"wrote {args.screenshot}")

    passed = sum(results)
    print(f"{passed} of {len(results)} checks passed")
    if passed == len(results):
        shutil.rmtree(work)
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
