#!/usr/bin/env python3
"""Imports the public-domain misc-fixed 7x14 font (X.Org font-misc-misc, as Debian's xfonts-base
ships it in PCF form) into the editable glyph source of TAPESTRY.F14.

This runs once, by hand; the build never runs it. Its output, data/tapestry/tapestry_font.txt, is
the source that the build turns into TAPESTRY.F14 (tools/tapestry/make_font.cpp), and may be
edited by hand from then on.

Usage: import_misc_fixed.py 7x14.pcf.gz > data/tapestry/tapestry_font.txt

Each 7-pixel glyph goes into pixels 1 to 7 of the 8-pixel cell (bits 6 to 0 of each row):
TAPESTRY draws only those seven bits, and the blank eighth column spaces the characters.
"""
import gzip
import struct
import sys

PCF_METRICS = 4
PCF_BITMAPS = 8
PCF_BDF_ENCODINGS = 32
PCF_BDF_ACCELERATORS = 256
PCF_COMPRESSED_METRICS = 0x100

# Code page 437's graphic characters at 00h-1Fh and 7Fh; 20h-7Eh are ASCII; 80h-FFh follow.
CP437_LOW = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB,
             0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C,
             0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194,
             0x25B2, 0x25BC]


def cp437_to_unicode(code):
    if code < 0x20:
        return CP437_LOW[code]
    if code == 0x7F:
        return 0x2302
    return ord(bytes([code]).decode("cp437"))


class Reader:
    def __init__(self, data, offset, fmt):
        self.data = data
        self.pos = offset
        self.order = ">" if fmt & 4 else "<"

    def take(self, code):
        size = struct.calcsize(code)
        value = struct.unpack_from(self.order + code, self.data, self.pos)
        self.pos += size
        return value if len(value) > 1 else value[0]


def read_font(data):
    assert data[:4] == b"\x01fcp", "not a PCF file"
    count = struct.unpack_from("<i", data, 4)[0]
    tables = {}
    for i in range(count):
        kind, fmt, size, offset = struct.unpack_from("<iiii", data, 8 + 16 * i)
        tables[kind] = (fmt, offset)

    fmt, offset = tables[PCF_BDF_ACCELERATORS]
    r = Reader(data, offset + 4, fmt)
    r.take("8B")
    font_ascent, font_descent = r.take("ii")

    fmt, offset = tables[PCF_METRICS]
    r = Reader(data, offset + 4, fmt)
    metrics = []
    if fmt & PCF_COMPRESSED_METRICS:
        for _ in range(r.take("h")):
            left, right, width, ascent, descent = (v - 0x80 for v in r.take("5B"))
            metrics.append((left, right, ascent, descent))
    else:
        for _ in range(r.take("i")):
            left, right, width, ascent, descent, _attrs = r.take("hhhhhH")
            metrics.append((left, right, ascent, descent))

    fmt, offset = tables[PCF_BITMAPS]
    r = Reader(data, offset + 4, fmt)
    glyphs = r.take("i")
    offsets = [r.take("i") for _ in range(glyphs)]
    r.take("4i")
    bitmap_base = r.pos
    pad = 1 << (fmt & 3)
    msb_bits = bool(fmt & 8)

    fmt, offset = tables[PCF_BDF_ENCODINGS]
    r = Reader(data, offset + 4, fmt)
    min2, max2, min1, max1, _default = r.take("5h")
    span = max2 - min2 + 1
    indices = [r.take("H") for _ in range(span * (max1 - min1 + 1))]

    def glyph_rows(code_point):
        b1, b2 = code_point >> 8, code_point & 0xFF
        if not (min1 <= b1 <= max1 and min2 <= b2 <= max2):
            return None
        index = indices[(b1 - min1) * span + (b2 - min2)]
        if index == 0xFFFF:
            return None
        left, right, ascent, descent = metrics[index]
        width = right - left
        stride = (width + 7) // 8
        stride = (stride + pad - 1) // pad * pad
        cell = [0] * (font_ascent + font_descent)
        for j in range(ascent + descent):
            row = font_ascent - ascent + j
            for i in range(width):
                byte = data[bitmap_base + offsets[index] + j * stride + i // 8]
                bit = (byte >> (7 - i % 8)) & 1 if msb_bits else (byte >> (i % 8)) & 1
                column = left + i
                if bit and 0 <= row < len(cell) and 0 <= column < 7:
                    cell[row] |= 0x40 >> column
        return cell

    return font_ascent + font_descent, glyph_rows


def main():
    with gzip.open(sys.argv[1], "rb") as f:
        data = f.read()
    height, glyph_rows = read_font(data)
    assert height == 14, "the font must be 14 pixels high"
    out = sys.stdout
    out.write("# TAPESTRY.F14: 256 glyphs of 8 x 14 pixels in code page 437 order.\n")
    out.write("# Imported from the public-domain misc-fixed 7x14 font (see FONT-LICENCE.txt) by\n")
    out.write("# tools/tapestry/import_misc_fixed.py; edit freely. Each glyph is a line \"glyph XX\"\n")
    out.write("# (its code in hex) and 14 rows of 8 pixels, '#' set and '.' clear, the leftmost\n")
    out.write("# pixel first (bit 7). TAPESTRY does not draw the leftmost column.\n")
    missing = []
    for code in range(256):
        rows = glyph_rows(cp437_to_unicode(code)) if code else [0] * 14
        if rows is None:
            missing.append(code)
            rows = [0] * 14
        out.write("\nglyph %02x\n" % code)
        for row in rows:
            out.write("".join("#" if row & (0x80 >> b) else "." for b in range(8)) + "\n")
    if missing:
        sys.stderr.write("no glyph for: %s\n" % " ".join("%02x" % c for c in missing))


if __name__ == "__main__":
    main()
