#!/usr/bin/env python3
"""Turn an 8x16 PC screen font (.psf or .psf.gz) into screen/font8x16.cc.

The console draws character codes 0..255 as ISO-8859-1 (Latin-1): code c
shows the font's glyph for U+00c.  Only 0x20..0x7E and 0xA0..0xFF get a
drawing; the control codes 0x00..0x1F and 0x7F..0x9F, and any code the font
has no glyph for, come out blank (all rows zero).

Both PSF version 1 and version 2 files are read.  The font must carry a
Unicode table, because glyph positions in console fonts follow no fixed
character set.

This is a developer tool: run it by hand when the font changes and commit
its output.  The build never runs it.  Standard library only.

    python3 tools/psf_to_cpp.py /usr/share/consolefonts/Lat15-Terminus16.psf.gz \\
        screen/font8x16.cc
"""

import argparse
import gzip
import shlex
import struct
import sys
import unicodedata

WIDTH = 8
HEIGHT = 16

PSF1_MAGIC = b"\x36\x04"
PSF1_MODE512 = 0x01
PSF1_MODEHASTAB = 0x02
PSF1_MODESEQ = 0x04
PSF1_SEPARATOR = 0xFFFF
PSF1_STARTSEQ = 0xFFFE

PSF2_MAGIC = b"\x72\xb5\x4a\x86"
PSF2_HAS_UNICODE_TABLE = 0x01
PSF2_SEPARATOR = 0xFF
PSF2_STARTSEQ = 0xFE


class FontError(Exception):
    pass


class Font:
    def __init__(self, width, height, glyphs, unicode_table):
        self.width = width
        self.height = height
        self.glyphs = glyphs  # list of bytes objects, one per glyph
        # unicode_table[i] is the list of single code points glyph i draws
        # (multi-character sequences are dropped: the console has no use for
        # them), or None when the font has no table.
        self.unicode_table = unicode_table


def read_font_bytes(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    return data


def parse_psf1(data):
    if len(data) < 4:
        raise FontError("truncated PSF1 header")
    mode, charsize = data[2], data[3]
    count = 512 if mode & PSF1_MODE512 else 256
    start = 4
    end = start + count * charsize
    if len(data) < end:
        raise FontError("PSF1 file is shorter than its glyph data")
    glyphs = [data[start + i * charsize:start + (i + 1) * charsize]
              for i in range(count)]

    table = None
    if mode & (PSF1_MODEHASTAB | PSF1_MODESEQ):
        table = []
        pos = end
        for _ in range(count):
            singles = []
            in_sequence = False
            while True:
                if pos + 2 > len(data):
                    raise FontError("PSF1 Unicode table is truncated")
                (value,) = struct.unpack_from("<H", data, pos)
                pos += 2
                if value == PSF1_SEPARATOR:
                    break
                if value == PSF1_STARTSEQ:
                    in_sequence = True
                elif not in_sequence:
                    singles.append(value)
            table.append(singles)
    # PSF1 glyphs are always 8 pixels wide, one byte per row.
    return Font(8, charsize, glyphs, table)


def parse_psf2(data):
    if len(data) < 32:
        raise FontError("truncated PSF2 header")
    (_version, headersize, flags, count, charsize, height,
     width) = struct.unpack_from("<7I", data, 4)
    if charsize != height * ((width + 7) // 8):
        raise FontError(f"PSF2 glyph size {charsize} does not fit "
                        f"{width}x{height}")
    start = headersize
    end = start + count * charsize
    if len(data) < end:
        raise FontError("PSF2 file is shorter than its glyph data")
    glyphs = [data[start + i * charsize:start + (i + 1) * charsize]
              for i in range(count)]

    table = None
    if flags & PSF2_HAS_UNICODE_TABLE:
        table = []
        pos = end
        for _ in range(count):
            stop = data.find(bytes([PSF2_SEPARATOR]), pos)
            if stop < 0:
                raise FontError("PSF2 Unicode table is truncated")
            entry = data[pos:stop]
            pos = stop + 1
            # Single code points come first; each 0xFE starts a sequence.
            singles = entry.split(bytes([PSF2_STARTSEQ]))[0]
            try:
                table.append([ord(ch) for ch in singles.decode("utf-8")])
            except UnicodeDecodeError as e:
                raise FontError(f"bad UTF-8 in PSF2 Unicode table: {e}")
    return Font(width, height, glyphs, table)


def parse_psf(data):
    if data[:4] == PSF2_MAGIC:
        return parse_psf2(data)
    if data[:2] == PSF1_MAGIC:
        return parse_psf1(data)
    raise FontError("not a PSF1 or PSF2 font")


def is_drawn(code):
    """Whether character code `code` gets a glyph (printable Latin-1)."""
    return 0x20 <= code <= 0x7E or 0xA0 <= code <= 0xFF


def latin1_glyphs(font):
    """Returns (rows, missing): rows[c] is a 16-byte list for code c."""
    if font.width != WIDTH or font.height != HEIGHT:
        raise FontError(f"font is {font.width}x{font.height}, "
                        f"need {WIDTH}x{HEIGHT}")
    if font.unicode_table is None:
        raise FontError("font has no Unicode table")

    by_code_point = {}
    for index, code_points in enumerate(font.unicode_table):
        for cp in code_points:
            by_code_point.setdefault(cp, index)  # first glyph wins

    rows = []
    missing = []
    for code in range(256):
        if not is_drawn(code):
            rows.append([0] * HEIGHT)
        elif code in by_code_point:
            rows.append(list(font.glyphs[by_code_point[code]]))
        else:
            rows.append([0] * HEIGHT)
            missing.append(code)
    return rows, missing


def describe(code):
    """An ASCII-only comment naming character code `code`."""
    if not is_drawn(code):
        return f"0x{code:02X} control"
    if code < 0x7F:
        return f"0x{code:02X} '{chr(code)}'"
    return f"0x{code:02X} {unicodedata.name(chr(code), 'U+%04X' % code)}"


def render_cpp(rows, missing, font_name, package, font_path, license_note,
               command):
    out = []
    out.append("// The console's 8x16 font, generated by tools/psf_to_cpp.py:"
               " do not edit by hand.")
    out.append("//")
    out.append(f"// Font:    {font_name}")
    out.append(f"// From:    {package},")
    out.append(f"//          file {font_path}")
    out.append(f"// Licence: {license_note}")
    out.append("//")
    out.append("// Regenerate with (from the top of the source tree):")
    out.append(f"//   {command}")
    out.append("//")
    out.append("// Character codes are ISO-8859-1: code c shows the glyph for"
               " U+00c.  Control")
    out.append("// codes (0x00-0x1F, 0x7F-0x9F) are blank.  Each glyph is 16"
               " rows, top row first;")
    out.append("// bit 7 of a row is its leftmost pixel.")
    if missing:
        listed = ", ".join(f"0x{c:02X}" for c in missing)
        out.append(f"// The font has no glyph for {listed}; those are blank.")
    out.append("")
    out.append('#include "screen/font8x16.h"')
    out.append("")
    out.append("namespace bmp16 {")
    out.append("namespace {")
    out.append("")
    out.append("constexpr std::array<Glyph, 256> kGlyphs{{")
    for code, glyph in enumerate(rows):
        hexes = ", ".join(f"0x{b:02X}" for b in glyph)
        out.append(f"    Glyph{{{{{hexes}}}}},  // {describe(code)}")
    out.append("}};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const Glyph& glyph(unsigned char code) { return kGlyphs[code]; }")
    out.append("")
    out.append("}  // namespace bmp16")
    return "\n".join(out) + "\n"


def main(argv):
    parser = argparse.ArgumentParser(
        description="Write the console font source file from a PSF font.")
    parser.add_argument("font", help=".psf or .psf.gz file (8x16)")
    parser.add_argument("output", help="C++ file to write")
    parser.add_argument("--font-name", default="Terminus Font, 8x16 normal "
                        "(Lat15-Terminus16)")
    parser.add_argument("--package", default="Debian package "
                        "console-setup-linux (source package console-setup)")
    parser.add_argument("--license", default="SIL Open Font License 1.1, "
                        "see screen/FONT-LICENSE.txt")
    args = parser.parse_args(argv[1:])

    command = " ".join(["python3", "tools/psf_to_cpp.py"] +
                       [shlex.quote(a) for a in argv[1:]])
    try:
        font = parse_psf(read_font_bytes(args.font))
        rows, missing = latin1_glyphs(font)
    except (OSError, FontError) as e:
        print(f"psf_to_cpp: {args.font}: {e}", file=sys.stderr)
        return 1
    for code in missing:
        print(f"psf_to_cpp: warning: no glyph for {describe(code)}",
              file=sys.stderr)

    text = render_cpp(rows, missing, args.font_name, args.package, args.font,
                      args.license, command)
    with open(args.output, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
