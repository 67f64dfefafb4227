#!/usr/bin/env python3
"""Imports the public-domain misc-fixed 4x6 font (X.Org font-misc-misc, as Debian's xfonts-base
ships it in PCF form as 4x6.pcf.gz) into the editable glyph source of SKIMMER.F14.

This runs once, by hand; the build never runs it. Its output, data/skimmer/skimmer_font.txt, is
the source that the build turns into SKIMMER.F14 (make_font of tools/tapestry), and may be
edited by hand from then on.

Usage: import_misc_fixed_4x6.py 4x6.pcf.gz > data/skimmer/skimmer_font.txt

SKIMMER draws four pixels of each glyph row, bits 7 to 4, and 14 rows a cell. Each 4 x 6 glyph
goes into bits 7 to 4 with every row doubled (rows 1 to 12 of the cell): the mode-Y pixel is
almost twice as wide as it is high, so 4 x 12 reads as ordinary text. Rows 0 and 13 stay blank
between the lines, except for the shades, box drawing signs and blocks (B0h to DFh), whose top
and bottom rows are carried into them so that lines and blocks join from one text line to the
next. The font has no glyph for a few of code page 437's signs at 01h to 1Fh and 7Fh; those
(among them the tab's circle, 09h, and the line feed's inverse circle, 0Ah) are drawn below.
"""
import gzip
import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
found = importlib.util.spec_from_file_location(
    "import_misc_fixed", os.path.join(HERE, "..", "tapestry", "import_misc_fixed.py"))
misc_fixed = importlib.util.module_from_spec(found)
found.loader.exec_module(misc_fixed)

# Our own drawings of the signs the font lacks, 4 x 6, '#' set.
DRAWN = {
    0x01: ["#.#.", "....", "#.#.", ".#..", "....", "...."],  # white smiling face
    0x09: ["....", ".##.", "#..#", "#..#", ".##.", "...."],  # white circle (tab)
    0x0B: ["..##", "..##", ".#..", "#.#.", ".#..", "...."],  # male sign
    0x0C: [".#..", "#.#.", ".#..", "###.", ".#..", "...."],  # female sign
    0x0F: ["#.#.", ".#..", "###.", ".#..", "#.#.", "...."],  # sun
    0x10: ["#...", "##..", "###.", "##..", "#...", "...."],  # pointer right
    0x11: ["..#.", ".##.", "###.", ".##.", "..#.", "...."],  # pointer left
    0x13: ["#.#.", "#.#.", "#.#.", "....", "#.#.", "...."],  # double exclamation mark
    0x16: ["....", "....", "....", "###.", "###.", "...."],  # black rectangle
    0x17: [".#..", "###.", ".#..", "###.", ".#..", "###."],  # up down arrow with base
    0x1E: ["....", "....", ".#..", "###.", "....", "...."],  # pointer up
    0x1F: ["....", "....", "###.", ".#..", "....", "...."],  # pointer down
    0x7F: ["....", ".#..", "#.#.", "#.#.", "###.", "...."],  # house
}
# Signs drawn as the inverse of another inside the 4 x 6 cell (rows 0 to `rows` - 1).
INVERSE = {
    0x02: (0x01, 5),  # black smiling face
    0x08: (0x07, 6),  # inverse bullet
    0x0A: (0x09, 6),  # inverse white circle (line feed)
}
JOINING = range(0xB0, 0xE0)


def drawn_rows(pattern):
    return [sum(0x80 >> i for i, c in enumerate(row) if c == "#") for row in pattern]


def cell_rows(code, rows6):
    rows = [0] * 14
    for i, row in enumerate(rows6):
        rows[1 + 2 * i] = rows[2 + 2 * i] = row
    if code in JOINING:
        rows[0], rows[13] = rows6[0], rows6[5]
    return rows


def main():
    with gzip.open(sys.argv[1], "rb") as f:
        data = f.read()
    height, glyph_rows = misc_fixed.read_font(data)
    assert height == 6, "the font must be 6 pixels high"
    six = {}
    missing = []
    for code in range(256):
        if code in DRAWN:
            six[code] = drawn_rows(DRAWN[code])
            continue
        rows = glyph_rows(misc_fixed.cp437_to_unicode(code)) if code else [0] * 6
        if rows is None and code not in INVERSE:
            missing.append(code)
        # read_font places the columns in bits 6 down; SKIMMER's glyphs stand in bits 7 to 4.
        six[code] = [(row << 1) & 0xF0 for row in rows] if rows else [0] * 6
    for code, (of, rows) in INVERSE.items():
        six[code] = [(~r & 0xF0) if i < rows else 0 for i, r in enumerate(six[of])]
    if missing:
        sys.exit("no glyph for: %s" % " ".join("%02x" % c for c in missing))
    out = sys.stdout
    out.write("# SKIMMER.F14: 256 glyphs of 8 x 14 pixels in code page 437 order, of which SKIMMER\n")
    out.write("# draws the left four columns (bits 7 to 4). Imported from the public-domain\n")
    out.write("# misc-fixed 4x6 font (see FONT-LICENCE.txt), rows doubled, by\n")
    out.write("# tools/skimmer/import_misc_fixed_4x6.py; edit freely. Each glyph is a line\n")
    out.write("# \"glyph XX\" (its code in hex) and 14 rows of 8 pixels, '#' set and '.' clear, the\n")
    out.write("# leftmost pixel first (bit 7).\n")
    for code in range(256):
        out.write("\nglyph %02x\n" % code)
        for row in cell_rows(code, six[code]):
            out.write("".join("#" if row & (0x80 >> b) else "." for b in range(8)) + "\n")


if __name__ == "__main__":
    main()
