#!/usr/bin/env python3
"""A program's icon: a texture tile over its palette strip, at 16, 32, 48 and 256 pixels, with
the program's own mark, so that the programs tell apart in Explorer and on the taskbar: texout
an arrow out of the tile, texin an arrow into it, texbatch a stack of tiles; texthumb, the
thumbnail DLL, the tile alone, as a texture file looks.

    make_icon.py PROGRAM OUT.ico

Every shape is a rectangle laid out in a 256-unit square and drawn at each size on whole pixels,
so the small sizes stay crisp and the file is the same bytes on every run. Only the
standard library is used: the build needs nothing more than a Python. Change the colours or the
layout below and rebuild; the .exe files take the new icon.
"""
import struct
import sys
import zlib

SIZES = (16, 32, 48, 256)
UNITS = 256.0

GRID = 4  # cells per side of the tile
# The palette, one colour per diagonal of the tile: a ramp from deep blue through teal to a warm
# sand, as a sky over a shore.
PALETTE = [
    (0x1B, 0x2A, 0x6B),
    (0x25, 0x55, 0xA6),
    (0x2F, 0x8A, 0xC8),
    (0x3F, 0xB0, 0xB0),
    (0x7C, 0xC8, 0x85),
    (0xD8, 0xD2, 0x62),
    (0xF0, 0x9A, 0x42),
]
assert len(PALETTE) == 2 * GRID - 1
FRAME = (0x1E, 0x22, 0x2A)
MARK = (0xFF, 0xFF, 0xFF)
PROGRAMS = ("texout", "texin", "texbatch", "texthumb")


def shapes(size, program):
    """(x0, y0, x1, y1, colour) in whole pixels, back to front. Edges fall on whole pixels (a small
    icon is all edges, and a half-covered pixel blurs them); borders are at least one pixel."""
    scale = size / UNITS

    def px(units):
        return round(units * scale)

    frame = max(1, px(8))
    gap = max(1, px(4)) if size >= 32 else 0
    out = []

    def split(start, end, count):
        """count runs between start and end, gap pixels apart, their edges on whole pixels."""
        edges = [start + round(k * (end - start) / count) for k in range(count + 1)]
        return [(edges[k] + (gap - gap // 2 if k > 0 else 0),
                 edges[k + 1] - (gap // 2 if k < count - 1 else 0)) for k in range(count)]

    # The tile: a frame round a GRID x GRID texture, each cell's colour by its diagonal, as the
    # ramp runs across a picture. texbatch's stands before two more, up and to the right.
    tx0, ty0, tx1, ty1 = px(32), px(0), px(224), px(192)
    if program == "texbatch":
        step = max(2, px(24))
        tx0, ty0, tx1, ty1 = tx0 - step, ty0 + 2 * step, tx1 - 2 * step, ty1
        for k in (2, 1):
            out.append((tx0 + k * step, ty0 - k * step, tx1 + k * step, ty1 - k * step, FRAME))
            inner = max(1, frame)
            out.append((tx0 + k * step + inner, ty0 - k * step + inner, tx1 + k * step - inner,
                        ty0 - k * step + inner + max(1, step - inner), PALETTE[2 * GRID - 1 - k]))
    out.append((tx0, ty0, tx1, ty1, FRAME))
    columns = split(tx0 + frame, tx1 - frame, GRID)
    rows = split(ty0 + frame, ty1 - frame, GRID)
    for y, (y0, y1) in enumerate(rows):
        for x, (x0, x1) in enumerate(columns):
            out.append((x0, y0, x1, y1, PALETTE[x + y]))
    # The palette strip below it: every colour once, in palette order.
    sx0, sy0, sx1, sy1 = px(0), px(208), px(256), px(256)
    out.append((sx0, sy0, sx1, sy1, FRAME))
    gap = 0
    for (x0, x1), colour in zip(split(sx0 + frame, sx1 - frame, len(PALETTE)), PALETTE):
        out.append((x0, sy0 + frame, x1, sy1 - frame, colour))
    if program in ("texout", "texin"):
        out += arrow(px, frame, program == "texout")
    return out


def arrow(px, frame, outwards):
    """A white arrow on a dark badge at the tile's lower right: pointing right, out of the tile
    (texout), or left, into it (texin). The head is steps of bars, each narrower than the last."""
    bx0, by0, bx1, by1 = px(128), px(96), px(256), px(200)
    out = [(bx0, by0, bx1, by1, FRAME)]
    mid0, mid1 = px(138), px(158)  # the shaft's rows: one pixel at 16
    head = px(48)  # the head's length: three pixels at 16, one bar a pixel
    reach = px(40)  # how far its widest bar stands above and below the shaft
    x0, x1 = bx0 + frame + px(4), bx1 - frame - px(4)
    steps = max(1, min(head, 8))
    if outwards:
        out.append((x0, mid0, x1 - head, mid1, MARK))
        for k in range(steps):
            a = x1 - head + k * head // steps
            b = x1 - head + (k + 1) * head // steps
            r = (steps - k) * reach // steps
            out.append((a, max(by0 + frame, mid0 - r), b, min(by1 - frame, mid1 + r), MARK))
    else:
        out.append((x0 + head, mid0, x1, mid1, MARK))
        for k in range(steps):
            a = x0 + k * head // steps
            b = x0 + (k + 1) * head // steps
            r = (k + 1) * reach // steps
            out.append((a, max(by0 + frame, mid0 - r), b, min(by1 - frame, mid1 + r), MARK))
    return [shape for shape in out if shape[2] > shape[0] and shape[3] > shape[1]]


def render(size, program):
    """Rows of (r, g, b, a) pixels, top row first."""
    rows = [[(0, 0, 0, 0)] * size for _ in range(size)]
    for x0, y0, x1, y1, colour in shapes(size, program):
        for y in range(y0, y1):
            rows[y][x0:x1] = [colour + (255,)] * (x1 - x0)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def dib(rows):
    """A 32-bit device-independent bitmap as icons hold it: double height, rows bottom up, then
    the 1-bit mask, whose set bits are the transparent pixels."""
    size = len(rows)
    mask_stride = (size + 31) // 32 * 4
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0,
                         0, 0, 0)
    return header + pixels + bytes(mask)


def icon(program):
    # The largest size as PNG, as Windows Vista and later read it; the small ones as bitmaps,
    # which every reader of icons takes.
    images = [png(render(s, program)) if s >= 256 else dib(render(s, program)) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        side = 0 if size >= 256 else size  # 0 stands for 256
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in PROGRAMS:
        sys.exit("usage: make_icon.py {" + ",".join(PROGRAMS) + "} OUT.ico")
    with open(sys.argv[2], "wb") as f:
        f.write(icon(sys.argv[1]))
