#!/usr/bin/env python3
"""Writes the fuzzers' seed files into corpus/<target>/: a few small files each, made by our tools.

Small pictures are drawn here as plain TGA files; texin turns them into IMG files of both
variants, unpaletted and paletted (the seeds of fuzz_export), and texout turns those back into
TGA files (seeds of fuzz_import). The TGA forms that texout never writes (run-length packets, a
top origin, an image ID, a colour map) are built here byte by byte. Each converter seed starts
with the choice byte of fuzz/README.md: bit 0 PC, bit 1 paletted output.

    make_corpus.py [folder holding texin and texout, default build/release]

The files are committed; run this again only after a change here.
"""

import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PC, PALETTED = 1, 2


def u16(value):
    return struct.pack("<H", value)


def tga(width, height, body, rle=False, descriptor=8, id_bytes=b"", x_origin=0, color_map=b""):
    """A 32-bit true-colour TGA header, then the ID, a colour map of 32-bit entries and body."""
    return (bytes([len(id_bytes), 1 if color_map else 0, 10 if rle else 2]) + u16(0) +
            u16(len(color_map) // 4) + bytes([32 if color_map else 0]) + u16(x_origin) +
            u16(0) + u16(width) + u16(height) + bytes([32, descriptor]) + id_bytes + color_map +
            body)


def pixels(count, colors):
    return b"".join(bytes([k % colors * 40, 255 - k % colors, 7, 255]) for k in range(count))


def distinct(count):
    """count pixels of count different colours, so a paletted import meets its colour limit."""
    return b"".join(bytes([k & 0xFF, k >> 8, 1, 255]) for k in range(count))


# Pictures for texin, and how each is imported: (width, height, pixels, platform, paletted).
PICTURES = {
    "pc-2x2": (2, 2, pixels(4, 4), PC, False),
    "xbox-3x1": (3, 1, pixels(3, 3), 0, False),
    "pc-paletted-8x8": (8, 8, pixels(64, 3), PC, True),
    # 12 x 8 rounds to a 16 x 8 canvas of two blocks; 5 x 5 to an 8 x 8 canvas with padding.
    "xbox-paletted-12x8": (12, 8, pixels(96, 5), 0, True),
    "pc-paletted-5x5": (5, 5, pixels(25, 4), PC, True),
    "xbox-paletted-1x3": (1, 3, pixels(3, 2), 0, True),
    "pc-paletted-2x1": (2, 1, pixels(2, 2), PC, True),
    # A full palette.
    "pc-paletted-16x16": (16, 16, distinct(256), PC, True),
}

# TGA seeds in forms that texout does not write, with their choice bytes.
HAND_MADE_TGA = {
    "top-left-3x2": (PC, tga(3, 2, pixels(6, 2), descriptor=0x28, id_bytes=b"ID")),
    # A run packet of three pixels, then a raw packet of three.
    "rle-3x2": (PALETTED, tga(3, 2, bytes([0x82, 1, 2, 3, 255, 0x02]) + pixels(3, 3), rle=True)),
    "top-right-rle-12x8": (PC | PALETTED,
                           tga(12, 8, bytes([0xFF, 9, 9, 9, 255]), rle=True, descriptor=0x38)),
    "color-map-2x2": (0, tga(2, 2, pixels(4, 4), color_map=pixels(3, 3))),
    # One colour more than a palette holds.
    "colors-257": (PC | PALETTED, tga(257, 1, distinct(257))),
}

DECODE_SEEDS = {
    "rle-2x2": tga(2, 2, bytes([0x81, 1, 2, 3, 4, 0x01]) + pixels(2, 2), rle=True),
    "top-right-3x2": tga(3, 2, bytes([0x85, 5, 6, 7, 8]), rle=True, descriptor=0x38),
    # The buffer (7 bytes, from the x origin) is shorter than the image.
    "short-buffer": tga(4, 4, bytes([0x03]) + pixels(4, 4), rle=True, descriptor=0x20,
                        x_origin=7),
}


def run(tool, *args, cwd):
    subprocess.run([tool, *args], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   check=True)


def read(path):
    with open(path, "rb") as source:
        return source.read()


def made_by_tools(tools):
    """The IMG seeds that texin writes and the TGA seeds that texout writes back from them."""
    texin, texout = os.path.join(tools, "texin"), os.path.join(tools, "texout")
    imgs, tgas = {}, {}
    with tempfile.TemporaryDirectory() as work:
        for name, (width, height, body, platform, paletted) in PICTURES.items():
            with open(os.path.join(work, name + ".img.tga"), "wb") as out:
                out.write(tga(width, height, body))
            game = "1" if platform == PC else "2"
            run(texin, name + ".img.tga", game, "1" if paletted else "0", cwd=work)
            img = name + (".im2.wpc" if platform == PC else ".im2.xbx")
            imgs[name] = bytes([platform]) + read(os.path.join(work, img))
            run(texout, img, game, cwd=work)
            exported = read(os.path.join(work, name + ".im2.tga"))
            # Import as the other variant, paletted where the IMG file was not, and vice versa.
            tgas[name] = bytes([(platform ^ PC) | (0 if paletted else PALETTED)]) + exported
    return imgs, tgas


def main():
    tools = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "release")
    imgs, tgas = made_by_tools(tools)
    tgas.update({name: bytes([choice]) + data for name, (choice, data) in HAND_MADE_TGA.items()})
    for target, seeds in (("fuzz_export", imgs), ("fuzz_import", tgas),
                          ("fuzz_tga_decode", DECODE_SEEDS)):
        folder = os.path.join(HERE, "corpus", target)
        os.makedirs(folder, exist_ok=True)
        for stale in os.listdir(folder):
            os.remove(os.path.join(folder, stale))
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
