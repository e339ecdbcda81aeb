#!/usr/bin/env python3
"""Prints the upper-casing table of cli/command_line.cpp from Python's Unicode database.

Each row is {first, last, delta, step}: the code points first, first + step, ... last become
code point + delta. The table keeps the simple (one to one) uppercase mappings of the blocks
named below, and leaves out the two that would turn a letter outside ASCII into an ASCII one
(dotless i and long s), so that an ASCII pattern never matches a name with other letters.
"""
import unicodedata

BLOCKS = [
    (0x0000, 0x024F),  # Basic Latin, Latin-1 Supplement, Latin Extended-A and -B
    (0x0370, 0x03FF),  # Greek and Coptic
    (0x0400, 0x052F),  # Cyrillic, Cyrillic Supplement
    (0x0530, 0x058F),  # Armenian
    (0x1E00, 0x1EFF),  # Latin Extended Additional
    (0x2150, 0x218F),  # Number Forms (small Roman numerals)
    (0x24B0, 0x24FF),  # circled Latin letters
    (0xFF00, 0xFFEF),  # fullwidth Latin letters
]

mapping = {}
for first, last in BLOCKS:
    for cp in range(first, last + 1):
        upper = chr(cp).upper()
        if len(upper) != 1 or ord(upper) == cp:
            continue
        if cp >= 0x80 and ord(upper) < 0x80:
            continue
        mapping[cp] = ord(upper) - cp

points = sorted(mapping)
rows = []
i = 0
while i < len(points):
    delta = mapping[points[i]]
    runs = []
    for step in (1, 2):
        j = i
        while (j + 1 < len(points) and points[j + 1] == points[j] + step
               and mapping[points[j + 1]] == delta):
            j += 1
        runs.append((j - i, step, j))
    length, step, j = max(runs)
    rows.append((points[i], points[j], delta, step if j > i else 1))
    i = j + 1

# The rows' spans do not overlap, so a binary search over them finds the one row that can hold
# a code point.
assert all(a[1] < b[0] for a, b in zip(rows, rows[1:]))

print("// Unicode %s, %d rows" % (unicodedata.unidata_version, len(rows)))
for first, last, delta, step in rows:
    print("    {0x%04X, 0x%04X, %d, %d},  // %s" %
          (first, last, delta, step, unicodedata.name(chr(first)).lower()))
