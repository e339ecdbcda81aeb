#!/usr/bin/env python3
# Draws the icons of the packer and the launcher and writes them as Windows .ico
# files:
#   packer/zanfold.ico  - the packer's class icon, shown when the window is
#                         minimized (a sheet of paper going into a box)
#   packer/packing.ico  - the icon between the packer's two panes
#                         (an arrow pointing at a small tied-up bundle)
#   wrapper/vantrel.ico - the launcher's program icon, shown by Explorer
#                         (an arrow rising out of an open software box)
# Each image is there in 16 colours and in monochrome: the packer's at 32x32,
# the launcher's at 32x32 and 16x16, as Explorer shows a program file both in
# its large and in its small views.
# Run it from the repository root:  python3 packer/make_icons.py [output-directory]
# (without an output directory each file goes to its folder above). The output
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

SIZE = 32   # the packer's icons, and the launcher's large image
SMALL = 16  # the launcher's small image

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


# The launcher's icon: a green arrow rising out of an open blue software box,
# one flap folded out to the left and one standing up at the back, a diskette
# on its front. Things come out of this box; Zanfold's box takes them in.
VANTREL = """
...............##...............
..............#Gg#..............
.............#GGGg#.............
............#GGGGGg#............
...........#GGGGGGGg#...........
..........#GGGGGGGGGg#..........
..........###GGGGgg###...#######
............#GGGGgg#....#CCCCCC#
............#GGGGgg#...#CCCCCC#.
............#GGGGgg#..#CCCCCC#..
.....####...#GGGGgg#.#CCCCCC#...
....#CCCC####GGGGgg##########...
...#CCCC#nnn#GGGGgg#nnnnnnn##...
..#CCCC#nnnn#GGGGgg#nnnnnn#n#...
.#CCCC#nnnnn#GGGGgg#nnnnn#nn#...
#CCCC#nnnnnn#GGGGgg#nnnn#nnn#...
########################nnnn#...
....#BBBBBBBBBBBBBBBBBB#nnnn#...
....#BBBB##########BBBB#nnnn#...
....#BBBB#ssddddss#BBBB#nnnn#...
....#BBBB#ssddddss#BBBB#nnnn#...
....#BBBB#ssssssss#BBBB#nnnn#...
....#BBBB#ssssssss#BBBB#nnnn#...
....#BBBB#swwwwwws#BBBB#nnnn#...
....#BBBB#swwwwwws#BBBB#nnnn#...
....#BBBB#swwwwwws#BBBB#nnnn#...
....#BBBB#swwwwwws#BBBB#nnn#....
....#BBBB##########BBBB#nn#.....
....#BBBBBBBBBBBBBBBBBB#n#......
....#BBBBBBBBBBBBBBBBBB##.......
....####################........
................................
"""

# The same at 16x16, drawn again rather than scaled: the arrow, the flaps and a
# smaller diskette.
VANTREL_SMALL = """
.......##.......
......#GG#......
.....#GGGg#.....
....###GG###.##.
..##..#Gg#..#C#.
.#CC###Gg####C#.
#CC#nn#Gg#nn##..
#C#nnn#Gg#nn#n#.
############nn#.
..#BBBBBBBB#nn#.
..#BB####BB#nn#.
..#BB#ss#BB#nn#.
..#BB#ww#BB#n#..
..#BB####BB##...
..#BBBBBBBB#....
..##########....
"""


def parse_drawing(name, text, size):
    """Turns a drawing into size rows of palette indexes (None = transparent)."""
    index_of = {char: i for i, (char, _, _) in enumerate(PALETTE)}
    rows = text.strip("\n").split("\n")
    if len(rows) != size:
        raise ValueError("%s: %d rows, want %d" % (name, len(rows), size))
    pixels = []
    for y, row in enumerate(rows):
        if len(row) != size:
            raise ValueError("%s: row %d has %d characters, want %d" % (name, y, len(row), size))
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
    pixels holds square rows of palette indexes into the given palette, or None."""
    size = len(pixels)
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
        size,          # biWidth
        size * 2,      # biHeight: XOR bitmap plus AND mask
        1,             # biPlanes
        bits,          # biBitCount
        0,             # biCompression: BI_RGB
        len(xor) + len(mask),  # biSizeImage
        0, 0,          # biXPelsPerMeter, biYPelsPerMeter
        0, 0,          # biClrUsed, biClrImportant
    )
    quads = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    return header + quads + xor + mask


def make_icon(name, drawings):
    """The bytes of one .ico file: for each (size, drawing), largest first, the
    16-colour and the monochrome image."""
    light = [is_light for (_, _, is_light) in PALETTE]
    images = []
    for size, drawing in drawings:
        colour = parse_drawing(name, drawing, size)
        mono = [[None if p is None else (1 if light[p] else 0) for p in row] for row in colour]
        images.append((size, 16, 4, icon_image(colour, 4, [rgb for (_, rgb, _) in PALETTE])))
        images.append((size, 2, 1, icon_image(mono, 1, [(0, 0, 0), (0xFF, 0xFF, 0xFF)])))
    out = struct.pack("<HHH", 0, 1, len(images))  # ICONDIR
    offset = 6 + 16 * len(images)
    for size, colours, bits, data in images:  # ICONDIRENTRY records
        out += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    for _, _, _, data in images:
        out += data
    return out


# Each file: its folder in the repository, its name, and its drawings.
ICONS = (
    ("packer", "zanfold.ico", ((SIZE, ZANFOLD),)),
    ("packer", "packing.ico", ((SIZE, PACKING),)),
    ("wrapper", "vantrel.ico", ((SIZE, VANTREL), (SMALL, VANTREL_SMALL))),
)


def main(argv):
    if len(argv) > 2:
        sys.stderr.write("usage: make_icons.py [output-directory]\n")
        return 2
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for folder, file_name, drawings in ICONS:
        out_dir = argv[1] if len(argv) == 2 else os.path.join(root, folder)
        os.makedirs(out_dir, exist_ok=True)
        data = make_icon(file_name, drawings)
        path = os.path.join(out_dir, file_name)
        with open(path, "wb") as f:
            f.write(data)
        print("wrote %s (%d bytes)" % (path, len(data)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
