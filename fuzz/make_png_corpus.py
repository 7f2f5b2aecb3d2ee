#!/usr/bin/env python3
"""Writes the seeds of fuzz_png_decode into corpus/fuzz_png_decode/: one small PNG of each colour
type and bit depth, plain and Adam7, with tRNS where the type takes it, rows under every filter,
made by the tests' PNG writer (tests/support/pngfiles.py). Each is there twice after the target's choice
byte (fuzz/README.md): 1, CRCs repaired; 3, the rows inflated in IDAT, deflated by the target. The files are committed; run this again only after a
change here.
"""

import os
import random
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
import pngfiles  # noqa: E402


def main():
    folder = os.path.join(HERE, "corpus", "fuzz_png_decode")
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(5)
    for color_type, depths in sorted(pngfiles.DEPTHS.items()):
        for depth in depths:
            for interlace in (0, 1):
                width, height = (5, 3) if interlace else (3, 2)
                top = (1 << depth) - 1
                channels = pngfiles.CHANNELS[color_type]
                palette = trns = None
                if color_type == 3:
                    entries = min(4, 1 << depth)
                    palette = [(i * 60, 255 - i * 60, 7) for i in range(entries)]
                    trns = bytes([0, 128])
                    rows = [[(rng.randrange(entries),) for _ in range(width)]
                            for _ in range(height)]
                else:
                    rows = [[tuple(rng.randrange(top + 1) for _ in range(channels))
                             for _ in range(width)] for _ in range(height)]
                    if color_type in (0, 2) and interlace:
                        trns = b"".join(struct.pack(">H", s) for s in rows[0][0])
                data = pngfiles.encode(width, height, color_type, depth, rows, interlace, palette,
                                       trns, filters=lambda p, y: (p + y) % 5)
                raw = pngfiles.scanlines(width, height, color_type, depth, rows, interlace,
                                         lambda p, y: (p + y) % 5)
                at = data.index(b"IDAT") - 4
                length = struct.unpack_from(">I", data, at)[0]
                inflated = data[:at] + pngfiles.chunk(b"IDAT", raw) + data[at + 12 + length:]
                name = "type{}-{}bit{}".format(color_type, depth, "-adam7" if interlace else "")
                for choice, form, suffix in ((1, data, ".png"), (3, inflated, "-rows.png")):
                    with open(os.path.join(folder, name + suffix), "wb") as out:
                        out.write(bytes([choice]) + form)


if __name__ == "__main__":
    main()
