#!/usr/bin/python3
"""texbatch gallery, the page opened in a real browser (headless Chromium) and its folders.

  gallery_test.py GROUP --texbatch EXE [options]

GROUP is one of
  browser    the gallery of the bundled samples and two pictures of our own (one with
             transparent pixels, one large enough to be reduced): Chromium's screenshot shows
             each thumbnail exactly, alpha over the checkerboard; ?filter=NAME leaves that card
             alone in the page Chromium builds (--dump-dom)
  hostile    the gallery of the hostile fixtures: one card per file, the unreadable ones saying
             why, every PNG one that Pillow reads; no crash
  rerun      a second run over the same folder replaces the gallery without --force; a thumbs
             folder that is not ours is kept unless --force
  wine       texbatch.exe under wine (--windows, --wrapper) makes the same gallery, byte for
             byte, as the native texbatch

Run by CTest with Debian's /usr/bin/python3, the one that python3-pil is installed for.
"""

import argparse
import html.parser
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

FAILURES = []
DEADLINE = 120  # seconds for any one program run

CHROMIUM_HINT = "Chromium is missing ({!r}): install Debian's chromium; .ci/run installs it"
PIL_HINT = "Pillow is missing for {}: install Debian's python3-pil; .ci/run installs it"


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED: " + what)
    return condition


def run(command, **kwargs):
    """Runs a program in a session of its own, so that on its deadline it and every process it
    started (Chromium's helpers, wine's) are ended together."""
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, start_new_session=True, **kwargs) as process:
        try:
            out, err = process.communicate(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            raise
    return subprocess.CompletedProcess(command, process.returncode, out, err)


def texbatch(args, extra, folder):
    return run([args.texbatch, "gallery"] + extra, cwd=folder)


def chromium(args, folder, url, *what):
    """Chromium, headless, with a profile of its own inside folder and nothing fetched."""
    profile = tempfile.mkdtemp(prefix="chromium-", dir=folder)
    command = [args.chromium, "--headless", "--disable-gpu", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--force-device-scale-factor=1",
               "--force-color-profile=srgb", "--hide-scrollbars", "--window-size=1200,900"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    result = run(command + list(what) + [url])
    shutil.rmtree(profile, ignore_errors=True)
    return result


def file_url(path, query=""):
    from urllib.parse import quote
    return "file://" + quote(os.path.abspath(path)) + query


# The page as Chromium built it: its cards, each with its attributes and the text of its parts.

class Cards(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.cards, self.depth, self.part = [], 0, None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = (attrs.get("class") or "").split()
        if self.depth == 0 and "card" in classes:
            self.cards.append({"attrs": attrs, "bad": "bad" in classes, "text": {},
                               "swatches": [], "img": None})
            self.depth = 1
            return
        if self.depth == 0:
            return
        if tag not in ("img", "br", "i"):
            self.depth += 1
        card = self.cards[-1]
        if tag == "img":
            card["img"] = attrs
        elif tag == "i" and "style" in attrs:
            card["swatches"].append(attrs["style"].split(":", 1)[1].strip().rstrip(";"))
        elif classes:
            self.part = classes[0]
            card["text"].setdefault(self.part, "")

    def handle_endtag(self, tag):
        if self.depth and tag not in ("img", "br", "i"):
            self.depth -= 1
            self.part = None

    def handle_data(self, data):
        if self.depth and self.part:
            self.cards[-1]["text"][self.part] += data


def cards_of(page):
    parser = Cards()
    parser.feed(page)
    return parser.cards


def shown(cards):
    return [card for card in cards if "hidden" not in card["attrs"]]


# Pictures.

def write_tga(path, width, height, rows):
    """An uncompressed 32-bit bottom-left TGA of rows (top row first, (r, g, b, a) pixels)."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    body = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    with open(path, "wb") as out:
        out.write(header + body)


def find(shot, picture):
    """Where picture (a Pillow RGB image) stands in the screenshot, pixel for pixel."""
    width, height = shot.size
    data, want = shot.tobytes(), picture.tobytes()
    line = picture.width * 3
    hits, at = [], data.find(want[:line])
    while at != -1:
        x, y = at // 3 % width, at // 3 // width
        if at % 3 == 0 and x + picture.width <= width and y + picture.height <= height and all(
                data[((y + r) * width + x) * 3:((y + r) * width + x) * 3 + line] ==
                want[r * line:(r + 1) * line] for r in range(picture.height)):
            hits.append((x, y))
        at = data.find(want[:line], at + 1)
    return hits


def over_checkerboard(picture):
    """What the page shows of an RGBA thumbnail with alpha 0 or 255 over the 16-pixel
    checkerboard of #eee and #bbb squares that starts at the image's corner, #eee first."""
    from PIL import Image
    board = Image.new("RGB", picture.size)
    board.putdata([(0xee,) * 3 if (x // 8 + y // 8) % 2 == 0 else (0xbb,) * 3
                   for y in range(picture.height) for x in range(picture.width)])
    board.paste(picture.convert("RGB"), mask=picture.getchannel("A"))
    return board


def group_browser(args, folder):
    from PIL import Image
    inputs = os.path.join(folder, "inputs")
    os.mkdir(inputs)
    for name in ("sample.img.wpc", "sample.img.xbx"):
        shutil.copy(os.path.join(args.samples, name), inputs)
    # Transparent corners, so the checkerboard shows through; and one to be reduced.
    write_tga(os.path.join(inputs, "glass.tga"), 40, 30,
              [[(200, 30, 60, 0 if (x < 10 and y < 10) or x >= 30 else 255) for x in range(40)]
               for y in range(30)])
    write_tga(os.path.join(inputs, "wide.tga"), 320, 120,
              [[((x * 3) % 256, (y * 5) % 256, (x ^ y) % 256, 255) for x in range(320)]
               for y in range(120)])
    result = texbatch(args, ["inputs", "-o", "out"], folder)
    if not check(result.returncode == 0, "texbatch gallery inputs failed:\n" +
                 result.stderr.decode(errors="replace")):
        return
    index = os.path.join(folder, "out", "index.html")

    # The bundled sample's picture, as texout exports it and Pillow reads it.
    shutil.copy(os.path.join(args.samples, "sample.img.wpc"), folder)
    run([args.texout, "sample.img.wpc", "1"], cwd=folder)
    with Image.open(os.path.join(folder, "sample.img.tga")) as tga:
        sample = tga.convert("RGB")

    shot_path = os.path.join(folder, "shot.png")
    chromium(args, folder, file_url(index), "--screenshot=" + shot_path)
    with Image.open(shot_path) as opened:
        shot = opened.convert("RGB")
    # 64 x 48 is shown twice as large, each pixel a crisp 2 x 2 square.
    doubled = sample.resize((128, 96), Image.NEAREST)
    hits = find(shot, doubled)
    check(len(hits) == 2, "both samples' thumbnails in the screenshot, found at {}".format(hits))
    with Image.open(os.path.join(folder, "out", "thumbs", "glass.tga.png")) as thumb:
        glass = over_checkerboard(thumb.convert("RGBA").resize((160, 120), Image.NEAREST))
    check(len(find(shot, glass)) == 1, "glass.tga's thumbnail over the checkerboard")
    with Image.open(os.path.join(folder, "out", "thumbs", "wide.tga.png")) as thumb:
        check(thumb.size == (160, 60), "wide.tga reduced to 160 x 60, not {}".format(thumb.size))
        wide = thumb.convert("RGB")
    check(len(find(shot, wide)) == 1, "wide.tga's reduced thumbnail, shown as it is")
    print("screenshot {} x {}: the samples at {}, glass.tga {}, wide.tga {}".format(
        shot.width, shot.height, hits, find(shot, glass), find(shot, wide)))

    # The page as built: every card, then each name alone through ?filter=.
    dom = chromium(args, folder, file_url(index), "--dump-dom").stdout.decode()
    cards = cards_of(dom)
    names = sorted(card["attrs"].get("data-name") for card in cards)
    check(names == ["glass.tga", "sample.img.wpc", "sample.img.xbx", "wide.tga"],
          "one card per file, named below the folder given: {}".format(names))
    check(len(shown(cards)) == 4, "an empty filter shows every card")
    for card in cards:
        if card["attrs"]["data-name"].endswith("wpc"):
            check(card["text"].get("meta") == "PC \u00b7 64 x 48paletted, 16 colours",
                  "the paletted sample's details: {!r}".format(card["text"].get("meta")))
            want = ["#{:02x}{:02x}{:02x}ff".format(ring * 5 + 40, 255 - ring * 12, ring * 16)
                    for ring in range(16)]
            check(sorted(card["swatches"]) == sorted(want) and len(card["swatches"]) == 16,
                  "its 16 swatches are the sample's colours: {}".format(card["swatches"]))
            check(card["attrs"].get("href") == "full/sample.img.wpc.png", "it opens its PNG")
    for name in names:
        query = "?filter=" + name
        dom = chromium(args, folder, file_url(index, query), "--dump-dom").stdout.decode()
        left = [card["attrs"]["data-name"] for card in shown(cards_of(dom))]
        check(left == [name], "{} leaves {}".format(query, left))
    dom = chromium(args, folder, file_url(index, "?filter=SAMPLE"), "--dump-dom").stdout.decode()
    check(len(shown(cards_of(dom))) == 2, "the filter ignores case")


def group_hostile(args, folder):
    from PIL import Image
    hostile = sorted(name for name in os.listdir(args.hostile) if not name.endswith(".py"))
    result = texbatch(args, [args.hostile, "-o", "out"], folder)
    check(result.returncode == 1, "some hostile files fail: exit status {}".format(
        result.returncode))
    check(b"AddressSanitizer" not in result.stderr and b"runtime error" not in result.stderr,
          "no sanitizer report:\n" + result.stderr.decode(errors="replace")[-3000:])
    with open(os.path.join(folder, "out", "index.html"), encoding="utf-8") as page:
        cards = cards_of(page.read())
    names = [card["attrs"]["data-name"] for card in cards]
    check(names == hostile, "one card per fixture, in order: {} cards for {} files".format(
        len(names), len(hostile)))
    bad = [card for card in cards if card["bad"]]
    check(bad and all(len(card["text"].get("why", "")) > 10 for card in bad),
          "every unreadable file says why in words")
    for card in cards:
        if card["img"] is None:
            continue
        for src in (card["img"]["src"], card["attrs"]["href"]):
            with Image.open(os.path.join(folder, "out", src)) as png:
                png.load()
    print("{} fixtures: {} shown, {} unreadable, for instance:".format(
        len(cards), len(cards) - len(bad), len(bad)))
    for card in bad[:6]:
        print("  {}: {}".format(card["attrs"]["data-name"], card["text"]["why"]))


def group_rerun(args, folder):
    inputs = os.path.join(folder, "inputs")
    os.mkdir(inputs)
    for name in ("sample.img.wpc", "sample.img.xbx"):
        shutil.copy(os.path.join(args.samples, name), inputs)
    first = texbatch(args, ["inputs"], folder)
    check(first.returncode == 0, "a first gallery into ./gallery")
    os.remove(os.path.join(inputs, "sample.img.xbx"))
    again = texbatch(args, ["inputs"], folder)
    check(again.returncode == 0, "a second run replaces it without --force: " +
          again.stderr.decode(errors="replace"))
    left = sorted(os.listdir(os.path.join(folder, "gallery", "full")))
    check(left == ["sample.img.wpc.png"], "only the second run's pictures are left: {}".format(
        left))
    # The same name in two folders, and once more in another case: three pictures, three links.
    for sub, name in (("a", "x.img.wpc"), ("b", "x.img.wpc"), ("c", "X.IMG.WPC")):
        os.makedirs(os.path.join(folder, "twins", sub))
        shutil.copy(os.path.join(args.samples, "sample.img.wpc"),
                    os.path.join(folder, "twins", sub, name))
    twins = texbatch(args, ["-r", "twins", "-o", "twins-gallery"], folder)
    check(twins.returncode == 0, "a gallery of three files of one name")
    with open(os.path.join(folder, "twins-gallery", "index.html"), encoding="utf-8") as page:
        links = [card["attrs"].get("href") for card in cards_of(page.read())]
    check(links == ["full/x.img.wpc.png", "full/x.img.wpc~2.png", "full/X.IMG.WPC~3.png"],
          "each its own picture: {}".format(links))
    check(sorted(os.listdir(os.path.join(folder, "twins-gallery", "full"))) ==
          sorted(link[5:] for link in links), "and those are the files written")
    # A thumbs folder that no gallery of ours made is somebody's own.
    mine = os.path.join(folder, "mine")
    os.makedirs(os.path.join(mine, "thumbs"))
    open(os.path.join(mine, "thumbs", "keep.png"), "wb").close()
    kept = texbatch(args, ["inputs", "-o", "mine"], folder)
    check(kept.returncode == 1 and os.path.exists(os.path.join(mine, "thumbs", "keep.png")),
          "a foreign thumbs folder is kept: " + kept.stderr.decode(errors="replace"))
    theirs = os.path.join(folder, "site")
    os.makedirs(theirs)
    with open(os.path.join(theirs, "index.html"), "w") as page:
        page.write("<!DOCTYPE html><title>my own page</title>")
    check(texbatch(args, ["inputs", "-o", "site"], folder).returncode == 1 and
          "my own page" in open(os.path.join(theirs, "index.html")).read(),
          "an index.html of someone's own is kept")
    forced = texbatch(args, ["inputs", "-o", "mine", "--force"], folder)
    check(forced.returncode == 0 and os.path.exists(os.path.join(mine, "thumbs", "keep.png")),
          "--force writes the gallery there and keeps the file no gallery wrote")


def tree(root):
    """Every file below root, by its path relative to root, with its bytes."""
    files = {}
    for base, _, names in os.walk(root):
        for name in names:
            path = os.path.join(base, name)
            with open(path, "rb") as source:
                files[os.path.relpath(path, root)] = source.read()
    return files


def group_wine(args, folder):
    inputs = os.path.join(folder, "inputs")
    shutil.copytree(args.hostile, inputs, ignore=shutil.ignore_patterns("*.py", "*32767*"))
    for name in ("sample.img.wpc", "sample.img.xbx"):
        shutil.copy(os.path.join(args.samples, name), inputs)
    native = run([args.texbatch, "gallery", "inputs", "-o", "native"], cwd=folder)
    windows = run([args.wrapper, args.windows, "gallery", "inputs", "-o", "windows"], cwd=folder)
    check(native.returncode == windows.returncode == 1, "both fail on the hostile files: {} {}"
          .format(native.returncode, windows.returncode))
    a, b = tree(os.path.join(folder, "native")), tree(os.path.join(folder, "windows"))
    check(sorted(a) == sorted(b), "the same files, but {} in one folder only, such as {}".format(
        len(set(a) ^ set(b)), sorted(set(a) ^ set(b))[:5]))
    differ = [name for name in sorted(a) if name in b and a[name] != b[name]]
    check(not differ, "the same bytes, but not in {} files, such as {}".format(len(differ),
                                                                            differ[:5]))
    print("{} files, {} bytes, the same from texbatch and texbatch.exe".format(
        len(a), sum(map(len, a.values()))))


GROUPS = {"browser": group_browser, "hostile": group_hostile, "rerun": group_rerun,
          "wine": group_wine}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--texbatch", required=True)
    parser.add_argument("--texout")
    parser.add_argument("--chromium")
    parser.add_argument("--samples")
    parser.add_argument("--hostile")
    parser.add_argument("--windows", help="texbatch.exe, for the wine group")
    parser.add_argument("--wrapper", help="what runs a Windows program (wine-run)")
    args = parser.parse_args()
    for name in ("texbatch", "texout", "samples", "hostile", "windows", "wrapper"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    try:
        import PIL.Image  # noqa: F401
    except ImportError:
        print(PIL_HINT.format(sys.executable))
        return 1
    if args.group == "browser" and not (args.chromium and os.access(args.chromium, os.X_OK)):
        print(CHROMIUM_HINT.format(args.chromium))
        return 1
    with tempfile.TemporaryDirectory(prefix="texconv-gallery-") as folder:
        GROUPS[args.group](args, folder)
    if FAILURES:
        print("{} check(s) failed".format(len(FAILURES)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
