#!/usr/bin/env python3
"""The browser test of the page: runs the viewer in headless Chromium with the
keys of several runs and compares each final screen (canvas pixels), the
registers and the console text with bmp16-render on the same directory and
keys. Every key is sent when the viewer next looks at the keyboard and waits,
as bmp16-render presses its scripted keys, so the comparison is exact.

  page_test.py --page BUILD-WEB/page --render BMP16-RENDER [--screenshot PNG]

Prints one line per run and exits 0 when every run matched."""

import argparse
import base64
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


# (what it covers, key groups, whether the run ends at a key wait, what the
# status line says then, or at the end of a run that does not). Where it
# does, the page gets one more key there (a space), and bmp16-render the end
# of its script, which stands for the last key press: in bmp16-render a key
# after the answers would be taken by the first poll of a 24-bit picture.
DRAWN = "The picture is drawn. Save it with the buttons below"
RUNS = [
    ("8-bit, optimized palette, diffusion, normal bleeding", each("gradient8\\nODN"), True, DRAWN),
    ("8-bit with 16 colours, typing fixed with Backspace, an arrow and a wrong answer asked again",
     each("smal\\bll8\\n") + [[browser.ARROW_DOWN]] + each("xsdr"), True, DRAWN),
    ("24-bit, standard palette, diffusion, reduced bleeding", each("photo24\\nSDR"), True, DRAWN),
    ("24-bit, optimized palette, no dither", each("photo24\\nON"), True, DRAWN),
    ("32-bit (always the standard palette), diffusion, normal bleeding", each("photo32\\nODN"), True, DRAWN),
    ("4-bit in its own colours, Shift alone as the key to render", each("poster4\\n") + [[browser.SHIFT_ALONE]], True,
     DRAWN),
    ("refused file (16 bits per pixel)", each("refused\\n"), False,
     "The viewer cannot show this file: it shows BMPs of 4, 8, 24 and 32 bits per pixel."),
    ("missing file", each("nothere\\n"), True, "There is no picture named nothere.BMP here."),
    ("a key while a 24-bit picture is drawn", each("photo24\\nS") + together("Nx"), False, "The run has ended."),
]
FINAL_KEY = [ord(" ")]


class Failure(Exception):
    pass


def run_render(render, directory, groups, out_dir, env):
    codes = [k.stands_for if isinstance(k, browser.PageKey) else k for g in groups for k in g]
    script = "".join("\\n" if k == 13 else "\\e" if k == 27 else "\\b" if k == 8 else
                     "\\\\" if k == 92 else chr(k) for k in codes)
    png, dump = os.path.join(out_dir, "expected.png"), os.path.join(out_dir, "expected.json")
    # The keys are bytes, one a key (ISO-8859-1, as the viewer's font).
    result = subprocess.run([render, "--dir", directory, "--keys", script.encode("latin-1"), "--png", png, "--dump", dump],
                            env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    if result.returncode not in (0, 255):
        raise Failure(f"bmp16-render ended with {result.returncode}: {result.stderr.decode(errors='replace')}")
    return read_indexed_png(png), open(dump).read()


def compare(page, render, directory, what, groups, ends_at_wait, out_dir, env, typed_by_page="", at_last_wait=None):
    """`typed_by_page`: the keys the page typed itself before `groups` (a
    key script, for bmp16-render); `at_last_wait(state)` runs at the key
    wait that the final key answers."""
    if ends_at_wait:
        state = page.type_keys(groups, to_the_end=False) if groups else page.state()
        if at_last_wait:
            at_last_wait(page.wait(lambda s: s["waiting"] is not None, "the last key wait"))
        state = page.type_keys([FINAL_KEY])
    else:
        state = page.type_keys(groups)
    (pixels, palette), dump = run_render(render, directory, each(typed_by_page) + groups, out_dir, env)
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
        results = []

        def check(what, groups, ends_at_wait, first=False, typed_by_page="", at_last_wait=None):
            """One run compared with bmp16-render; its state and canvas, or None."""
            out_dir = tempfile.mkdtemp(prefix="run-", dir=work)
            try:
                if not first:
                    page.start_again()
                compared = compare(page, args.render, pictures, what, groups, ends_at_wait, out_dir, env,
                                   typed_by_page, at_last_wait)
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
            results.append(bool(ok))

        def host_file(name, data):
            """A file in the directory bmp16-render reads, named as the viewer
            sees the page's name: one byte a character (ISO-8859-1)."""
            with open(os.path.join(os.fsencode(pictures), name.encode("latin-1")), "wb") as f:
                f.write(data)

        def status():
            return driver.find_element("id", "status").text

        def drop_and_wait(files, what):
            """Drops files as the page's user would and waits for the run that
            opens the first: it has typed its name and Enter, and waits for
            the next key. The files also go into the directory bmp16-render uses."""
            for name, data, _ in files:
                host_file(name, data)
            runs = page.state()["runs"]
            page.drop(files)
            return page.wait(lambda s: s["runs"] > runs and s["waiting"] in ("read", "wait") or s["ended"], what)

        # Files dropped on the page join the viewer's directory, and a new run
        # opens the first at once, as `bmp16 FILE` does.
        s = drop_and_wait([("dropped.bmp", dropped_bitmap(), "image/bmp"), ("refused.bmp", refused_bitmap(), "image/bmp")],
                          "the run after the drop")
        verdict(s["typedName"] == "dropped.bmp" and s["waiting"] == "read",
                f"a dropped picture is opened at once (the page typed {s['typedName']!r} and Enter)")
        check("the dropped 8-bit file, standard palette, no dither", each("SN"), True, True,
              typed_by_page="dropped.bmp\\n")

        def status_is(words):
            def look(_state):
                verdict(words in status(), f"the status line says {words!r} (it says {status()!r})")
            return look

        for what, groups, ends_at_wait, words in RUNS:
            check(what, groups, ends_at_wait, at_last_wait=status_is(words) if ends_at_wait else None)
            if not ends_at_wait:
                status_is(words)(None)

        # A picture the viewer cannot read itself, made into a 24-bit BMP by the
        # page under a readable name, and opened at once.
        runs = page.state()["runs"]
        page.drop([("field photo.png", photo_png(), "image/png")])
        s = page.wait(lambda s: s["runs"] > runs and s["waiting"] is not None, "the run after the PNG")
        verdict(s["typedName"] == "field photo.bmp", f"the PNG became {s['typedName']!r}, opened at once")
        made = page.read_file("field photo.bmp")
        open(os.path.join(pictures, "field photo.bmp"), "wb").write(made)
        shape = (struct.unpack("<i", made[18:22])[0], struct.unpack("<i", made[22:26])[0], made[28])
        verdict(shape == (640, 400, 24), f"the PNG of 320 x 200 became a BMP of {shape[0]} x {shape[1]}, {shape[2]} bits")

        # Its picture saved with the page's buttons (real downloads) as soon as
        # it is drawn, while the viewer waits for its last key, as a 4-bit BMP
        # and in the best palette; then shown again.
        saved = {}

        def save_at_picture(state):
            buttons = [driver.find_element("id", b).is_enabled() for b in ("save-bmp", "save-best")]
            verdict(state["pictureDrawn"] and not state["ended"] and buttons == [True, True],
                    f"the save buttons work once the picture is drawn, before its last key (enabled: {buttons})")
            try:
                saved["bmp"] = page.save_picture(os.path.join(work, "downloads"), "field photo-16.bmp")
                saved["best"] = page.save_picture(os.path.join(work, "downloads"), "field photo-16-best.bmp", "save-best")
            except TimeoutError as e:
                verdict(False, f"saving the picture: {e}")

        drawn = check("a dropped PNG made into a 640 x 400 24-bit BMP, optimized palette, diffusion",
                      each("ODN"), True, True, typed_by_page="field photo.bmp\\n", at_last_wait=save_at_picture)

        if drawn and "best" in saved:
            try:
                state, canvas = drawn
                if args.convert:
                    out = os.path.join(work, "converted.bmp")
                    subprocess.run([args.convert, "-p", "optimized", "-d", "normal", "-F", "bmp", "-o", out,
                                    os.path.join(pictures, "field photo.bmp")], check=True, capture_output=True)
                    verdict(open(out, "rb").read() == saved["bmp"],
                            "the page's 4-bit BMP is byte for byte bmp16-convert's of the same picture and answers")
                    # The same picture in the best palette: the page's download
                    # is bmp16-convert's file, byte for byte (the palette's
                    # arithmetic gives the same colours in WebAssembly).
                    out = os.path.join(work, "converted-best.bmp")
                    subprocess.run([args.convert, "-p", "best", "-F", "bmp", "-o", out,
                                    os.path.join(pictures, "field photo.bmp")], check=True, capture_output=True)
                    verdict(open(out, "rb").read() == saved["best"],
                            "the page's best-palette BMP is byte for byte bmp16-convert -p best's")
                drop_and_wait([("field photo-16.bmp", saved["bmp"], "image/bmp")], "the run after the saved BMP")
                shown = check("the saved 4-bit BMP shown again", each(" "), True, True,
                              typed_by_page="field photo-16.bmp\\n")
                if shown:
                    registers = json.loads(state["dump"])["registers"]
                    row = WIDTH * 3
                    # Rows 1..399: the top row of a diffused picture is left to the swatch row.
                    same = (json.loads(shown[0]["dump"])["registers"] == registers and
                            shown[1][row:400 * row] == canvas[row:400 * row])
                    verdict(same, "the saved 4-bit BMP gives the picture's registers and pixels back")
            except (Failure, TimeoutError, AssertionError, subprocess.CalledProcessError) as e:
                verdict(False, f"saving the picture as a 4-bit BMP: {e}")

        # A dropped BMP with a sample's name goes beside it, numbered; the sample stays.
        runs = page.state()["runs"]
        page.drop([("photo24.bmp", dropped_bitmap(), "image/bmp")])
        s = page.wait(lambda s: s["runs"] > runs and s["waiting"] is not None, "the run after photo24.bmp dropped")
        if s["typedName"]:
            open(os.path.join(pictures, s["typedName"]), "wb").write(dropped_bitmap())
        sample = open(os.path.join(args.page, "pictures", "photo24.bmp"), "rb").read()
        verdict(s["typedName"] == "photo24-2.bmp" and page.read_file("photo24.bmp") == sample,
                f"a dropped photo24.bmp becomes {s['typedName']!r}; the sample photo24.bmp is kept")

        # A name with letters of ISO-8859-1 keeps them: listed, typed and
        # opened as the viewer's font shows them.
        s = drop_and_wait([("Été à Nîmes.bmp", dropped_bitmap(), "image/bmp")], "the run after Été à Nîmes.bmp")
        verdict(s["typedName"] == "Été à Nîmes.bmp" and s["waiting"] == "read",
                f"a dropped Été à Nîmes.bmp keeps its name ({s['typedName']!r}) and opens at once")
        check("a dropped BMP named with ISO-8859-1 letters, optimized palette, no dither", each("ON"), True, True,
              typed_by_page="Été à Nîmes.bmp\\n")

        # Clicking a listed name types it and Enter, after taking back what was typed.
        page.start_again()
        s = page.wait(lambda s: s["waiting"] == "line" and s["cursor"] is not None, "the name prompt's cursor")
        blinks = set()
        page.wait_for(lambda: blinks.add(driver.execute_script("return document.getElementById('cursor').hidden;"))
                      or len(blinks) == 2, "the cursor blinking")
        page.wait_for(lambda: not driver.execute_script("return document.getElementById('cursor').hidden;"),
                      "the cursor shown")
        cursor = page.driver.execute_script("""
            const c = document.getElementById('cursor').getBoundingClientRect();
            const s = document.getElementById('screen').getBoundingClientRect();
            return [(c.left - s.left) * 640 / s.width, (c.top - s.top) * 480 / s.height,
                    c.width * 640 / s.width, c.height * 480 / s.height];""")
        row, column = s["cursor"]
        prompt = page.find_text("? ")
        verdict(prompt is not None and [row, column] == [prompt[0], 3] and
                [round(v, 3) for v in cursor] == [(column - 1) * 8, (row - 1) * 16 + 14, 8, 2],
                f"the name prompt's cursor: cell {s['cursor']}, at screen pixels {cursor} (x, y, width, height)")
        page.type_keys(each("pho"), to_the_end=False)
        at = page.find_text("small8  .bmp")
        if at is None:
            verdict(False, "small8.bmp is in the listing")
        else:
            looks = page.state()["looks"]
            page.click_cell(at[0], at[1] + 2)
            s = page.wait(lambda s: s["looks"] > looks and s["waiting"] == "read", "the question after the click")
            verdict(s["typedName"] == "small8.bmp", f"a click on small8.bmp in the listing typed {s['typedName']!r}")
            check("a name clicked in the listing after 'pho' was typed", each("sdr"), True, True,
                  typed_by_page="pho\\b\\b\\bsmall8.bmp\\n")
        verdict("Palette: (S)tandard (O)ptimized ?" in driver.find_element("id", "console-text").get_attribute("textContent"),
                "the console's text is in the page's live region for screen readers")

        def sharp(page, what):
            """The sharpness verdict for the screen of `page` as it is now."""
            m = page.sharpness()
            whole = all(abs(v - round(v)) < 0.02 for v in (m["left"], m["top"], m["width"], m["height"]))
            verdict(whole and m["scale"] >= 1 and round(m["width"]) == 640 * m["scale"] and m["wrong"] == 0,
                    f"{what}: {m['scale']} device pixels a screen pixel, the canvas at ({m['left']:g}, {m['top']:g}), "
                    f"{m['width']:g} x {m['height']:g} device pixels, {m['wrong']} of them not their screen pixel's colour"
                    + (f" (in device rows {m['rows']}..., columns {m['columns']}...)" if m["wrong"] else ""))

        # A new device pixel ratio (zoom, another monitor) refits the screen to
        # a whole number of device pixels a screen pixel, each pixel sharp
        # (Chromium's emulated ratios, changed while the page is open).
        page.start_again()
        page.type_keys(each("poster4\\n "), to_the_end=False)
        for ratio, width, height in ((1.5, 1024, 768), (1.25, 1024, 768), (1.25, 1400, 1100), (2, 1024, 768)):
            # From the top of the page: Chromium's emulation scrolls by whole
            # CSS pixels, which at 1.25 are not whole device pixels.
            driver.execute_script("window.scrollTo(0, 0);")
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})
            try:
                page.wait_for(lambda: driver.execute_script(
                    "const w = document.getElementById('screen').getBoundingClientRect().width * devicePixelRatio / 640;"
                    "return devicePixelRatio === arguments[0] && w >= 1 && Math.abs(w - Math.round(w)) < 1e-4;", ratio),
                    f"the screen refitted at {ratio}")
                sharp(page, f"the device pixel ratio changed to {ratio} ({width} x {height} CSS pixels)")
            except TimeoutError as e:
                verdict(False, str(e))
        driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

        # The same at real device pixel ratios (Chromium started with its
        # device scale factor, as on a screen set to 125 % or 150 %): every
        # screen pixel a square of the same whole number of device pixels,
        # exactly the canvas's pixel.
        # (ratio, window size in device pixels)
        for ratio, width, height in ((1.25, 1024, 768), (1.25, 1400, 1100), (1.5, 1024, 768), (1.5, 1400, 1100),
                                     (1.75, 1024, 768)):
            with browser.headless_chromium(width, height, (f"--force-device-scale-factor={ratio}",)) as scaled:
                try:
                    scaled_page = browser.Page(scaled, f"{url}index.html")
                    scaled_page.load()
                    scaled_page.type_keys(each("poster4\\n "), to_the_end=False)
                    sharp(scaled_page, f"Chromium at device pixel ratio {ratio}, window {width} x {height}")
                except TimeoutError as e:
                    verdict(False, f"at device pixel ratio {ratio}: {e}")

        # The drop highlight: words on the screen while files are over the
        # page, steady while the pointer crosses the page's inner elements.
        seen = driver.execute_script("""
            const dt = new DataTransfer();
            dt.items.add(new File([new Uint8Array(4)], 'x.bmp'));
            const fire = (type, target) => target.dispatchEvent(new DragEvent(type, {dataTransfer: dt, bubbles: true}));
            const on = () => document.body.classList.contains('dropping') &&
                             getComputedStyle(document.getElementById('drop-hint')).display !== 'none';
            const body = document.body, canvas = document.getElementById('screen');
            const seen = [];
            fire('dragenter', body); seen.push(on());
            fire('dragenter', canvas); fire('dragleave', body); seen.push(on());
            fire('dragleave', canvas); seen.push(on());
            seen.push(document.getElementById('drop-hint').textContent);
            return seen;""")
        verdict(seen[:3] == [True, True, False] and "Drop the pictures" in seen[3],
                f"the drop highlight stays over inner elements, with words (on, on, off: {seen[:3]}; {seen[3]!r})")

        # Opened the wrong way: from the disk, and with JavaScript off.
        driver.get("file://" + os.path.abspath(os.path.join(args.page, "index.html")))
        words = driver.find_element("id", "status").text
        verdict("web server" in words and "python3 -m http.server" in words, f"opened from the disk, the page says: {words!r}")
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        driver.get(f"{url}index.html")
        words = driver.find_element("tag name", "main").text
        driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})
        verdict("allow JavaScript for this page" in words and "Loading" not in words,
                f"with JavaScript off, the page says: {words.splitlines()[0] if words else ''!r}")

        # On a slow line (4 Mbit/s, 40 ms each way), the cache and the service
        # worker out of the way: a key typed as soon as the page is parsed
        # shows at the prompt. The times are reported (bench/web_timing.py
        # measures them many times over).
        driver.execute_cdp_cmd("Network.enable", {})
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
        driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 40, "downloadThroughput": 4e6 / 8, "uploadThroughput": 4e6 / 8})
        early = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": browser.EARLY_KEY})
        # Served as a host that serves the build's precompressed files.
        with browser.static_server(args.page, precompressed=True) as packed:
            slow = browser.Page(driver, f"{packed}index.html?dir={pictures}")
            driver.get(slow.url)
            try:
                s = slow.wait(lambda s: s["firstKeyShownMs"] is not None, "the early key shown", limit=60)
                prompt = slow.find_text("? ")
                shown = prompt is not None and slow.state()["waiting"] == "line" and \
                    driver.execute_script("return window.bmp16page.screenText();")[prompt[0] - 1].startswith("? p ")
                # The rest of a sample's name and Enter at once: Enter waits
                # for the sample's bytes (it comes last of the samples), the
                # header lines are its own.
                driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": early["identifier"]})
                early = None
                slow.type_keys(together("hoto32\\n"), to_the_end=False)
                asked = slow.wait(lambda s: s["waiting"] == "read", "the question after photo32")
                text = "\n".join(driver.execute_script("return window.bmp16page.screenText();"))
                verdict("--- photo32.BMP ---" in text and "640 x 480 x 32" in text,
                        "on the slow line, photo32 typed at once opens as itself once its bytes are in "
                        f"(Enter waited for them {asked['heldEnters']} time(s))")
            except TimeoutError as e:
                verdict(False, f"on the slow line: {e}")
                s, shown = None, False
        if early:
            driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": early["identifier"]})
        driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
            "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": False})
        driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": False})
        verdict(shown, "a key typed while the page loads at 4 Mbit/s is shown at the prompt")
        if s:
            print(f"info  at 4 Mbit/s, 40 ms: first frame {s['firstFrameMs']:.0f} ms, the early key shown "
                  f"{s['firstKeyShownMs']:.0f} ms after navigation began")

        # Offline once visited: the service worker keeps the page's files.
        offline = os.path.join(work, "offline")
        os.mkdir(offline)
        for name in json.load(open(os.path.join(args.page, "pictures", "list.json"))):
            shutil.copy(os.path.join(args.page, "pictures", name), offline)
        page = browser.Page(driver, f"{url}index.html?dir={offline}")
        page.load()
        try:
            kept = page.wait_for_offline_copy(browser.page_files(args.page))
            # With its manifest and service worker, the browser can install it.
            manifest = driver.execute_cdp_cmd("Page.getAppManifest", {})
            installable = driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
            verdict(manifest.get("url", "").endswith("manifest.webmanifest") and not manifest.get("errors")
                    and not installable, f"the page can be installed (manifest errors {manifest.get('errors')}, "
                    f"installability errors {installable})")
            driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
                "offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
            driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
            page.load()
            controlled = driver.execute_script("return navigator.serviceWorker.controller !== null;")
            verdict(controlled and kept, f"reloaded offline, the page comes from its service worker ({kept} files kept)")
            pictures_then = pictures
            pictures = offline
            check("offline: 24-bit, optimized palette, diffusion, normal bleeding", each("photo24\\nODN"), True, True)
            pictures = pictures_then
        except TimeoutError as e:
            verdict(False, f"offline: {e}")
        finally:
            driver.execute_cdp_cmd("Network.emulateNetworkConditions", {
                "offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
            driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": False})

        if args.screenshot:
            # The whole page: at the first question, then with the picture
            # drawn (it stays on the screen, waiting for its key).
            page = browser.Page(driver, f"{url}index.html")
            page.load()
            dialogue = args.screenshot.replace(".png", "-dialogue.png")
            for path, keys in ((dialogue, "photo24\\n"), (args.screenshot, "ODN")):
                page.type_keys(each(keys), to_the_end=False)
                shot = driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True})
                with open(path, "wb") as f:
                    f.write(base64.b64decode(shot["data"]))
                print(f"wrote {path}")

    passed = sum(results)
    print(f"{passed} of {len(results)} checks passed")
    if passed == len(results):
        shutil.rmtree(work)
        return 0
    return 1


if __name__ == "__main__":
    sys.exit(main())
