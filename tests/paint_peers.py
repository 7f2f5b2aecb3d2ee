#!/usr/bin/python3
"""texbatch against paint programs: the TGA files they save, imported by texbatch and exported
again, pixel for pixel against the program's own PNG export of the same image.

  paint_peers.py gimp --texbatch EXE --gimp GIMP_CONSOLE --xvfb-run XVFB_RUN
  paint_peers.py krita --texbatch EXE --fixtures DIR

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
    script += "\n(gimp-quit 0)\n"
    # GIMP keeps its settings in a home of its own, so that no run sees another's, and its swap
    # and temporary files in a folder of its own, which goes with the work folder.
    home = os.path.join(work, "home")
    scratch = os.path.join(work, "tmp")
    os.mkdir(home)
    os.mkdir(scratch)
    gimp = subprocess.run([args.xvfb_run, "-a", args.gimp, "-i", "-d", "-f", "-b", script],
                          cwd=work, capture_output=True, text=True, timeout=240,
                          stdin=subprocess.DEVNULL,
                          env=dict(os.environ, HOME=home, TMPDIR=scratch))
    files = []
    for name, _, _, _ in SAVES:
        tga = os.path.join(work, name + ".tga")
        if os.path.exists(tga) and os.path.exists(tga[:-4] + ".png"):
            files.append(tga)
        else:
            print(gimp.stdout, gimp.stderr)
            failures.append(name + ": GIMP saved no file")
    return files


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=["gimp", "krita"])
    parser.add_argument("--texbatch", required=True)
    parser.add_argument("--gimp")
    parser.add_argument("--xvfb-run")
    parser.add_argument("--fixtures")
    args = parser.parse_args()

    failures = []
    with tempfile.TemporaryDirectory(prefix="texbatch-peers-") as work:
        if args.group == "gimp":
            files = gimp_files(args, work, failures)
        else:
            fixtures = os.path.abspath(args.fixtures)
            files = sorted(os.path.join(fixtures, f) for f in os.listdir(fixtures)
                           if f.endswith(".tga"))
            if not files:
                failures.append("no fixtures in " + args.fixtures)
        for tga in files:
            round_trip(args.texbatch, work, tga, failures)
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
