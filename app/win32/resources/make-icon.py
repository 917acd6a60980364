#!/usr/bin/env python3
"""Writes TaluNetworkCheck.ico from the application icon's PNGs.

The icon holds 16, 24, 32 and 48 pixels at 16 and at 256 colours, and 16, 24,
32, 48, 64 and 128 pixels at 32-bit colour, all as DIBs, so that every system
from the oldest on can read it. Palettes are fixed (the 16 colours of the
standard VGA palette, a 6x6x6 colour cube with greys) and colours are matched
to the nearest entry, so the same PNGs always give the same bytes.

    app/win32/resources/make-icon.py        (writes the .ico beside itself)
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PNG_DIR = os.path.join(HERE, "..", "..", "resources", "icons")
OUTPUT = os.path.join(HERE, "TaluNetworkCheck.ico")

PALETTED_SIZES = (16, 24, 32, 48)
TRUE_COLOUR_SIZES = (16, 24, 32, 48, 64, 128)
# Below this alpha a pixel counts as transparent in the paletted images,
# which have only the one-bit mask.
ALPHA_CUTOFF = 128

VGA_16 = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def cube_256():
    levels = (0, 51, 102, 153, 204, 255)
    colours = [(r, g, b) for r in levels for g in levels for b in levels]
    colours += [(v, v, v) for v in range(8, 248, 6)][: 256 - len(colours)]
    while len(colours) < 256:
        colours.append((0, 0, 0))
    return colours


def read_png_rgba(path):
    """8-bit RGBA, non-interlaced PNGs only (what render-icons.sh writes)."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    offset, idat = 8, b""
    width = height = 0
    while offset < len(data):
        length = struct.unpack(">I", data[offset:offset + 4])[0]
        kind = data[offset + 4:offset + 8]
        body = data[offset + 8:offset + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour != 6 or interlace != 0:
                sys.exit(f"{path}: expected 8-bit RGBA, non-interlaced")
        elif kind == b"IDAT":
            idat += body
        offset += 12 + length
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            up_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - up_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - up_left)
                predictor = left if pa <= pb and pa <= pc else (up if pb <= pc else up_left)
                line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        previous = line
    return width, rows


def nearest(palette, colour, cache):
    if colour not in cache:
        cache[colour] = min(range(len(palette)),
                            key=lambda i: sum((a - b) ** 2 for a, b in zip(palette[i], colour)))
    return cache[colour]


def and_mask(rows, size):
    """One bit per pixel, bottom-up, rows padded to 32 bits; 1 = transparent."""
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, pixel in enumerate(row):
            if pixel[3] < ALPHA_CUTOFF:
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def bitmap_header(size, bits, colours):
    # The height counts the colour bitmap and the mask together.
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, colours, 0)


def paletted_image(rows, size, palette, bits):
    cache = {}
    stride = ((size * bits + 31) // 32) * 4
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, (r, g, b, a) in enumerate(row):
            index = nearest(palette, (r, g, b), cache) if a >= ALPHA_CUTOFF else 0
            if bits == 4:
                line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            else:
                line[x] = index
        pixels += line
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return bitmap_header(size, bits, len(palette)) + table + bytes(pixels) + and_mask(rows, size)


def true_colour_image(rows, size):
    pixels = bytearray()
    for row in reversed(rows):
        for r, g, b, a in row:
            pixels += bytes((b, g, r, a))
    return bitmap_header(size, 32, 0) + bytes(pixels) + and_mask(rows, size)


def main():
    images = []  # (size, colour count, bits, bytes)
    cube = cube_256()
    for size in PALETTED_SIZES:
        _, rows = read_png_rgba(os.path.join(PNG_DIR, f"talu-network-check-{size}.png"))
        images.append((size, 16, 4, paletted_image(rows, size, VGA_16, 4)))
    for size in PALETTED_SIZES:
        _, rows = read_png_rgba(os.path.join(PNG_DIR, f"talu-network-check-{size}.png"))
        images.append((size, 0, 8, paletted_image(rows, size, cube, 8)))
    for size in TRUE_COLOUR_SIZES:
        _, rows = read_png_rgba(os.path.join(PNG_DIR, f"talu-network-check-{size}.png"))
        images.append((size, 0, 32, true_colour_image(rows, size)))

    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory, bodies = b"", b""
    for size, colour_count, bits, body in images:
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, colour_count, 0, 1, bits,
                                 len(body), offset)
        offset += len(body)
        bodies += body
    with open(OUTPUT, "wb") as out:
        out.write(header + directory + bodies)


if __name__ == "__main__":
    main()
