#!/usr/bin/python3
"""Explorer's thumbnails under wine: texthumb.dll registered by texbatch.exe --register, found,
created and asked for thumbnails by tests/wine/thumbnail_harness.cpp as Explorer asks, and
removed again by --unregister.

  thumbnail_test.py --wrapper WINE-RUN --windows TEXBATCH.exe --harness HARNESS.exe
                    --texbatch TEXBATCH --samples DIR --hostile DIR --hostile-png DIR

- The registration writes the keys Explorer reads, for this user only, twice with the same
  result; --unregister, twice, leaves the user's classes as they were before, a file type key
  another program wrote included.
- Each texture's bitmap (IMG, TGA and PNG files alike) is 32-bit ARGB and holds the pixels of the native texbatch's thumbnail
  of the same file: the gallery's at 160 pixels, texbatch thumbnail's at 48 and 256. Every
  hostile fixture the gallery cannot read is refused with a failure HRESULT and no bitmap; the
  ones it reads give its thumbnail.
- Calls out of order are refused, and one handler asked twice gives the same bitmap twice.

Run by CTest with Debian's /usr/bin/python3, the one python3-pil is installed for.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

FAILURES = []
DEADLINE = 120  # seconds for any one program run
CLASSES = r"HKEY_CURRENT_USER\Software\Classes"
CLSID = "{55328F75-441C-428D-B867-3CD839461CB4}"
ENTRY = r"ShellEx\{E357FCCD-A995-4576-B01F-234630154E96}"
# The file type key another program made, which the registration must leave as it found it.
FOREIGN = CLASSES + r"\.xbx"


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED: " + what)
    return condition


def run(command, **kwargs):
    """A program in a session of its own, so that on its deadline it and every process it
    started are ended together."""
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, start_new_session=True, **kwargs) as process:
        try:
            out, err = process.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            raise
    return subprocess.CompletedProcess(command, process.returncode,
                                       out.decode("utf-8", "replace"),
                                       err.decode("utf-8", "replace"))


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(args, *command):
    return run([args.wrapper] + list(command))


def classes(args, folder):
    """The user's classes as regedit exports them, one line each, the header left out."""
    exported = os.path.join(folder, "classes.reg")
    result = wine(args, "regedit", "/E", windows_path(exported), CLASSES)
    check(result.returncode == 0, "regedit exports the user's classes: " + result.stderr)
    with open(exported, "rb") as f:
        text = f.read().decode("utf-16")
    os.remove(exported)
    return [line for line in text.splitlines()[1:] if line.strip()]


def reg_default(args, key):
    result = wine(args, "reg", "query", key, "/ve")
    if result.returncode != 0:
        return None
    for line in result.stdout.splitlines():
        if "REG_SZ" in line:
            return line.split("REG_SZ", 1)[1].strip()
    return ""


def write_img(path, width, height, pixel):
    """An unpaletted PC IMG file: the header texin writes, then the pixels bottom row first."""
    header = bytes([0x0D, 0xD0, 0xAD, 0xAB, 0x02, 0x00, 0x14, 0x00]) + struct.pack(
        "<IHHHHBBBHBH", 0, width, height, width, height, 0x01, 0x20, 0x00, 0, 0x0A, height)
    with open(path, "wb") as f:
        f.write(header)
        for y in range(height):
            f.write(b"".join(bytes(pixel(x, y)) for x in range(width)))


def pixels_of(image):
    """RGBA bytes, top row first, of a picture Pillow opened."""
    return image.convert("RGBA").tobytes()


def fixtures(args, folder):
    """The textures to draw, and the hostile ones in a folder of their own; each of those is
    also copied to the name the harness is given, ending in .wpc or .xbx."""
    textures = os.path.join(folder, "textures")
    os.mkdir(textures)
    for name in ("sample.img.wpc", "sample.img.xbx"):
        shutil.copy(os.path.join(args.samples, name), textures)
    # Reduced by the box filter, with soft alpha; one side of a single pixel.
    write_img(os.path.join(textures, "soft.img.wpc"), 300, 200,
              lambda x, y: (x % 256, y, (x * y) % 256, (x + y) % 256))
    write_img(os.path.join(textures, "line.img.wpc"), 1, 300,
              lambda x, y: (y % 256, 0, 255 - y % 256, 255))
    # PNG files as texbatch exports them: RGBA, and a palette PNG.
    for name in ("soft.img.wpc", "sample.img.wpc"):
        result = run([args.texbatch, "export", "--format", "png", "-q", "-o", textures,
                      os.path.join(textures, name)])
        check(result.returncode == 0, "texbatch export --format png {}: {}".format(
            name, result.stderr))
    hostile = os.path.join(folder, "hostile")
    shutil.copytree(args.hostile, hostile, ignore=shutil.ignore_patterns("*.py"))
    for name in os.listdir(args.hostile_png):
        if not name.endswith(".py"):
            shutil.copy(os.path.join(args.hostile_png, name), hostile)
    return textures, hostile


def shown_name(name):
    """The handler is found by the last part of a name, and judges the content alone."""
    return name if name.endswith((".wpc", ".xbx")) else name + ".wpc"


def gallery_thumbs(args, source, folder):
    """The native gallery's thumbnails of the files in source: name -> PNG path, or None for a
    file the gallery could not read."""
    out = os.path.join(folder, "gallery-" + os.path.basename(source))
    run([args.texbatch, "gallery", source, "-o", out, "--platform", "auto"])
    thumbs = {}
    for name in os.listdir(source):
        png = os.path.join(out, "thumbs", name + ".png")
        thumbs[name] = png if os.path.exists(png) else None
    return thumbs


def harness(args, side, out, files):
    """The harness's line for each file: name -> its text after "NAME: "."""
    result = wine(args, args.harness, str(side), windows_path(out),
                  *[windows_path(f) for f in files])
    check(result.returncode == 0, "the harness ran the calls as expected (status {}): {}{}".format(
        result.returncode, result.stdout, result.stderr))
    lines = {}
    for line in result.stdout.splitlines():
        name, _, said = line.rstrip("\r").partition(": ")
        lines[name] = said
    return result.stdout, lines


def compare(image_module, out, name, said, want_png, what):
    if want_png is None:
        check(said.startswith("failed 0x8"), "{} {}: refused with a failure HRESULT, not '{}'"
              .format(what, name, said))
        check(not os.path.exists(os.path.join(out, name + ".tga")),
              "{} {}: no bitmap for a refused file".format(what, name))
        return
    with image_module.open(want_png) as want:
        width, height = want.size
        want_pixels = pixels_of(want)
    if not check(said == "{} x {} ARGB".format(width, height),
                 "{} {}: '{}', not {} x {} ARGB".format(what, name, said, width, height)):
        return
    with image_module.open(os.path.join(out, name + ".tga")) as got:
        check(pixels_of(got) == want_pixels,
              "{} {}: the bitmap's pixels are not those of the native thumbnail".format(what, name))


def registration(args, folder):
    """Registers (twice), returns the classes as they were before."""
    wine(args, args.windows, "--unregister")  # what an earlier run left, if it stopped midway
    wine(args, "reg", "add", FOREIGN, "/ve", "/d", "otherapp.xbx", "/f")
    before = classes(args, folder)
    for attempt in ("first", "second"):
        result = wine(args, args.windows, "--register")
        check(result.returncode == 0 and "registered" in result.stdout,
              "--register, {} time: status {}, {}{}".format(attempt, result.returncode,
                                                            result.stdout, result.stderr))
    dll = os.path.join(os.path.dirname(args.windows), "texthumb.dll")
    for file_type in (".wpc", ".xbx"):
        check(reg_default(args, CLASSES + "\\" + file_type + "\\" + ENTRY) == CLSID,
              "the thumbnail entry of {} names the handler's class".format(file_type))
    server = reg_default(args, CLASSES + r"\CLSID" + "\\" + CLSID + r"\InprocServer32")
    check(server is not None and server.lower() == windows_path(dll).lower(),
          "the class's server is {}, not {}".format(server, windows_path(dll)))
    check(reg_default(args, FOREIGN) == "otherapp.xbx", "the other program's .xbx type is kept")
    return before


def unregistration(args, folder, before):
    for attempt in ("first", "second"):
        result = wine(args, args.windows, "--unregister")
        check(result.returncode == 0, "--unregister, {} time: status {}, {}".format(
            attempt, result.returncode, result.stderr))
    after = classes(args, folder)
    check(after == before, "--unregister leaves the user's classes as they were:\n  " +
          "\n  ".join(sorted(set(after) ^ set(before))))
    wine(args, "reg", "delete", FOREIGN, "/f")


def main():
    parser = argparse.ArgumentParser()
    for name in ("wrapper", "windows", "harness", "texbatch", "samples", "hostile",
                 "hostile-png"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    try:
        from PIL import Image
    except ImportError:
        print("Pillow is missing for {}: install Debian's python3-pil; .ci/run installs it"
              .format(sys.executable))
        return 1
    folder = tempfile.mkdtemp(prefix="thumbnail-test-")
    try:
        textures, hostile = fixtures(args, folder)
        before = registration(args, folder)
        try:
            for source in (textures, hostile):
                thumbs = gallery_thumbs(args, source, folder)
                out = os.path.join(folder, "out-" + os.path.basename(source))
                given = os.path.join(folder, "given-" + os.path.basename(source))
                os.mkdir(out)
                os.mkdir(given)
                for name in thumbs:
                    shutil.copy(os.path.join(source, name), os.path.join(given, shown_name(name)))
                files = [os.path.join(given, shown_name(name)) for name in sorted(thumbs)]
                shown, lines = harness(args, 160, out, files)
                check(shown.startswith("handler "), "the harness says where it found the handler")
                for name in sorted(thumbs):
                    compare(Image, out, shown_name(name), lines.get(shown_name(name), "no line"),
                            thumbs[name], os.path.basename(source))
            # Explorer's other sizes against texbatch thumbnail's.
            given = os.path.join(folder, "given-textures")
            for side in (48, 256):
                out = os.path.join(folder, "out-{}".format(side))
                os.mkdir(out)
                names = sorted(os.listdir(textures))
                _, lines = harness(args, side, out,
                                   [os.path.join(given, shown_name(n)) for n in names])
                for name in names:
                    png = os.path.join(folder, "{}-{}.png".format(name, side))
                    made = run([args.texbatch, "thumbnail", os.path.join(textures, name), png,
                                str(side)])
                    check(made.returncode == 0, "texbatch thumbnail {} {}: {}".format(
                        name, side, made.stderr))
                    compare(Image, out, shown_name(name), lines.get(shown_name(name), "no line"),
                            png, "at {} pixels".format(side))
            result = wine(args, args.harness, "--calls",
                          windows_path(os.path.join(textures, "soft.img.wpc")))
            check(result.returncode == 0, "calls out of order are refused:\n" + result.stdout)
        finally:
            unregistration(args, folder, before)
        result = wine(args, args.harness, "16", windows_path(folder),
                      windows_path(os.path.join(textures, "sample.img.wpc")))
        check(result.returncode == 2 and "no thumbnail handler" in result.stdout,
              "no handler is found once unregistered: " + result.stdout)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if FAILURES:
        print("{} checks failed".format(len(FAILURES)))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
