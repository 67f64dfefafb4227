#!/usr/bin/env python3
"""Builds the VGA text font (256 CP437 glyphs of 8 x 16 pixels) from a PSF console font.

Usage: make_vgafont.py OUTPUT.inc FONT.psf[.gz]...

The sources are the VGA16 fonts of Debian's console-setup-linux package (Uni2, FullGreek and
FullCyrSlav, in this order: the first that has a character gives its glyph), all
derived from u_vga16.bdf by Dmitry Bolkhovityanov (licence in data/vgafont/LICENSE). A PSF's
Unicode table gives, for each glyph, the characters it shows; this tool picks the glyph of each
CP437 code's character. Codes no font has are reported and left blank. The output is a C++ initialiser
list of 4096 bytes, one byte per pixel row, bit 7 the leftmost pixel.
"""
import gzip
import struct
import sys

# CP437 codes 00h-FFh as Unicode code points (00h shows as blank, 01h-1Fh and 7Fh as the PC's
# graphic characters).
CP437 = [
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
] + list(range(0x20, 0x7F)) + [0x2302] + [
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
]
assert len(CP437) == 256

# Stand-ins where a font has a near-identical glyph under another code point.
ALTERNATES = {0x2219: [0x00B7], 0x2022: [0x25CF], 0x00A0: [0x0020], 0x25AC: [0x2586],
              0x25BA: [0x25B6], 0x25C4: [0x25C0]}


def read_psf(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x36\x04":  # PSF1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
        table = {}
        if mode & 2:
            pos = 4 + count * height
            for i in range(count):
                while True:
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u != 0xFFFE:
                        table.setdefault(u, i)
        return height, 8, glyphs, table
    if data[:4] == b"\x72\xb5\x4a\x86":  # PSF2
        _, _, header, flags, count, size, height, width = struct.unpack_from("<8I", data, 0)
        glyphs = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        table = {}
        if flags & 1:
            pos = header + count * size
            for i in range(count):
                seq = bytearray()
                while data[pos] != 0xFF:
                    seq.append(data[pos])
                    pos += 1
                pos += 1
                for part in bytes(seq).split(b"\xfe")[:1]:
                    for ch in part.decode("utf-8"):
                        table.setdefault(ord(ch), i)
        return height, width, glyphs, table
    raise SystemExit(f"{path}: not a PSF font")


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    fonts = []
    for path in sys.argv[2:]:
        height, width, glyphs, table = read_psf(path)
        if height != 16 or width != 8:
            raise SystemExit(f"{path}: {width} x {height} glyphs, 8 x 16 needed")
        fonts.append((glyphs, table))
    out = []
    for code, u in enumerate(CP437):
        if code == 0:
            out.append(bytes(16))
            continue
        found = None
        for candidate in [u] + ALTERNATES.get(u, []):
            for glyphs, table in fonts:
                if found is None and candidate in table:
                    found = glyphs[table[candidate]]
        if found is None:
            print(f"note: no glyph for code {code:02x}h (U+{u:04X}); left blank", file=sys.stderr)
            out.append(bytes(16))
        else:
            out.append(found[:16])
    with open(sys.argv[1], "w") as f:
        f.write("// Generated by tools/vgafont/make_vgafont.py from console VGA16 fonts (see LICENSE).\n")
        for code, rows in enumerate(out):
            f.write(", ".join(f"0x{b:02x}" for b in rows) + f",  // {code:02x}\n")


if __name__ == "__main__":
    main()
