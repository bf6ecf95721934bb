#!/usr/bin/env python3
"""Writes an .ico file with one 32x32 image at 32 bits per pixel whose alpha
bytes are all 0; its mask makes the left 8 columns and the top 4 rows
transparent (and those pixels black)."""
import struct
import sys

W = H = 32


def transparent(x, y):
    return x < 8 or y < 4


def color(x, y):  # blue, green, red
    return (0, 0, 0) if transparent(x, y) else (x * 8, y * 8, (x * 3 + y * 5) & 0xFF)


# Rows from the bottom up, as in every bitmap of an .ico file.
pixels = b"".join(bytes([*color(x, y), 0]) for y in reversed(range(H)) for x in range(W))
mask = b"".join(
    struct.pack(">I", sum(1 << (31 - x) for x in range(W) if transparent(x, y)))
    for y in reversed(range(H)))
header = struct.pack("<IiiHHIIiiII", 40, W, H * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
image = header + pixels + mask
directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", W, H, 0, 0, 1, 32, len(image), 22)
with open(sys.argv[1], "wb") as out:
    out.write(directory + image)
