#!/usr/bin/env python3
"""Writes the fuzzers' seed files into corpus/<target>/: a few tiny valid files each.

The files are committed; run this again only after a change here.
"""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(value):
    return struct.pack("<H", value)


def u32(value):
    return struct.pack("<I", value)


def img(pc, width, height, palette=b"", body=b""):
    header = bytearray(28)
    if pc:
        header[0:7] = bytes([0x0D, 0xD0, 0xAD, 0xAB, 0x02, 0x00, 0x14])
        header[8:12] = u32(len(palette))
        header[12:16] = u16(width) + u16(height)
        header[16:20] = u16(width) + u16(height)
        header[20:23] = bytes([0x01, 0x20, 0x00])
        header[23:25] = u16(len(palette))
        header[25] = 0x0A
        header[26:28] = u16(height)
    else:
        header[0:4] = bytes([0x06, 0x00, 0x28, 0x00])
        header[4:8] = u32(len(palette))
        header[8:12] = u16(width) + u16(height)
        header[12:16] = u16(width) + u16(height)
        header[16:22] = bytes([0x01, 0x20, 0x00, 0x00, 0x01, 0x00])
        header[22:24] = u16(len(palette))
        header[24:28] = bytes([0x28, 0x00, 0x00, 0x00])
    return bytes(header) + palette + body


def tga(width, height, body, rle=False, descriptor=8, id_bytes=b"", x_origin=0):
    return (bytes([len(id_bytes), 0, 10 if rle else 2]) + bytes(5) + u16(x_origin) + u16(0) +
            u16(width) + u16(height) + bytes([32, descriptor]) + id_bytes + body)


def pixels(count, colors):
    return b"".join(bytes([k % colors * 40, 255 - k % colors, 7, 255]) for k in range(count))


def distinct(count):
    """count pixels of count different colours, so a paletted import meets its colour limit."""
    return b"".join(bytes([k & 0xFF, k >> 8, 1, 255]) for k in range(count))


PALETTE = bytes([0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 128])

SEEDS = {
    "fuzz_export": {
        "pc-2x2": img(True, 2, 2, body=pixels(4, 4)),
        "xbox-3x1": img(False, 3, 1, body=pixels(3, 3)),
        "pc-paletted-8x8": img(True, 8, 8, PALETTE, bytes(i % 3 for i in range(64))),
        # 12 x 8 rounds to a 16 x 8 canvas of two blocks.
        "xbox-paletted-12x8": img(False, 12, 8, PALETTE, bytes(i % 3 for i in range(128))),
        "pc-paletted-2x1": img(True, 2, 1, PALETTE[:8], bytes([1, 0])),
    },
    "fuzz_import": {
        "plain-2x2": tga(2, 2, pixels(4, 4)),
        "top-left-3x2": tga(3, 2, pixels(6, 2), descriptor=0x28, id_bytes=b"ID"),
        # A run packet of three pixels, then a raw packet of three.
        "rle-3x2": tga(3, 2, bytes([0x82, 1, 2, 3, 255, 0x02]) + pixels(3, 3), rle=True),
        "top-right-rle-12x8": tga(12, 8, bytes([0xFF, 9, 9, 9, 255]), rle=True, descriptor=0x38),
        # A full palette, and one colour more.
        "colors-256": tga(16, 16, distinct(256)),
        "colors-257": tga(257, 1, distinct(257)),
    },
    "fuzz_tga_decode": {
        "rle-2x2": tga(2, 2, bytes([0x81, 1, 2, 3, 4, 0x01]) + pixels(2, 2), rle=True),
        "top-right-3x2": tga(3, 2, bytes([0x85, 5, 6, 7, 8]), rle=True, descriptor=0x38),
        # The buffer (7 bytes, from the x origin) is shorter than the image.
        "short-buffer": tga(4, 4, bytes([0x03]) + pixels(4, 4), rle=True, descriptor=0x20,
                            x_origin=7),
    },
}


def main():
    for target, seeds in SEEDS.items():
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
