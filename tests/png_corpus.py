#!/usr/bin/python3
"""Our PNG reader against libpng on a corpus written at test time.

  png_corpus.py GROUP --png-peer EXE [--magick EXE]

GROUP is one of
  forms    every colour type and bit depth, Adam7 and not, with and without tRNS, at sides of
           1 x 1, 1 x 1000, 1000 x 1 and small odd ones, each row under a filter of its own, the
           stream at several zlib levels and cut over IDAT chunks of odd sizes; ancillary chunks
           around them (colour chunks, text, an animation's frames); every 16-bit sample value
  pillow   the PNG forms Pillow saves (1-bit, grey, grey and alpha, 16-bit grey, palettes of 1,
           2, 4 and 8 bits, RGB, RGBA, with and without transparency), at several levels
  magick   the forms ImageMagick saves when asked for each colour type and bit depth,
           interlaced and not, at several levels

Each file is decoded by our reader and by libpng (through png_peer), which must give the same
picture, pixel for pixel. Run by CTest with Debian's /usr/bin/python3, for which python3-pil is
installed.
"""

import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import pngfiles  # noqa: E402

SIDES = [(1, 1), (1, 1000), (1000, 1), (3, 2), (9, 9), (61, 37)]
LEVELS = [0, 1, 6, 9]


def drawing(width, height, color_type, depth, rng, key=None, entries=None):
    """Rows of sample tuples: each channel a slope with noise, so every filter has differences
    to carry; some pixels take the transparent key; indices below entries."""
    top = (1 << depth) - 1
    channels = pngfiles.CHANNELS[color_type]
    slopes = [(rng.randrange(1, top // 8 + 2), rng.randrange(1, top // 8 + 2))
              for _ in range(channels)]
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            if entries is not None:
                pixel = ((x * 3 + y * 5 + rng.randrange(3)) % entries,)
            elif key is not None and rng.random() < 0.2:
                pixel = key
            else:
                pixel = tuple((x * sx + y * sy + rng.randrange(3)) % (top + 1) for sx, sy in slopes)
            row.append(pixel)
        rows.append(row)
    return rows


def ancillary(rng):
    """Chunks a reader skips: colour chunks and text before PLTE, text after the image data."""
    before = (pngfiles.chunk(b"gAMA", struct.pack(">I", 45455)) + pngfiles.chunk(b"sRGB", b"\0") +
              pngfiles.chunk(b"cHRM", bytes(32)) + pngfiles.chunk(b"tEXt", b"Comment\0corpus"))
    after = pngfiles.chunk(b"tEXt", b"Software\0" + bytes([rng.randrange(32, 127)] * 5))
    return before, after


def form_files(folder):
    rng = random.Random(33)
    paths = []
    number = 0
    for color_type, depths in sorted(pngfiles.DEPTHS.items()):
        for depth in depths:
            transparency = [False, True] if color_type in (0, 2, 3) else [False]
            for interlace in (0, 1):
                for trns in transparency:
                    for width, height in SIDES:
                        number += 1
                        top = (1 << depth) - 1
                        key = entries = palette = trns_data = None
                        if color_type == 3:
                            entries = rng.randrange(1, min(256, 1 << depth) + 1)
                            palette = [tuple(rng.randrange(256) for _ in range(3))
                                       for _ in range(entries)]
                            if trns:
                                trns_data = bytes(rng.choice([0, 255, rng.randrange(256)])
                                                  for _ in range(rng.randrange(1, entries + 1)))
                        elif trns:
                            key = tuple(rng.randrange(top + 1)
                                        for _ in range(pngfiles.CHANNELS[color_type]))
                            trns_data = b"".join(struct.pack(">H", s) for s in key)
                        elif color_type in (2, 6) and number % 3 == 0:
                            # A suggested palette, which the picture does not use.
                            palette = [(9, 8, 7), (1, 2, 3)]
                        rows = drawing(width, height, color_type, depth, rng, key, entries)
                        before, after = ancillary(rng) if number % 2 else (b"", b"")
                        raw_rows = (height * (width * depth * pngfiles.CHANNELS[color_type] // 8
                                              + 2))
                        sizes = [rng.randrange(0, 40) for _ in range(3)] if raw_rows > 50 else None
                        data = pngfiles.encode(
                            width, height, color_type, depth, rows, interlace, palette,
                            trns_data, LEVELS[number % len(LEVELS)],
                            lambda p, y: rng.randrange(5), sizes, before, after)
                        name = "type{}-{}bit-{}-{}{}-{}x{}.png".format(
                            color_type, depth, "adam7" if interlace else "plain",
                            "trns" if trns else "opaque", "-chunks" if before else "", width,
                            height)
                        paths.append(write(folder, name, data))
    paths += special_files(folder, rng)
    return paths


def special_files(folder, rng):
    paths = []
    # Every 16-bit value, as grey and in each colour channel: the rounding to 8 bits of each.
    grey = [[(y * 256 + x,) for x in range(256)] for y in range(256)]
    paths.append(write(folder, "grey16-every-value.png",
                       pngfiles.encode(256, 256, 0, 16, grey, filters=lambda p, y: y % 5)))
    rgb = [[((y * 256 + x), (x * 256 + y), (65535 - y * 256 - x)) for x in range(256)]
           for y in range(256)]
    paths.append(write(folder, "rgb16-every-value.png",
                       pngfiles.encode(256, 256, 2, 16, rgb, interlace=1,
                                       filters=lambda p, y: (y + p) % 5)))
    # A palette longer than the bit depth reaches: the entries past 16 are not used.
    rows = drawing(13, 11, 3, 4, rng, entries=16)
    palette = [(i, 255 - i, i * 3 % 256) for i in range(40)]
    paths.append(write(folder, "palette4-plte-40-entries.png",
                       pngfiles.encode(13, 11, 3, 4, rows, palette=palette)))
    # An animation: its default image is the IDAT one, whatever the frames after it hold.
    rows = drawing(20, 10, 6, 8, rng)
    frame = pngfiles.scanlines(20, 10, 6, 8, drawing(20, 10, 6, 8, rng), 0, lambda p, y: 0)
    actl = pngfiles.chunk(b"acTL", struct.pack(">II", 2, 0))
    fctl = pngfiles.chunk(b"fcTL", struct.pack(">IIIIIHHBB", 0, 20, 10, 0, 0, 1, 10, 0, 0))
    fctl2 = pngfiles.chunk(b"fcTL", struct.pack(">IIIIIHHBB", 1, 20, 10, 0, 0, 1, 10, 0, 0))
    fdat = pngfiles.chunk(b"fdAT", struct.pack(">I", 2) + zlib.compress(frame))
    paths.append(write(folder, "animated.png",
                       pngfiles.encode(20, 10, 6, 8, rows, before=actl + fctl,
                                       after=fctl2 + fdat)))
    return paths


def write(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def source_picture(width, height):
    """An RGBA picture of gradients, noise and a few transparent and half-clear areas."""
    from PIL import Image
    rng = random.Random(7)
    image = Image.new("RGBA", (width, height))
    image.putdata([((x * 5 + y) % 256, (y * 7) % 256, (x * y + rng.randrange(9)) % 256,
                    0 if (x // 9 + y // 7) % 5 == 0 else (255 if x % 3 else 128))
                   for y in range(height) for x in range(width)])
    return image


def pillow_files(folder):
    image = source_picture(67, 41)
    saves = []
    for level in (0, 1, 6, 9):
        forms = [
            ("1bit", image.convert("1"), {}),
            ("grey", image.convert("L"), {}),
            ("grey-trns", image.convert("L"), {"transparency": 5}),
            ("grey-alpha", image.convert("LA"), {}),
            ("grey16", image.convert("I").point(lambda v: v * 257).convert("I;16"), {}),
            ("rgb", image.convert("RGB"), {}),
            ("rgb-trns", image.convert("RGB"), {"transparency": (0, 0, 0)}),
            ("rgba", image, {}),
        ]
        for bits, colors in ((1, 2), (2, 4), (4, 16), (8, 256)):
            paletted = image.convert("RGB").quantize(colors)
            forms.append(("palette{}".format(bits), paletted, {"bits": bits}))
            alphas = bytes((i * 37) % 256 for i in range(colors // 2 + 1))
            forms.append(("palette{}-trns".format(bits), paletted,
                          {"bits": bits, "transparency": alphas}))
        saves += [(name + "-level{}".format(level), picture, dict(options, compress_level=level))
                  for name, picture, options in forms]
    saves.append(("rgba-optimized", image, {"optimize": True}))
    paths = []
    for name, picture, options in saves:
        path = os.path.join(folder, "pillow-" + name + ".png")
        picture.save(path, **options)
        paths.append(path)
    return paths


def magick_files(folder, magick):
    source = os.path.join(folder, "source.png")
    source_picture(71, 43).save(source)
    paths = []
    for color_type, depths in sorted(pngfiles.DEPTHS.items()):
        for depth in depths:
            for interlace in ("None", "PNG"):
                quality = 10 * [1, 6, 9][(color_type + depth) % 3] + 5
                name = "magick-type{}-{}bit-{}.png".format(color_type, depth, interlace.lower())
                prepare = []
                if color_type in (0, 4):
                    prepare = ["-colorspace", "Gray"]
                if color_type == 3:
                    prepare = ["-colors", str(min(256, 1 << depth))]
                if color_type in (0, 2):
                    prepare += ["-alpha", "off"]
                path = os.path.join(folder, name)
                subprocess.run([magick, source] + prepare + [
                    "-interlace", interlace, "-quality", str(quality),
                    "-define", "png:color-type={}".format(color_type),
                    "-define", "png:bit-depth={}".format(depth), path],
                    check=True, capture_output=True, timeout=60)
                paths.append(path)
    return paths


def header(path):
    with open(path, "rb") as source:
        data = source.read(33)
    width, height, depth, color_type, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    return color_type, depth, interlace


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=["forms", "pillow", "magick"])
    parser.add_argument("--png-peer", required=True)
    parser.add_argument("--magick")
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        if args.group == "forms":
            paths = form_files(folder)
        elif args.group == "pillow":
            paths = pillow_files(folder)
        else:
            paths = magick_files(folder, args.magick)
        result = subprocess.run([args.png_peer] + paths, capture_output=True, text=True,
                                timeout=600)
        lines = result.stdout.splitlines()
        forms = set()
        for path, line in zip(paths, lines):
            color_type, depth, interlace = header(path)
            forms.add((color_type, depth, interlace))
            verdict = line[len(path) + 2:]
            print("{} (type {}, {} bits{}): {}".format(os.path.basename(path), color_type, depth,
                                                      ", Adam7" if interlace else "", verdict))
            if not verdict.startswith("same"):
                failures.append(os.path.basename(path) + ": " + verdict)
        if len(lines) != len(paths) or result.returncode not in (0, 1):
            failures.append("png_peer answered {} of {} files: {}".format(
                len(lines), len(paths), result.stderr))
        if args.group == "magick":
            # ImageMagick picks some forms itself; it must still have written these.
            for wanted in [(0, 1, 0), (0, 16, 1), (3, 4, 1), (2, 16, 0), (6, 8, 1), (4, 8, 0)]:
                if wanted not in forms:
                    failures.append("ImageMagick wrote no file of type {}, {} bits, interlace {}"
                                    .format(*wanted))
    for failure in failures:
        print("FAILED: " + failure)
    print("{} files, {} failures".format(len(paths), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
