#!/usr/bin/python3
"""texbatch against paint programs: the TGA files they save, imported by texbatch and exported
again, pixel for pixel against the program's own PNG export of the same image; and the PNG
files they save, imported and exported as PNG again, exact.

  paint_peers.py gimp|gimp-png|gimp-session --texbatch EXE --gimp GIMP_CONSOLE --xvfb-run XVFB_RUN
  paint_peers.py krita|krita-png --texbatch EXE --fixtures DIR
  paint_peers.py pillow-png --texbatch EXE

gimp: GIMP saves, of one picture of 20 x 9 pixels with graded alpha:
  rle-bottom-left   its default: run-length, bottom-left origin
  rle-top-left      run-length, top-left origin
  raw-bottom-left   uncompressed
  flat-24           the image flattened (no alpha): a 24-bit file
  indexed           the image in Indexed mode: colour-mapped, run-length, 32-bit map entries

GIMP's batch save does not use the origin argument of file-tga-save; the plug-in's last values
are set with gimp-procedural-db-set-data and the file is saved with RUN-WITH-LAST-VALS. In GIMP
2.10 the origin value 0 is top-left and 1 bottom-left. The TGA plug-in needs a display, so GIMP
runs under Xvfb (xvfb-run).

krita: the committed fixtures in DIR that Krita made (tests/krita/make_fixtures.py tells how):
each NAME.tga beside the NAME.png that Krita exported of the same picture.

gimp-png, krita-png, pillow-png: PNGs in each program's default settings (GIMP's of the picture
as RGBA, flattened RGB, Indexed with alpha, greyscale; Krita's fixtures, 8 and 16 bits; Pillow's
of every mode it saves). Each is imported for the PC unpaletted, and paletted when it has at
most 256 colours, and the IMG exported with --format png: Pillow must read the same RGBA pixels
from that PNG as from the program's (16-bit samples rounded to 8 bits), and an Indexed PNG
imported paletted must come back with the same palette, entry for entry, and the same indices.

gimp-session: a paletted texture exported as PNG is opened in GIMP, which loads it in Indexed
mode; pixels are painted with palette entries (gimp-drawable-set-pixel on the indices) and the
image saved with GIMP's PNG defaults; imported back, the IMG file is the original with those
pixels' indices changed and nothing else: every other byte, the palette among them, the same.

Each TGA is imported for the PC unpaletted (and paletted when it has at most 256 colours), the
IMG is exported again, and Pillow reads that TGA and GIMP's PNG: both must be the same pixels.
GIMP's PNG export drops the colour of fully transparent pixels (its "save colour values from
transparent pixels" is off by default), while its TGA keeps it; those pixels compare as equal
whatever their colour.
Run by CTest with Debian's /usr/bin/python3, the one that python3-pil is installed for.
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import pngfiles  # noqa: E402

try:
    from PIL import Image
except ImportError:
    print("Pillow is missing: install Debian's python3-pil; .ci/run installs it")
    sys.exit(1)

WIDTH, HEIGHT = 20, 9

SAVES = [
    # name, rle, origin (0 top-left, 1 bottom-left), what is done to the image first
    ("rle-bottom-left", 1, 1, ""),
    ("rle-top-left", 1, 0, ""),
    ("raw-bottom-left", 0, 1, ""),
    ("flat-24", 0, 1, "(gimp-image-flatten image)"),
    ("indexed", 1, 1, "(gimp-image-convert-indexed image CONVERT-DITHER-NONE "
                      "CONVERT-PALETTE-GENERATE 255 FALSE FALSE \"\")"),
]

SCRIPT_HEAD = """
(define (save-tga image rle origin name)
  (let ((drawable (car (gimp-image-get-active-drawable image))))
    (gimp-procedural-db-set-data "file-tga-save" 8 (vector rle 0 0 0 origin 0 0 0))
    (file-tga-save RUN-WITH-LAST-VALS image drawable (string-append name ".tga")
                   (string-append name ".tga") rle origin)
    (file-png-save-defaults RUN-NONINTERACTIVE image drawable (string-append name ".png")
                            (string-append name ".png"))))
"""

SCRIPT_SAVE = """
(let* ((image (car (file-png-load RUN-NONINTERACTIVE "source.png" "source.png"))))
  {prepare}
  (save-tga image {rle} {origin} "{name}")
  (gimp-image-delete image))
"""


def make_source(path):
    """Distinct colours, alpha from 0 to 255, and runs of one colour across row ends."""
    image = Image.new("RGBA", (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if 3 <= y <= 4:
                pixel = (200, 30, 90, 255)
            else:
                pixel = ((x * 12 + y) % 256, y * 28, (x * y * 7) % 256,
                         255 if x < 8 else min(255, x * 13 - 100) if x > 8 else 0)
            image.putpixel((x, y), pixel)
    image.save(path)


def run(args, cwd, timeout=60):
    result = subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=timeout,
                            stdin=subprocess.DEVNULL)
    return result


def seen(pixels):
    """The pixels as a viewer shows them: a fully transparent pixel has no colour."""
    return [(0, 0, 0, 0) if p[3] == 0 else p for p in pixels]


def header(path):
    data = open(path, "rb").read(18)
    return "type {} depth {} map {}x{}-bit descriptor 0x{:02x}".format(
        data[2], data[16], data[5] | data[6] << 8, data[7], data[17])


def round_trip(texbatch, work, tga, failures):
    """Imports tga and exports it again; the pixels must be those of the PNG beside it."""
    name = os.path.basename(tga)[:-len(".tga")]
    png = tga[:-len(".tga")] + ".png"
    expected = seen(Image.open(png).convert("RGBA").getdata())
    width = Image.open(png).width
    colours = len(set(expected))
    print("{}: {} ({} colours)".format(name, header(tga), colours))
    for paletted in (["no", "yes"] if colours <= 256 else ["no"]):
        out = os.path.join(work, "out-" + paletted)
        imported = run([texbatch, "import", tga, "--platform", "pc", "--paletted", paletted,
                        "-o", out, "-f"], work)
        img = os.path.join(out, name + ".img.wpc")
        exported = run([texbatch, "export", img, "-f"], work)
        back = os.path.join(out, name + ".img.tga")
        if imported.returncode != 0 or exported.returncode != 0:
            failures.append("{} paletted {}: {}{}".format(name, paletted, imported.stderr,
                                                          exported.stderr))
            continue
        got = seen(Image.open(back).convert("RGBA").getdata())
        differ = [i for i, (a, b) in enumerate(zip(got, expected)) if a != b]
        if len(got) != len(expected) or differ:
            first = differ[0] if differ else 0
            failures.append("{} paletted {}: {} of {} pixels differ, first at ({}, {}): {} against "
                            "the PNG's {}".format(name, paletted, len(differ), len(expected),
                                                  first % width, first // width, got[first],
                                                  expected[first]))
        else:
            print("  imported (paletted {}) and exported again: the same {} pixels as the "
                  "program's PNG".format(paletted, len(got)))


def gimp_files(args, work, failures):
    """GIMP saves each form of one picture, with its PNG export beside each."""
    make_source(os.path.join(work, "source.png"))
    script = SCRIPT_HEAD + "".join(
        SCRIPT_SAVE.format(name=n, rle=r, origin=o, prepare=p) for n, r, o, p in SAVES)
    gimp = run_gimp(args, work, script)
    files = []
    for name, _, _, _ in SAVES:
        tga = os.path.join(work, name + ".tga")
        if os.path.exists(tga) and os.path.exists(tga[:-4] + ".png"):
            files.append(tga)
        else:
            print(gimp.stdout, gimp.stderr)
            failures.append(name + ": GIMP saved no file")
    return files


def pixels_of(path):
    """Pillow's RGBA pixels of a PNG. Of 16 bits a sample, Pillow keeps the top byte (or clips
    a grey one); these are read here and rounded to 8 bits, (v * 255 + 32767) / 65535, as libpng's
    png_set_scale_16 and texbatch round them."""
    with open(path, "rb") as f:
        data = f.read()
    if data[24] != 16:
        return list(Image.open(path).convert("RGBA").getdata())
    _, _, color_type, rows = pngfiles.samples(data)
    channels = pngfiles.CHANNELS[color_type]
    pixels = []
    for row in rows:
        for i in range(0, len(row), channels):
            v = [(s * 255 + 32767) // 65535 for s in row[i:i + channels]]
            grey = v * 3 if channels <= 2 else v[:3]
            pixels.append(tuple(grey[:3]) + ((v[-1],) if channels in (2, 4) else (255,)))
    return pixels


def palette_of(path):
    """An indexed PNG's entries as RGBA (tRNS for alpha) and its indices; None for another."""
    image = Image.open(path)
    if image.mode != "P":
        return None
    rgb = image.getpalette()
    alphas = image.info.get("transparency", b"")
    if isinstance(alphas, int):
        alphas = bytes(255 if i != alphas else 0 for i in range(alphas + 1))
    entries = [tuple(rgb[i * 3:i * 3 + 3]) + (alphas[i] if i < len(alphas) else 255,)
               for i in range(len(rgb) // 3)]
    return entries, list(image.getdata())


def png_round_trip(texbatch, work, png, failures):
    """Imports a PNG and exports the IMG as PNG again: the same pixels; an Indexed one imported
    paletted, the same palette and indices."""
    name = os.path.basename(png)[:-len(".png")]
    expected = pixels_of(png)
    image = Image.open(png)
    indexed = palette_of(png)
    colours = len(set(expected))
    print("{}: {} {} x {} ({} colours)".format(name, image.mode, image.width, image.height,
                                               colours))
    for paletted in (["no", "yes"] if colours <= 256 else ["no"]):
        out = os.path.join(work, "png-" + paletted)
        imported = run([texbatch, "import", png, "--platform", "pc", "--paletted", paletted,
                        "-o", out, "-f"], work)
        img = os.path.join(out, name + ".img.wpc")
        exported = run([texbatch, "export", "--format", "png", img, "-f"], work)
        back = os.path.join(out, name + ".img.png")
        if imported.returncode != 0 or exported.returncode != 0:
            failures.append("{} paletted {}: {}{}".format(name, paletted, imported.stderr,
                                                          exported.stderr))
            continue
        got = pixels_of(back)
        differ = [i for i, (a, b) in enumerate(zip(got, expected)) if a != b]
        if len(got) != len(expected) or differ:
            first = differ[0] if differ else 0
            failures.append("{} paletted {}: {} of {} pixels differ, first at ({}, {}): {} against "
                            "the program's {}".format(name, paletted, len(differ), len(expected),
                                                      first % image.width, first // image.width,
                                                      got[first], expected[first]))
            continue
        kept = ""
        if paletted == "yes" and indexed is not None:
            if palette_of(back) != indexed:
                failures.append(name + ": imported paletted, its palette or indices changed")
                continue
            kept = ", its palette of {} entries and its indices as they were".format(
                len(indexed[0]))
        print("  imported (paletted {}) and exported again: the same {} pixels{}".format(
            paletted, len(got), kept))


GIMP_PNG_SAVES = [
    # name, what is done to the image before GIMP's PNG export in its default settings
    ("gimp-rgba", ""),
    ("gimp-rgb", "(gimp-image-flatten image)"),
    ("gimp-indexed", "(gimp-image-convert-indexed image CONVERT-DITHER-NONE "
                     "CONVERT-PALETTE-GENERATE 255 FALSE FALSE \"\")"),
    ("gimp-grey", "(gimp-image-convert-grayscale image)"),
    ("gimp-grey-flat", "(gimp-image-convert-grayscale image) (gimp-image-flatten image)"),
]


def run_gimp(args, work, script):
    """GIMP's batch mode under Xvfb, in a home and a temporary folder of its own, which go with
    the work folder, so that no run sees another's settings."""
    home = os.path.join(work, "home")
    scratch = os.path.join(work, "tmp")
    os.makedirs(home, exist_ok=True)
    os.makedirs(scratch, exist_ok=True)
    return subprocess.run([args.xvfb_run, "-a", args.gimp, "-i", "-d", "-f", "-b",
                           script + "\n(gimp-quit 0)\n"],
                          cwd=work, capture_output=True, text=True, timeout=240,
                          stdin=subprocess.DEVNULL, env=dict(os.environ, HOME=home, TMPDIR=scratch))


def gimp_png_files(args, work, failures):
    make_source(os.path.join(work, "source.png"))
    script = "".join("""
(let* ((image (car (file-png-load RUN-NONINTERACTIVE "source.png" "source.png"))))
  {prepare}
  (file-png-save-defaults RUN-NONINTERACTIVE image (car (gimp-image-get-active-drawable image))
                          "{name}.png" "{name}.png")
  (gimp-image-delete image))""".format(name=n, prepare=p) for n, p in GIMP_PNG_SAVES)
    gimp = run_gimp(args, work, script)
    files = []
    for name, _ in GIMP_PNG_SAVES:
        path = os.path.join(work, name + ".png")
        if os.path.exists(path):
            files.append(path)
        else:
            print(gimp.stdout, gimp.stderr)
            failures.append(name + ": GIMP saved no file")
    return files


def pillow_png_files(work):
    source = os.path.join(work, "source.png")
    make_source(source)
    image = Image.open(source)
    paletted = image.convert("RGB").quantize(24)
    saves = {
        "pillow-rgba": (image, {}),
        "pillow-rgb": (image.convert("RGB"), {}),
        "pillow-rgb-trns": (image.convert("RGB"), {"transparency": (200, 30, 90)}),
        "pillow-palette": (paletted, {}),
        "pillow-palette-trns": (paletted, {"transparency": bytes([0, 128, 255, 7])}),
        "pillow-palette-4bit": (image.convert("RGB").quantize(16), {"bits": 4}),
        "pillow-grey": (image.convert("L"), {}),
        "pillow-grey-alpha": (image.convert("LA"), {}),
        "pillow-1bit": (image.convert("1"), {}),
        "pillow-grey16": (image.convert("I").point(lambda v: v * 257).convert("I;16"), {}),
    }
    files = []
    for name, (picture, options) in saves.items():
        path = os.path.join(work, name + ".png")
        picture.save(path, **options)
        files.append(path)
    return files


def gimp_session(args, work, failures):
    """An Indexed export painted in palette in GIMP, saved, and imported back exact."""
    texbatch = args.texbatch
    source = os.path.join(work, "source.png")
    make_source(source)
    # The texture: the picture's colours reduced to 40 opaque ones, as a paletted PC file.
    opaque = Image.open(source).convert("RGB").quantize(40).convert("RGBA")
    opaque.save(os.path.join(work, "wall.png"))
    made = run([texbatch, "import", "wall.png", "--platform", "pc", "--paletted", "yes"], work)
    original = os.path.join(work, "wall.im2.wpc")
    os.rename(original, os.path.join(work, "wall.img.wpc"))
    exported = run([texbatch, "export", "--format", "png", "wall.img.wpc"], work)
    if made.returncode != 0 or exported.returncode != 0:
        failures.append("the texture: " + made.stderr + exported.stderr)
        return
    before = palette_of(os.path.join(work, "wall.img.png"))
    # Two pixels and a run of a row painted with palette entries 5 and 2, by their indices.
    painted = {(3, 4): 5, (4, 4): 5}
    painted.update({(x, 7): 2 for x in range(6, 15)})
    paint = "".join("(gimp-drawable-set-pixel drawable {} {} 1 (vector {}))\n".format(x, y, k)
                    for (x, y), k in painted.items())
    gimp = run_gimp(args, work, """
(let* ((image (car (file-png-load RUN-NONINTERACTIVE "wall.img.png" "wall.img.png")))
       (drawable (car (gimp-image-get-active-drawable image))))
  (gimp-message (string-append "mode " (number->string (car (gimp-image-base-type image)))))
  {paint}
  (file-png-save-defaults RUN-NONINTERACTIVE image drawable "wall.img.png" "wall.img.png")
  (gimp-image-delete image))""".format(paint=paint))
    print("GIMP: " + (gimp.stdout + gimp.stderr).strip().replace("\n", " "))
    if "mode 2" not in gimp.stdout + gimp.stderr:
        failures.append("GIMP did not open the export in Indexed mode")
    after = palette_of(os.path.join(work, "wall.img.png"))
    if after is None or after[0] != before[0]:
        failures.append("GIMP's save has another palette")
        return
    width = Image.open(os.path.join(work, "wall.img.png")).width
    expected = list(before[1])
    for (x, y), k in painted.items():
        expected[y * width + x] = k
    if after[1] != expected:
        failures.append("GIMP's save holds other indices than those painted")
    with open(os.path.join(work, "wall.img.wpc"), "rb") as f:
        img_before = f.read()
    imported = run([texbatch, "import", "wall.img.png"], work)
    print(imported.stdout.strip())
    if imported.returncode != 0:
        failures.append("the import: " + imported.stderr)
        return
    with open(os.path.join(work, "wall.im2.wpc"), "rb") as f:
        img_after = f.read()
    differ = [i for i, (a, b) in enumerate(zip(img_before, img_after)) if a != b]
    print("the IMG file: {} bytes, {} of them changed (the painted pixels are {})".format(
        len(img_after), len(differ), len(painted)))
    if len(img_after) != len(img_before) or len(differ) != len(painted):
        failures.append("the IMG file changed in {} bytes, not in the {} painted pixels'".format(
            len(differ), len(painted)))
    again = run([texbatch, "export", "--format", "png", "wall.im2.wpc"], work)
    if again.returncode != 0 or palette_of(os.path.join(work, "wall.im2.png")) != after:
        failures.append("the imported file exported again is not GIMP's picture and palette")
    else:
        print("exported again: GIMP's palette of {} entries and its indices".format(
            len(after[0])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=["gimp", "gimp-png", "gimp-session", "krita",
                                          "krita-png", "pillow-png"])
    parser.add_argument("--texbatch", required=True)
    parser.add_argument("--gimp")
    parser.add_argument("--xvfb-run")
    parser.add_argument("--fixtures")
    args = parser.parse_args()

    failures = []
    with tempfile.TemporaryDirectory(prefix="texbatch-peers-") as work:
        if args.group == "gimp":
            files = gimp_files(args, work, failures)
        elif args.group == "gimp-png":
            files = gimp_png_files(args, work, failures)
        elif args.group == "pillow-png":
            files = pillow_png_files(work)
        elif args.group == "gimp-session":
            gimp_session(args, work, failures)
            files = []
        else:
            ending = ".png" if args.group == "krita-png" else ".tga"
            fixtures = os.path.abspath(args.fixtures)
            files = sorted(os.path.join(fixtures, f) for f in os.listdir(fixtures)
                           if f.endswith(ending))
            if not files:
                failures.append("no fixtures in " + args.fixtures)
        for picture in files:
            if picture.endswith(".png"):
                png_round_trip(args.texbatch, work, picture, failures)
            else:
                round_trip(args.texbatch, work, picture, failures)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
