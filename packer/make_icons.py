#!/usr/bin/env python3
# Draws the packer's two icons and writes them as Windows .ico files:
#   zanfold.ico - the class icon, shown when the window is minimized
#                 (a sheet of paper going into a box)
#   packing.ico - the icon between the two panes
#                 (an arrow pointing at a small tied-up bundle)
# Each file holds two 32x32 images: one in 16 colours and one monochrome.
# Run it from the repository root:  python3 packer/make_icons.py [output-directory]
# (the output directory defaults to the directory of this script). The output
# is the same, byte for byte, on every run.

import os
import struct
import sys

# The standard Windows (VGA) 16-colour palette, in palette order. Each entry
# gives the character used in the drawings below, the colour as (red, green,
# blue), and whether the colour counts as light (white) in the monochrome image.
PALETTE = [
    ("#", (0x00, 0x00, 0x00), False),  # 0  black
    ("r", (0x80, 0x00, 0x00), False),  # 1  dark red
    ("g", (0x00, 0x80, 0x00), False),  # 2  dark green
    ("o", (0x80, 0x80, 0x00), False),  # 3  dark yellow (olive)
    ("n", (0x00, 0x00, 0x80), False),  # 4  dark blue (navy)
    ("p", (0x80, 0x00, 0x80), False),  # 5  dark magenta (purple)
    ("t", (0x00, 0x80, 0x80), False),  # 6  dark cyan (teal)
    ("s", (0xC0, 0xC0, 0xC0), True),   # 7  light grey (silver)
    ("d", (0x80, 0x80, 0x80), False),  # 8  dark grey
    ("R", (0xFF, 0x00, 0x00), False),  # 9  red
    ("G", (0x00, 0xFF, 0x00), True),   # 10 green
    ("Y", (0xFF, 0xFF, 0x00), True),   # 11 yellow
    ("B", (0x00, 0x00, 0xFF), False),  # 12 blue
    ("M", (0xFF, 0x00, 0xFF), False),  # 13 magenta
    ("C", (0x00, 0xFF, 0xFF), True),   # 14 cyan
    ("w", (0xFF, 0xFF, 0xFF), True),   # 15 white
]
TRANSPARENT = "."

SIZE = 32

# The class icon: a sheet of paper with lines of text at the top left, and a
# red arrow that bends down from it into an open cardboard box. The box has
# its flaps open and two arrowheads pressing together on its front.
ZANFOLD = """
#########.......................
#wwwwwww##......................
#wdddddw#s#.....................
#wwwwwww#ss#....................
#wddddw######...................
#wwwwwwwwwww#.##########........
#wdddddddddw#.#RRRRRRRR#........
#wwwwwwwwwww#.#RRRRRRRR#........
#wddddddddww#.#######RR#........
#wwwwwwwwwww#.......#RR#........
#wdddddddddw#.......#RR#........
#wwwwwwwwwww#.......#RR#........
#wdddddddwww#.......#RR#........
#wwwwwwwwwww#.......#RR#........
#############.......#RR#........
...................##RR########.
.................####RR####YYY#.
.................##RRRRRR#YYYY#.
............###.#YY#RRRR#YYYYY#.
...........#YYY######RR########.
..........#YYYY#rrrrr##rrrrrr##.
.........#YYYY#rrrrrrrrrrrrr#o#.
........###YY#rrrrrrrrrrrrr#oo#.
...........################ooo#.
............#YYYYYYYYYYYYY#ooo#.
............#YYoYYYYYYYoYY#ooo#.
............#YYooYYYYYooYY#ooo#.
............#YYoooYYYoooYY#ooo#.
............#YYooYYYYYooYY#oo#..
............#YYoYYYYYYYoYY#o#...
............#YYYYYYYYYYYYY##....
............###############.....
"""

# The icon between the panes: a blue arrow pointing right at a small bundle
# of pages tied with two red strings, squeezed between two black arrowheads.
PACKING = """
................................
................................
................................
................................
................................
................................
................................
................................
.........##...........#####.....
.........#C#...........###......
.........#BC#...........#.......
.........#BBC#..................
.........#BBBC#......###r##r###.
##########BBBBC#....#wwRwwRwww#.
#CCCCCCCCCBBBBBC#..###r##r###s#.
#BBBBBBBBBBBBBBBC#.#wwRwwRww#s#.
#BBBBBBBBBBBBBBBn#.#ssRssRss#d#.
#nnnnnnnnnBBBBBn#..#wwRwwRww#s#.
##########BBBBn#...#ssRssRss#d#.
.........#BBBn#....#wwRwwRww##..
.........#BBn#.....###r##r###...
.........#Bn#...................
.........#n#............#.......
.........##............###......
......................#####.....
................................
................................
................................
................................
................................
................................
................................
"""


def parse_drawing(name, text):
    """Turns a drawing into 32 rows of palette indexes (None = transparent)."""
    index_of = {char: i for i, (char, _, _) in enumerate(PALETTE)}
    rows = text.strip("\n").split("\n")
    if len(rows) != SIZE:
        raise ValueError("%s: %d rows, want %d" % (name, len(rows), SIZE))
    pixels = []
    for y, row in enumerate(rows):
        if len(row) != SIZE:
            raise ValueError("%s: row %d has %d characters, want %d" % (name, y, len(row), SIZE))
        line = []
        for x, char in enumerate(row):
            if char == TRANSPARENT:
                line.append(None)
            elif char in index_of:
                line.append(index_of[char])
            else:
                raise ValueError("%s: row %d column %d: unknown character %r" % (name, y, x, char))
        pixels.append(line)
    return pixels


def pack_row(values, bits):
    """Packs one row of pixel values, leftmost pixel in the highest bits,
    padded with zero bytes to a multiple of 4 bytes."""
    out = bytearray()
    per_byte = 8 // bits
    for start in range(0, len(values), per_byte):
        byte = 0
        for i in range(per_byte):
            value = values[start + i] if start + i < len(values) else 0
            byte |= value << (8 - bits * (i + 1))
        out.append(byte)
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def icon_image(pixels, bits, palette):
    """One icon image: BITMAPINFOHEADER, palette, XOR bitmap, AND mask.
    pixels holds palette indexes into the given palette, or None."""
    xor_rows = []
    and_rows = []
    for row in reversed(pixels):  # bitmaps are stored bottom-up
        xor_rows.append(pack_row([0 if p is None else p for p in row], bits))
        and_rows.append(pack_row([1 if p is None else 0 for p in row], 1))
    xor = b"".join(xor_rows)
    mask = b"".join(and_rows)
    header = struct.pack(
        "<IiiHHIIiiII",
        40,            # biSize
        SIZE,          # biWidth
        SIZE * 2,      # biHeight: XOR bitmap plus AND mask
        1,             # biPlanes
        bits,          # biBitCount
        0,             # biCompression: BI_RGB
        len(xor) + len(mask),  # biSizeImage
        0, 0,          # biXPelsPerMeter, biYPelsPerMeter
        0, 0,          # biClrUsed, biClrImportant
    )
    quads = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    return header + quads + xor + mask


def make_icon(name, drawing):
    """The bytes of one .ico file holding the 16-colour and the monochrome image."""
    colour = parse_drawing(name, drawing)
    light = [is_light for (_, _, is_light) in PALETTE]
    mono = [[None if p is None else (1 if light[p] else 0) for p in row] for row in colour]

    images = [
        (16, 4, icon_image(colour, 4, [rgb for (_, rgb, _) in PALETTE])),
        (2, 1, icon_image(mono, 1, [(0, 0, 0), (0xFF, 0xFF, 0xFF)])),
    ]
    out = struct.pack("<HHH", 0, 1, len(images))  # ICONDIR
    offset = 6 + 16 * len(images)
    for colours, bits, data in images:  # ICONDIRENTRY records
        out += struct.pack("<BBBBHHII", SIZE, SIZE, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, data in images:
        out += data
    return out


def main(argv):
    if len(argv) > 2:
        sys.stderr.write("usage: make_icons.py [output-directory]\n")
        return 2
    out_dir = argv[1] if len(argv) == 2 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)
    for file_name, drawing in (("zanfold.ico", ZANFOLD), ("packing.ico", PACKING)):
        data = make_icon(file_name, drawing)
        path = os.path.join(out_dir, file_name)
        with open(path, "wb") as f:
            f.write(data)
        print("wrote %s (%d bytes)" % (path, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
