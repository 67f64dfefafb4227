#!/usr/bin/python3
"""Draws the glyph shapes of Colossus's big font from the DejaVu fonts (Debian's fonts-dejavu-core)
into the editable glyph source data/colossus/colossus_font.txt.

This runs once, by hand (it needs python3-pil); the build never runs it. Its output is the source
that tools/colossus/make_font_sheet.cpp turns into COLIMG.RAW and the glyph table, and it may be
edited by hand from then on (the import overwrites such edits).

Usage: import_glyphs.py FONT_DIR > data/colossus/colossus_font.txt
FONT_DIR is where fonts-dejavu-core installed DejaVuSans-Bold.ttf and DejaVuSerif-Bold.ttf.

Each glyph is rendered eight times too large, in grey, and box-filtered down to its cell: a cell
pixel at least half covered is body (#), one at least a quarter covered a soft edge (+), the
rest empty (.). Codes 1 to 135 are the text face (DejaVu Sans Bold, 14 columns of body in a
16-column cell); codes 136 to 179 the title face (DejaVu Serif Bold for capitals and digits,
DejaVu Sans Bold for the symbols, 16 columns of body in an 18-column cell). The last two columns
of a cell stay free for the shadow and the gap between letters.
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFont

FONTS = sys.argv[1] if len(sys.argv) == 2 else sys.exit(__doc__)
SANS_BOLD = os.path.join(FONTS, "DejaVuSans-Bold.ttf")
SERIF_BOLD = os.path.join(FONTS, "DejaVuSerif-Bold.ttf")
SUPERSAMPLE = 8
ROWS = 16
BASELINE = 13

# The text face, codes 1 to 135, in code order.
TEXT_FACE = (
    [" "]
    + [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    + [chr(c) for c in range(ord("a"), ord("z") + 1)]
    + [chr(c) for c in range(ord("0"), ord("9") + 1)]
    + list(".,!?'\":;-()/&+=*#@%<>[]_")
    + list("ÀÁÂÄÅÆÇÈÉÊËÍÎÏÑÓÔÖØÚÛÜ")
    + list("àáâäåæçèéêëíîïñóôöøúûüß")
    + list("¡¿©")
)
# The title face, codes 136 to 179.
TITLE_FACE = (
    [chr(c) for c in range(ord("A"), ord("Z") + 1)]
    + [chr(c) for c in range(ord("0"), ord("9") + 1)]
    + list("♥★♪♫→←☺◆")
)
assert len(TEXT_FACE) == 135 and len(TITLE_FACE) == 44


def render(font_path, size, ch, columns, body_columns, x_scale=1.0):
    """The crispest of eight placements an eighth of a pixel apart: the one with the fewest
    soft-edge pixels (a hinting of the poor)."""
    best = None
    for shift in range(-4, 4):
        rows = render_at(font_path, size, ch, columns, body_columns, x_scale, shift)
        soft = sum(row.count("+") for row in rows)
        if best is None or soft < best[0]:
            best = (soft, rows)
    return best[1]


def render_at(font_path, size, ch, columns, body_columns, x_scale, shift):
    font = ImageFont.truetype(font_path, round(size * SUPERSAMPLE))
    width = columns * SUPERSAMPLE * 4
    image = Image.new("L", (width, ROWS * SUPERSAMPLE), 0)
    draw = ImageDraw.Draw(image)
    left, _, right, _ = draw.textbbox((0, 0), ch, font=font, anchor="ls")
    centre = width // 2
    draw.text((centre - (left + right) / 2 + shift, BASELINE * SUPERSAMPLE), ch, font=font, fill=255,
              anchor="ls")
    step = SUPERSAMPLE / x_scale
    rows = []
    for y in range(ROWS):
        row = ""
        for x in range(columns):
            if x >= body_columns:
                row += "."
                continue
            x0 = centre + (x - body_columns / 2) * step
            total = count = 0
            for yy in range(y * SUPERSAMPLE, (y + 1) * SUPERSAMPLE):
                for xx in range(int(x0), int(x0 + step)):
                    total += image.getpixel((xx, yy))
                    count += 1
            cover = total / (count * 255)
            row += "#" if cover >= 0.5 else "+" if cover >= 0.25 else "."
        rows.append(row)
    return rows


def main():
    print("# Colossus's big font: the glyph shapes of COLIMG.RAW and the program's character code.")
    print("# Made once by tools/colossus/import_glyphs.py from the DejaVu fonts (FONT-LICENCE.txt);")
    print("# edit by hand as needed. Comment lines start with '# '. Each glyph: 'glyph CODE NAME',")
    print("# then 16 rows of its cell: '#' body, '+' soft edge, '.' empty. NAME is the character")
    print("# as the message writes it:")
    print("# the title face's capitals and digits are written in braces, {A}; 'space' is the blank.")
    print("# tools/colossus/make_font_sheet.cpp paints them in the colours of font_colours.txt.")
    print()
    code = 1
    for ch in TEXT_FACE:
        print(f"glyph {code} {'space' if ch == ' ' else ch}")
        for row in render(SANS_BOLD, 13.72, ch, 16, 14):
            print(row)
        print()
        code += 1
    for ch in TITLE_FACE:
        symbol = not ch.isalnum()
        name = ch if symbol else "{" + ch + "}"
        print(f"glyph {code} {name}")
        if symbol:
            rows = render(SANS_BOLD, 15.1, ch, 18, 16)
        else:
            rows = render(SERIF_BOLD, 15.1, ch, 18, 16, 1.15)
        for row in rows:
            print(row)
        print()
        code += 1


if __name__ == "__main__":
    main()
