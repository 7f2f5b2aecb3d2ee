#!/usr/bin/python3
"""texout and texin against real programs: Python's Pillow and ImageMagick.

  peer_test.py GROUP --texout EXE --texin EXE --magick EXE [--png-probe EXE]

GROUP is one of
  texout-tga     IMG files of both variants exported by texout, opened by Pillow and ImageMagick
  pillow-files   TGAs saved by Pillow (raw and run-length, bottom-left and top-left origin)
  magick-files   TGAs saved by ImageMagick (its default and -compress RLE)
  png-writer     PNGs written by our writer (through png_probe), decoded by Pillow and ImageMagick

Each file saved by a peer is imported by texin for both variants, unpaletted and paletted; the
IMG must hold the picture bottom row first, and texout's TGA of it must be the picture again
when Pillow reads it. One line per peer file tells what it held and what each reader showed.

Pillow honours a TGA's origin bits when reading and writing, so it says what a file's picture
is. Debian's ImageMagick 6 applies the origin only when asked with -auto-orient, and its writer
stores the top row first under a bottom-left descriptor; a file it wrote is therefore judged by
what ImageMagick itself shows of it with -auto-orient, which is what Pillow shows too.

Run by CTest with Debian's /usr/bin/python3, the one that python3-pil is installed for.
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib

FAILURES = []

# What to install when a peer is missing.
PIL_HINT = ("Pillow is missing for {}: install Debian's python3-pil "
            "(apt-get install python3-pil); .ci/run installs it")
MAGICK_HINT = ("ImageMagick's convert is missing ({!r}): install Debian's imagemagick "
               "(apt-get install imagemagick); .ci/run installs it")


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED: " + what)
    return condition


# A picture is its width, its height and its rows top row first, each pixel an (r, g, b, a)
# tuple, as Pillow and ImageMagick hand them out.

def make_picture(width, height, colors, run=None):
    """colors distinct colours with varied alpha (0 and 255 among them), scattered so that no
    flip or mirror of the picture is the picture; run = (first, end) pixels, counted top row
    first, that take one more colour, so that run-length writers have a run over row ends."""
    alphas = [255, 0, 128, 37, 200, 90, 254, 1]
    palette = [((k * 37 + 5) % 256, (255 - k * 11) % 256, (k * 91 + 13) % 256,
                alphas[k % len(alphas)]) for k in range(colors + 1)]
    pixels = [palette[(i * 5 + i // 3 + i * i) % colors] for i in range(width * height)]
    if run:
        pixels[run[0]:run[1]] = [palette[colors]] * (run[1] - run[0])
    rows = [pixels[y * width:(y + 1) * width] for y in range(height)]
    assert rows != rows[::-1] and rows != [row[::-1] for row in rows], "a symmetric picture"
    return width, height, rows


PICTURES = {
    # Sides that are not powers of two: the paletted canvas is 8 x 8, so 34 pixels pad it.
    "6x5": make_picture(6, 5, 7),
    # A run from the first row into the third; a 32 x 16 canvas.
    "20x9": make_picture(20, 9, 30, run=(15, 50)),
}


def bottom_first_bgra(picture):
    """The picture as an unpaletted IMG body holds it: bottom row first, blue green red alpha."""
    _, _, rows = picture
    return b"".join(bytes([b, g, r, a]) for row in reversed(rows) for (r, g, b, a) in row)


def colors_of(picture):
    return [pixel for row in picture[2] for pixel in row]


def flipped(picture):
    width, height, rows = picture
    return width, height, rows[::-1]


def describe(have, want):
    """How a picture that was read relates to the one wanted."""
    if have is None:
        return "unreadable"
    if have == want:
        return "as drawn"
    if have[:2] == want[:2] and have == flipped(want):
        return "upside down"
    if have[:2] == want[:2] and have[2] == [row[::-1] for row in want[2]]:
        return "mirrored"
    return "different pixels"


# Peers.

def pillow_read(path, palette=False):
    """A picture's RGBA pixels; None for any other form, unless a palette one is allowed."""
    from PIL import Image
    with Image.open(path) as image:
        if palette and image.mode == "P":
            image = image.convert("RGBA")
        if image.mode != "RGBA":
            return None
        width, height = image.size
        pixels = list(image.getdata())
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def pillow_save(picture, path, rle, top_left):
    from PIL import Image
    width, height, rows = picture
    image = Image.new("RGBA", (width, height))
    image.putdata([pixel for row in rows for pixel in row])
    options = {"compression": "tga_rle" if rle else None}
    if top_left:
        options["orientation"] = 1
    image.save(path, **options)


def magick_read(magick, path, auto_orient=True):
    """What ImageMagick shows of a file: -auto-orient applies the file's origin."""
    size = subprocess.run([magick, path, "-format", "%w %h", "info:"], capture_output=True,
                          text=True, check=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    command = [magick, path] + (["-auto-orient"] if auto_orient else []) + ["-depth", "8",
                                                                           "rgba:-"]
    data = subprocess.run(command, capture_output=True, check=True).stdout
    if len(data) != width * height * 4:
        return None
    pixels = [tuple(data[i:i + 4]) for i in range(0, len(data), 4)]
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def magick_save(magick, picture, path, rle):
    width, height, rows = picture
    raw = path + ".rgba"
    with open(raw, "wb") as out:
        out.write(b"".join(bytes(pixel) for row in rows for pixel in row))
    command = [magick, "-size", "{}x{}".format(width, height), "-depth", "8", "rgba:" + raw]
    command += ["-compress", "RLE"] if rle else []
    subprocess.run(command + [path], check=True)
    os.remove(raw)


# The files themselves.

def tga_summary(data):
    """The header fields a reader goes by, and whether run-length packets cross row ends."""
    id_length, map_type, image_type = data[0], data[1], data[2]
    map_length, map_bits = struct.unpack_from("<HB", data, 5)
    width, height, depth, descriptor = struct.unpack_from("<HHBB", data, 12)
    text = "type {} depth {} descriptor 0x{:02X}".format(image_type, depth, descriptor)
    if id_length or map_type:
        text += " id {} map {}x{}".format(id_length, map_length, map_bits)
    text += ", footer" if data.endswith(b"TRUEVISION-XFILE.\0") else ", no footer"
    if image_type == 10 and width:
        at = 18 + id_length + (map_length * ((map_bits + 7) // 8) if map_type else 0)
        done, crossing = 0, False
        while done < width * height and at < len(data):
            count = (data[at] & 0x7F) + 1
            crossing |= done // width != (done + count - 1) // width
            at += 1 + (4 if data[at] & 0x80 else 4 * count)
            done += count
        text += ", packets cross rows" if crossing else ", packets end at rows"
    return image_type, depth, text


def img_fields(data, pc):
    """Palette size, width and height at the variant's offsets."""
    if pc:
        palette_bytes, = struct.unpack_from("<I", data, 8)
        width, height = struct.unpack_from("<HH", data, 12)
    else:
        palette_bytes, = struct.unpack_from("<I", data, 4)
        width, height = struct.unpack_from("<HH", data, 8)
    return palette_bytes, width, height


def make_img(pc, picture):
    """An unpaletted IMG of the picture, its header byte by byte as the game's files have it."""
    width, height, _ = picture
    header = bytearray(28)
    if pc:
        header[0:7] = bytes([0x0D, 0xD0, 0xAD, 0xAB, 0x02, 0x00, 0x14])
        header[12:20] = struct.pack("<HHHH", width, height, width, height)
        header[20:22] = bytes([0x01, 0x20])
        header[25] = 0x0A
        header[26:28] = struct.pack("<H", height)
    else:
        header[0:4] = bytes([0x06, 0x00, 0x28, 0x00])
        header[8:16] = struct.pack("<HHHH", width, height, width, height)
        header[16:18] = bytes([0x01, 0x20])
        header[20] = 0x01
        header[24] = 0x28
    return bytes(header) + bottom_first_bgra(picture)


# The tools.

def run_tool(exe, folder, args):
    """Runs a tool on a file in folder; true when it reports success."""
    result = subprocess.run([exe] + args, cwd=folder, stdin=subprocess.DEVNULL,
                            capture_output=True)
    ok = result.returncode == 0 and b"File was successfully converted!" in result.stdout
    return check(ok, "{} {} did not succeed:\n{}".format(
        os.path.basename(exe), " ".join(args), result.stdout.decode("latin-1")))


def check_img(data, pc, compressed, picture, what):
    """The IMG holds the picture bottom row first: unpaletted, its body byte for byte; paletted,
    a palette of exactly the picture's colours, and indices that name every pixel of the
    picture once and the bottom-left pixel's colour for each padding pixel of the canvas (the
    tile order only moves indices about, so counting them needs no tile order)."""
    width, height, rows = picture
    palette_bytes, have_width, have_height = img_fields(data, pc)
    check((have_width, have_height) == (width, height), what + ": sides in the IMG header")
    if not compressed:
        check(palette_bytes == 0, what + ": unpaletted, no palette")
        return check(data[28:] == bottom_first_bgra(picture), what + ": body is the picture "
                     "bottom row first")
    palette = [tuple(data[28 + i + k] for k in (2, 1, 0, 3)) for i in range(0, palette_bytes, 4)]
    indices = data[28 + palette_bytes:]
    pixels = colors_of(picture)
    if not check(sorted(palette) == sorted(set(pixels)), what + ": palette of the picture's "
                 "colours"):
        return False
    if not check(max(indices) < len(palette), what + ": indices inside the palette"):
        return False
    padding = len(indices) - width * height
    want = {color: pixels.count(color) for color in palette}
    want[rows[-1][0]] += padding
    have = {color: 0 for color in palette}
    for index in indices:
        have[palette[index]] += 1
    return check(padding >= 0 and have == want,
                 what + ": index counts (padding {} with the bottom-left pixel)".format(padding))


def import_and_back(tools, folder, name, picture):
    """texin on folder/name for both variants, unpaletted and paletted, then texout back."""
    notes = []
    for pc in (True, False):
        for compressed in (False, True):
            what = "{} {}{}".format(name, "PC" if pc else "Xbox",
                                    " paletted" if compressed else "")
            if not run_tool(tools.texin, folder, [name, "1" if pc else "2",
                                                  "1" if compressed else "0"]):
                notes.append(what + " failed")
                continue
            stem = name[:-5] + "2."
            img = stem + ("wpc" if pc else "xbx")
            with open(os.path.join(folder, img), "rb") as source:
                ok = check_img(source.read(), pc, compressed, picture, what)
            back = stem + "tga"
            if run_tool(tools.texout, folder, [img, "1" if pc else "2"]):
                read = pillow_read(os.path.join(folder, back))
                ok &= check(read == picture, what + ": texout's TGA read by Pillow is " +
                            describe(read, picture))
            notes.append("{}: {}".format(what, "IMG holds the picture bottom row first, "
                                         "texout's TGA of it is the picture" if ok else "WRONG"))
    return notes


def group_texout_tga(tools, folder):
    for label, picture in PICTURES.items():
        for pc in (True, False):
            name = "t{}.img.{}".format(label, "wpc" if pc else "xbx")
            with open(os.path.join(folder, name), "wb") as out:
                out.write(make_img(pc, picture))
            if not run_tool(tools.texout, folder, [name, "1" if pc else "2"]):
                continue
            tga = os.path.join(folder, name[:-3] + "tga")
            with open(tga, "rb") as source:
                summary = tga_summary(source.read())[2]
            by_pillow = describe(pillow_read(tga), picture)
            by_magick = describe(magick_read(tools.magick, tga), picture)
            unoriented = describe(magick_read(tools.magick, tga, auto_orient=False), picture)
            check(by_pillow == "as drawn", name + ": Pillow shows texout's TGA " + by_pillow)
            check(by_magick == "as drawn", name + ": ImageMagick -auto-orient shows texout's "
                  "TGA " + by_magick)
            print("texout {} -> {}: {}; Pillow: {}; ImageMagick -auto-orient: {}, without it: {}"
                  .format(name, os.path.basename(tga), summary, by_pillow, by_magick,
                          unoriented))


def report_peer_file(tools, folder, name, picture, source, want_type):
    """One line on a peer's file, then texin and texout on it."""
    path = os.path.join(folder, name)
    with open(path, "rb") as peer:
        data = peer.read()
    image_type, depth, summary = tga_summary(data)
    check((image_type, depth) == (want_type, 32),
          "{}: the peer wrote {}, not a 32-bit type {}".format(name, summary, want_type))
    by_pillow = describe(pillow_read(path), source)
    by_magick = describe(magick_read(tools.magick, path), source)
    print("{} ({} bytes): {}; the picture drawn for it shown by Pillow {}, by ImageMagick "
          "-auto-orient {}".format(name, len(data), summary, by_pillow, by_magick))
    for note in import_and_back(tools, folder, name, picture):
        print("    " + note)


def group_pillow_files(tools, folder):
    for label, picture in PICTURES.items():
        for rle in (False, True):
            for top_left in (False, True):
                name = "p{}-{}-{}.img.tga".format(label, "rle" if rle else "raw",
                                                  "top" if top_left else "bottom")
                pillow_save(picture, os.path.join(folder, name), rle, top_left)
                if check(pillow_read(os.path.join(folder, name)) == picture,
                         name + ": Pillow reads back what it saved"):
                    report_peer_file(tools, folder, name, picture, picture, 10 if rle else 2)
        # Pillow's plain save and texout's TGA of the same picture, byte for byte.
        plain = os.path.join(folder, "p{}-raw-bottom.img.tga".format(label))
        back = os.path.join(folder, "p{}-raw-bottom.im2.tga".format(label))
        if os.path.exists(back):
            with open(plain, "rb") as a, open(back, "rb") as b:
                same = a.read() == b.read()
            print("    texout's TGA of {} and Pillow's raw bottom-left save: {}".format(
                label, "the same bytes" if same else "different bytes"))


def group_magick_files(tools, folder):
    for label, drawing in PICTURES.items():
        for rle in (False, True):
            name = "m{}-{}.img.tga".format(label, "rle" if rle else "default")
            path = os.path.join(folder, name)
            magick_save(tools.magick, drawing, path, rle)
            # The file's picture is what ImageMagick shows of it with -auto-orient.
            picture = magick_read(tools.magick, path)
            if not check(picture is not None, name + ": ImageMagick reads its own file"):
                continue
            check(pillow_read(path) == picture,
                  name + ": Pillow and ImageMagick -auto-orient show the same picture")
            report_peer_file(tools, folder, name, picture, drawing, 10 if rle else 2)


def png_chunks(data):
    """The chunk types in order, and the IDAT data joined."""
    types, idat, at = [], b"", 8
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        types.append(kind.decode("latin-1"))
        if kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    return types, idat


def png_pictures():
    """Pictures for the writer: 1 x 1 opaque and clear, odd sides, single rows and columns, a
    smooth one, one of near ties between neighbours, one of noise large enough to need
    several IDAT chunks, and ones of exactly 256 and 257 colours, with alpha and without."""
    import random
    rng = random.Random(18)

    def drawn(width, height, pixel):
        return width, height, [[pixel(x, y) for x in range(width)] for y in range(height)]

    def noise(x, y):
        return tuple(rng.randrange(256) for _ in range(3)) + (rng.choice([0, 255, rng.randrange(256)]),)

    def smooth(x, y):
        return ((x * 7 + y) % 256, (y * 5 + x * x // 9) % 256, (x * y // 4) % 256,
                255 if (x // 8 + y // 8) % 3 else (x * 16) % 256)

    def ties(x, y):
        # Left, above and above-left often leave the Paeth predictor a tie to break.
        v = (3 * y - 6 * x + (x * y) % 5) % 256
        return (v, (v + x) % 256, (2 * v) % 256, 255)

    return {
        "1x1-opaque": drawn(1, 1, lambda x, y: (10, 200, 30, 255)),
        "1x1-clear": drawn(1, 1, lambda x, y: (10, 200, 30, 0)),
        "6x5": PICTURES["6x5"],
        "20x9": PICTURES["20x9"],
        "7x1": drawn(7, 1, noise),
        "1x9": drawn(1, 9, noise),
        "161x97-smooth": drawn(161, 97, smooth),
        "40x30-ties": drawn(40, 30, ties),
        "333x211-noise": drawn(333, 211, noise),
        "16x16-256-opaque": drawn(16, 16, lambda x, y: (x * 16, y * 16, 7, 255)),
        "16x16-256-alpha": drawn(16, 16, lambda x, y: (x, y, 9, 255 if x < 15 else y * 16)),
        "257x3-257": drawn(257, 3, lambda x, y: (x % 256, x // 256, 0, 255)),
        "40x20-2-first-opaque": drawn(40, 20, lambda x, y: (1, 2, 3, 255 if x < 20 else 0)),
    }


def group_png_writer(tools, folder):
    """A picture of at most 256 colours is written with a palette (PLTE, tRNS up to the last entry
    not opaque) and rows of entries with no filter; any other as RGBA, rows filtered by Up."""
    filters = {True: set(), False: set()}
    for label, picture in png_pictures().items():
        width, height, rows = picture
        colours = {pixel for row in rows for pixel in row}
        palette = len(colours) <= 256
        raw = os.path.join(folder, label + ".bgra")
        png = os.path.join(folder, label + ".png")
        with open(raw, "wb") as out:
            out.write(bottom_first_bgra(picture))
        result = subprocess.run([tools.png_probe, str(width), str(height), raw, png],
                                capture_output=True, text=True, timeout=60)
        if not check(result.returncode == 0, label + ": png_probe failed: " + result.stderr):
            continue
        with open(png, "rb") as source:
            data = source.read()
        types, idat = png_chunks(data)
        colour_type = data[8 + 8 + 9]
        check(colour_type == (3 if palette else 6), label + ": colour type {}".format(colour_type))
        alpha = any(pixel[3] != 255 for pixel in colours)
        want = ["IHDR"] + (["PLTE"] + (["tRNS"] if alpha else []) if palette else [])
        check(types[:len(want)] == want and types[-1] == "IEND" and
              set(types[len(want):-1]) == {"IDAT"}, label + ": chunks " + " ".join(types))
        stream = zlib.decompress(idat)
        row_bytes = 1 + width * (1 if palette else 4)
        check(len(stream) == height * row_bytes, label + ": inflated size")
        used = sorted({stream[y * row_bytes] for y in range(height)})
        filters[palette].update(used)
        by_pillow = describe(pillow_read(png, palette=True), picture)
        by_magick = describe(magick_read(tools.magick, png), picture)
        check(by_pillow == "as drawn", label + ": Pillow shows " + by_pillow)
        check(by_magick == "as drawn", label + ": ImageMagick shows " + by_magick)
        print("{} ({} bytes, {} IDAT, {}, row filters {}): Pillow {}, ImageMagick {}".format(
            label, len(data), types.count("IDAT"), "palette" if palette else "RGBA", used,
            by_pillow, by_magick))
        if label.endswith("noise"):
            check(types.count("IDAT") > 1, label + ": meant to span several IDAT chunks")
    check(filters[False] == {2}, "every RGBA row filtered by Up, not {}".format(
        sorted(filters[False])))
    check(filters[True] == {0}, "every palette row unfiltered, not {}".format(
        sorted(filters[True])))


GROUPS = {
    "texout-tga": group_texout_tga,
    "pillow-files": group_pillow_files,
    "magick-files": group_magick_files,
    "png-writer": group_png_writer,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--texout", required=True)
    parser.add_argument("--texin", required=True)
    parser.add_argument("--magick", required=True)
    parser.add_argument("--png-probe")
    tools = parser.parse_args()
    tools.texout, tools.texin = os.path.abspath(tools.texout), os.path.abspath(tools.texin)
    try:
        import PIL.Image  # noqa: F401
    except ImportError:
        print(PIL_HINT.format(sys.executable))
        return 1
    if not os.access(tools.magick, os.X_OK):
        print(MAGICK_HINT.format(tools.magick))
        return 1
    with tempfile.TemporaryDirectory(prefix="texconv-peers-") as folder:
        GROUPS[tools.group](tools, folder)
    if FAILURES:
        print("{} check(s) failed".format(len(FAILURES)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
