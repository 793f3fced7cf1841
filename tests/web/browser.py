"""The page in headless Chromium, for the browser test and the page's timing.

A local static server (plain files, no special headers, as any static host)
on 127.0.0.1, a headless Chromium driven through chromedriver, and the
viewer's state as the page gives it (window.bmp16page.state)."""

import base64
import contextlib
import functools
import http.server
import os
import sys
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

class PageKey:
    """A key that types no character (a lone Shift, an arrow): the viewer gets
    0 for it. `stands_for` is a character that has the same effect where it is
    pressed, for bmp16-render's script, which cannot type 0."""

    def __init__(self, key, stands_for):
        self.key = key
        self.stands_for = ord(stands_for)


SHIFT_ALONE = PageKey(Keys.SHIFT, " ")     # at a wait for any key
ARROW_DOWN = PageKey(Keys.ARROW_DOWN, "q")  # at a question: neither answer, asked again


# Key script characters (as parse_key_script gives them) to WebDriver keys.
SPECIAL_KEYS = {13: Keys.ENTER, 27: Keys.ESCAPE, 8: Keys.BACK_SPACE}
# The same keys as KeyboardEvent.key, for keys dispatched from the page's script.
EVENT_KEYS = {13: "Enter", 27: "Escape", 8: "Backspace"}


def parse_key_script(script):
    """The key characters of a bmp16-render --keys script (\\n Enter, \\e Esc, \\b Backspace, \\\\)."""
    keys, i = [], 0
    while i < len(script):
        c = script[i]
        if c == "\\":
            i += 1
            c = {"n": "\r", "e": "\x1b", "b": "\b", "\\": "\\"}[script[i]]
        elif c == "\n":
            c = "\r"
        keys.append(ord(c))
        i += 1
    return keys


# A key pressed as soon as the page is parsed, before the viewer has loaded
# (for Page.addScriptToEvaluateOnNewDocument): 'p' at the name prompt.
EARLY_KEY = """
document.addEventListener('DOMContentLoaded', () => {
  const canvas = document.getElementById('screen');
  for (const type of ['keydown', 'keyup']) {
    canvas.dispatchEvent(new KeyboardEvent(type, {key: 'p', bubbles: true, cancelable: true}));
  }
});"""


def page_files(folder):
    """How many files the page's service worker keeps: every file of the
    built page but the worker and the precompressed copies, and the folder's
    own address."""
    count = 1
    for _, _, names in os.walk(folder):
        count += sum(1 for n in names if not n.endswith((".gz", ".br")) and n != "sw.js")
    return count


class _QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class _PrecompressedHandler(_QuietHandler):
    """Serves NAME.br or NAME.gz for NAME where the browser takes that
    encoding, as a host set up for the page's precompressed files does."""

    def do_GET(self):
        path = self.translate_path(self.path)
        accepted = self.headers.get("Accept-Encoding", "")
        for encoding, suffix in (("br", ".br"), ("gzip", ".gz")):
            if encoding in accepted and os.path.isfile(path) and os.path.isfile(path + suffix):
                with open(path + suffix, "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Type", self.guess_type(path))
                self.send_header("Content-Encoding", encoding)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
        super().do_GET()


class _Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A browser that leaves a page drops the downloads still running.
        if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
            super().handle_error(request, client_address)


@contextlib.contextmanager
def static_server(directory, precompressed=False):
    """Serves `directory` on 127.0.0.1 at a free port; yields the base URL.
    With `precompressed`, the .br and .gz files beside the files are served
    in their place to browsers that take them."""
    handler = functools.partial(_PrecompressedHandler if precompressed else _QuietHandler, directory=directory)
    server = _Server(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/"
    finally:
        server.shutdown()
        server.server_close()
        thread.join()


@contextlib.contextmanager
def headless_chromium(width=1024, height=768, flags=()):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless=new", "--disable-dev-shm-usage", f"--window-size={width},{height}",
                 "--disable-gpu", "--hide-scrollbars", *flags):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to start as root without it
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    try:
        yield driver
    finally:
        driver.quit()


class Page:
    """The page in one browser tab."""

    def __init__(self, driver, url):
        self.driver = driver
        self.url = url

    def load(self):
        self.driver.get(self.url)
        self.canvas = self.driver.find_element("id", "screen")
        return self.wait(lambda s: s["runs"] >= 1 and s["waiting"] is not None, "the first prompt")

    def state(self):
        return self.driver.execute_script("return window.bmp16page ? window.bmp16page.state : null;")

    def wait(self, ready, what, limit=60):
        """Polls the page's state until ready(state) holds; returns that state."""
        start = time.monotonic()
        while True:
            s = self.state()
            if s is not None and ready(s):
                return s
            if time.monotonic() - start > limit:
                raise TimeoutError(f"the page never reached {what}; its state: {s}")
            time.sleep(0.005)

    def wait_for(self, ready, what, limit=30):
        """Polls ready() until it holds."""
        start = time.monotonic()
        while not ready():
            if time.monotonic() - start > limit:
                raise TimeoutError(f"the page never reached {what}")
            time.sleep(0.01)

    def send(self, code):
        """One key press, as the browser's keyboard gives it (trusted events).
        `code` is a key character, or a key without one: a PageKey."""
        if isinstance(code, PageKey):
            chain = ActionChains(self.driver)
            chain.key_down(code.key, self.canvas).key_up(code.key).perform()
            return
        key = SPECIAL_KEYS.get(code, chr(code))
        self.canvas.send_keys(key)

    def send_together(self, codes):
        """Several key presses in one task of the page: the viewer cannot take
        any of them before all are queued (keys typed while it is busy)."""
        keys = [EVENT_KEYS.get(c, chr(c)) for c in codes]
        self.driver.execute_script("""
            const canvas = document.getElementById('screen');
            for (const key of arguments[0]) {
              canvas.dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true}));
              canvas.dispatchEvent(new KeyboardEvent('keyup', {key, bubbles: true, cancelable: true}));
            }""", keys)

    def type_keys(self, groups, to_the_end=True):
        """Sends each group of keys when the viewer next looks at the keyboard
        and waits; returns the state once the run has ended (or, when not
        `to_the_end`, once the last key was taken)."""
        for group in groups:
            s = self.wait(lambda s: s["ended"] or s["waiting"] is not None, "a key wait")
            if s["ended"]:
                raise AssertionError(f"the run ended before the keys {group!r} were typed")
            looks = s["looks"]
            if len(group) == 1:
                self.send(group[0])
            else:
                self.send_together(group)
            # The key was taken once the viewer looks again or the run is over.
            s = self.wait(lambda s: s["ended"] or s["looks"] > looks, "the next look after a key")
        return self.wait(lambda s: s["ended"], "the end of the run") if to_the_end else s

    def start_again(self):
        runs = self.state()["runs"]
        self.driver.execute_script("window.bmp16page.startAgain();")
        return self.wait(lambda s: s["runs"] > runs and s["waiting"] is not None, "the new run's first prompt")

    def canvas_rgb(self, canvas_id="screen"):
        """A canvas's pixels (the screen's 640 x 480 unless told) as bytes R, G, B per pixel."""
        data = self.driver.execute_script("""
            const c = document.getElementById(arguments[0]);
            const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            const rgb = new Uint8Array(rgba.length / 4 * 3);
            for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
              rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
            }
            let s = '';
            for (let i = 0; i < rgb.length; i += 32768) s += String.fromCharCode(...rgb.subarray(i, i + 32768));
            return btoa(s);""", canvas_id)
        return base64.b64decode(data)

    def drop(self, files):
        """Drops files on the page as a user drags them there: [(name, bytes, type)]."""
        payload = [(name, base64.b64encode(data).decode(), mime) for name, data, mime in files]
        self.driver.execute_script("""
            const dt = new DataTransfer();
            for (const [name, b64, type] of arguments[0]) {
              const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
              dt.items.add(new File([bytes], name, {type}));
            }
            document.getElementById('frame').dispatchEvent(
                new DragEvent('drop', {dataTransfer: dt, bubbles: true, cancelable: true}));""", payload)

    def save_picture(self, folder, name, button="save-bmp", limit=60):
        """Clicks a button that saves the picture ("Save the picture" unless
        told) and returns the downloaded file's bytes."""
        os.makedirs(folder, exist_ok=True)
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})
        self.driver.find_element("id", button).click()
        path, start = os.path.join(folder, name), time.monotonic()
        while not os.path.exists(path) or os.path.exists(path + ".crdownload"):
            if time.monotonic() - start > limit:
                raise TimeoutError(f"no download {name} in {folder}: {os.listdir(folder)}")
            time.sleep(0.02)
        with open(path, "rb") as f:
            return f.read()

    def wait_for_offline_copy(self, files, limit=60):
        """Waits until the service worker controls the page and has kept
        `files` files; returns how many it keeps."""
        start = time.monotonic()
        while True:
            kept = self.driver.execute_async_script("""
                const done = arguments[0];
                if (!navigator.serviceWorker || !navigator.serviceWorker.controller) { done(0); return; }
                caches.keys().then((names) => Promise.all(names.filter((n) => n.startsWith('bmp16-'))
                  .map((n) => caches.open(n).then((c) => c.keys()))))
                  .then((lists) => done(Math.max(0, ...lists.map((l) => l.length))), () => done(0));""")
            if kept >= files:
                return kept
            if time.monotonic() - start > limit:
                raise TimeoutError(f"the service worker kept {kept} of the page's {files} files")
            time.sleep(0.1)

    def click_cell(self, row, column):
        """A mouse click in the middle of the screen's text cell (row and column from 1)."""
        box = self.driver.execute_script("const r = arguments[0].getBoundingClientRect(); return [r.width, r.height];",
                                         self.canvas)
        x = ((column - 1) * 8 + 4) * box[0] / 640 - box[0] / 2
        y = ((row - 1) * 16 + 8) * box[1] / 480 - box[1] / 2
        ActionChains(self.driver).move_to_element_with_offset(self.canvas, round(x), round(y)).click().perform()

    def find_text(self, text):
        """(row, column) of `text` on the screen as the page last saw it, or None."""
        rows = self.driver.execute_script("return window.bmp16page.screenText();")
        for row, line in enumerate(rows, 1):
            if text in line:
                return row, line.index(text) + 1
        return None

    def sharpness(self):
        """How the screen lands on the device's pixels, from a screenshot of
        the page: {scale (device pixels per screen pixel, from the canvas's
        size), left, top, width, height (device pixels), wrong (device pixels
        of the canvas's area that differ from the screen pixel they should
        show)}."""
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})["data"]
        return self.driver.execute_async_script("""
            const [shot, done] = arguments;
            const image = new Image();
            image.onload = () => {
              const ratio = window.devicePixelRatio;
              const screen = document.getElementById('screen');
              const box = screen.getBoundingClientRect();
              const left = box.left * ratio, top = box.top * ratio;
              const width = box.width * ratio, height = box.height * ratio;
              const scale = Math.round(width / 640);
              const copy = document.createElement('canvas');
              copy.width = image.width;
              copy.height = image.height;
              const c = copy.getContext('2d');
              c.drawImage(image, 0, 0);
              const x0 = Math.round(left), y0 = Math.round(top);
              const seen = c.getImageData(x0, y0, 640 * scale, 480 * scale).data;
              const want = screen.getContext('2d').getImageData(0, 0, 640, 480).data;
              let wrong = 0;
              const rows = new Set(), columns = new Set();
              for (let y = 0; y < 480 * scale; ++y) {
                for (let x = 0; x < 640 * scale; ++x) {
                  const i = 4 * (y * 640 * scale + x), j = 4 * (Math.floor(y / scale) * 640 + Math.floor(x / scale));
                  if (seen[i] !== want[j] || seen[i + 1] !== want[j + 1] || seen[i + 2] !== want[j + 2]) {
                    ++wrong;
                    rows.add(y);
                    columns.add(x);
                  }
                }
              }
              // The first few device rows and columns with a wrong pixel, to tell where.
              done({scale, left, top, width, height, wrong,
                    rows: Array.from(rows).slice(0, 4), columns: Array.from(columns).slice(0, 4)});
            };
            image.src = 'data:image/png;base64,' + shot;""", shot)

    def read_file(self, name):
        """A file of the viewer's directory in the page."""
        data = self.driver.execute_script("""
            const bytes = window.bmp16page.readFile(arguments[0]);
            let s = '';
            for (let i = 0; i < bytes.length; i += 32768) s += String.fromCharCode(...bytes.subarray(i, i + 32768));
            return btoa(s);""", name)
        return base64.b64decode(data)
