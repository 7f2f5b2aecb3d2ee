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
  compare    gallery --compare of two folders with one texture changed, one added, one
             removed and one the same: three cards in the page, the difference picture in
             the screenshot red on exactly the changed pixels, "1 unchanged" in the header
  features   the page of a mod in folders: a TGA's colours, file sizes, sorting, the chips,
             grouping, the address keeping the view, palette strips of one height, the
             full-size view, two folders given, --json with its refusal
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

sys.dont_write_bytecode = True  # browser is imported from the source tree
from browser import Browser  # noqa: E402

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
    # Its temporary files (a socket's folder that its helpers may outlive it with) and its crash
    # reports' folder in the profile, not in the user's.
    result = run(command + list(what) + [url],
                 env=dict(os.environ, TMPDIR=profile, XDG_CONFIG_HOME=profile,
                          XDG_CACHE_HOME=profile))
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
    # index.cards records this machine's files as each program saw them (times, file numbers).
    a, b = tree(os.path.join(folder, "native")), tree(os.path.join(folder, "windows"))
    for files in (a, b):
        check(files.pop("index.cards", None) is not None, "a record beside each page")
    check(sorted(a) == sorted(b), "the same files, but {} in one folder only, such as {}".format(
        len(set(a) ^ set(b)), sorted(set(a) ^ set(b))[:5]))
    differ = [name for name in sorted(a) if name in b and a[name] != b[name]]
    check(not differ, "the same bytes, but not in {} files, such as {}".format(len(differ),
                                                                            differ[:5]))
    print("{} files, {} bytes, the same from texbatch and texbatch.exe".format(
        len(a), sum(map(len, a.values()))))


# The page measured from inside: a copy of index.html with a script after the page's own (in a
# block of its own, so that its names are its own), which acts (clicks) and writes what it
# finds into the body's attributes for --dump-dom to show.

PROBE = """<script>{
const found = {};
%s
for (const [key, value] of Object.entries(found)) document.body.setAttribute("data-" + key, value);
}</script>
</body>"""


def probe(args, folder, page, query, script, *extra):
    """Runs script in the page (after its own) and returns the attributes it set on the body,
    and the cards as the page then stands."""
    with open(page, encoding="utf-8") as source:
        text = source.read()
    probe_page = os.path.join(os.path.dirname(page), "probe.html")
    with open(probe_page, "w", encoding="utf-8") as out:
        out.write(text.replace("</body>", PROBE % script, 1))
    dom = chromium(args, folder, file_url(probe_page, query), "--dump-dom",
                   *extra).stdout.decode()
    os.remove(probe_page)
    attrs = {}
    parser = html.parser.HTMLParser()
    parser.handle_starttag = lambda tag, found: attrs.update(found) if tag == "body" else None
    at = dom.find("<body")
    parser.feed(dom[at:dom.find(">", at) + 1] if at != -1 else "")
    return {k[5:]: v for k, v in attrs.items() if k.startswith("data-")}, cards_of(dom)


def luminance(rgb):
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]


def tga_pixels(width, height, pixel):
    """Rows top row first of pixel(x, y) -> (r, g, b, a)."""
    return [[pixel(x, y) for x in range(width)] for y in range(height)]


def group_compare(args, folder):
    from PIL import Image
    side = 16
    # 256 colours, each pixel its own; the changed copy differs at three known pixels, one of
    # them only in alpha.
    base = tga_pixels(side, side, lambda x, y: (x * 16, y * 16, 128, 255))
    changes = {(3, 2): (255, 255, 255, 255), (12, 9): (0, 0, 0, 255),
               (7, 15): (7 * 16, 15 * 16, 128, 100)}
    edited = [[changes.get((x, y), base[y][x]) for x in range(side)] for y in range(side)]
    for name in ("before", "after"):
        os.mkdir(os.path.join(folder, name))
    write_tga(os.path.join(folder, "before", "hud.tga"), side, side, base)
    write_tga(os.path.join(folder, "after", "hud.tga"), side, side, edited)
    write_tga(os.path.join(folder, "before", "gone.tga"), side, side, base)
    write_tga(os.path.join(folder, "after", "new.tga"), side, side, edited)
    for name in ("before", "after"):
        shutil.copy(os.path.join(args.samples, "sample.img.wpc"), os.path.join(folder, name))
    result = texbatch(args, ["--compare", "before", "after", "-o", "out"], folder)
    if not check(result.returncode == 0, "texbatch gallery --compare failed:\n" +
                 result.stderr.decode(errors="replace")):
        return
    index = os.path.join(folder, "out", "index.html")

    # What the difference picture must show: the after picture greyed, and the changed pixels
    # alone in colour, lighter the more they changed (223, 192 and 155 in their largest channel).
    def grey(r, g, b, a):
        luma = (722 * b + 7152 * g + 2126 * r) // 10000
        value = 128 + (luma * a + 255 * (255 - a)) // 255 // 2
        return (value,) * 3
    with Image.open(os.path.join(folder, "out", "full", "difference", "hud.tga.png")) as png:
        difference = png.convert("RGB")
    unmarked = [(x, y) for y in range(side) for x in range(side)
                if (x, y) not in changes and difference.getpixel((x, y)) != grey(*edited[y][x])]
    check(not unmarked, "the unchanged pixels greyed, but not {}".format(unmarked[:5]))
    marks = [difference.getpixel(at) for at in ((7, 15), (12, 9), (3, 2))]
    check(all(len(set(mark)) > 1 for mark in marks) and
          luminance(marks[0]) < luminance(marks[1]) < luminance(marks[2]),
          "the changed pixels in colour, lighter as they differ more: {}".format(marks))
    shot_path = os.path.join(folder, "shot.png")
    chromium(args, folder, file_url(index), "--screenshot=" + shot_path)
    with Image.open(shot_path) as opened:
        shot = opened.convert("RGB")
    hits = find(shot, difference.resize((160, 160), Image.NEAREST))
    check(len(hits) == 1, "the difference picture in the page, found at {}".format(hits))
    print("screenshot {} x {}: the difference picture at {}".format(shot.width, shot.height,
                                                                    hits))

    dom = chromium(args, folder, file_url(index), "--dump-dom").stdout.decode()
    cards = cards_of(dom)
    names = [card["attrs"].get("data-name") for card in shown(cards)]
    check(names == ["gone.tga", "hud.tga", "new.tga"],
          "three cards, changed, added and removed: {}".format(names))
    classes = [card["attrs"].get("class") for card in shown(cards)]
    check(classes == ["card removed", "card changed", "card added"], "their changes: {}".format(
        classes))
    check("1 unchanged" in dom[dom.find("<h1>"):dom.find("</h1>")], "the header counts 1 unchanged")
    figures = shown(cards)[1]["text"].get("figures", "")
    check(figures.startswith("3 of 256 pixels differ") and "alpha changed in 1" in figures,
          "diff's figures on the card: {!r}".format(figures))
    dom = chromium(args, folder, file_url(index, "?unchanged=1"), "--dump-dom").stdout.decode()
    names = [card["attrs"].get("data-name") for card in shown(cards_of(dom))]
    check(names == ["gone.tga", "hud.tga", "new.tga", "sample.img.wpc"],
          "?unchanged=1 shows the unchanged pair too: {}".format(names))


def group_features(args, folder):
    mods = os.path.join(folder, "mods")
    for sub in ("ui", "world"):
        os.makedirs(os.path.join(mods, sub))
    shutil.copy(os.path.join(args.samples, "sample.img.wpc"), os.path.join(mods, "ui"))
    shutil.copy(os.path.join(args.samples, "sample.img.xbx"), os.path.join(mods, "world"))
    # A paletted file of 256 colours, made from a TGA of 256 by texbatch itself.
    write_tga(os.path.join(folder, "wide.img.tga"), 32, 8,
              tga_pixels(32, 8, lambda x, y: (x * 8, y * 32, 77, 255)))
    made = run([args.texbatch, "import", "--platform", "pc", "--paletted", "yes", "wide.img.tga",
                "-o", os.path.join(mods, "world")], cwd=folder)
    check(made.returncode == 0, "a paletted file of 256 colours: " + made.stderr.decode())
    write_tga(os.path.join(mods, "ui", "few.tga"), 8, 8,
              tga_pixels(8, 8, lambda x, y: ((x % 3) * 100, 0, 0, 255)))
    write_tga(os.path.join(mods, "many.tga"), 20, 20,
              tga_pixels(20, 20, lambda x, y: (x * 12, y * 12, 0, 255)))
    result = texbatch(args, ["mods", "-r", "-o", "out"], folder)
    check(result.returncode == 0, "texbatch gallery -r mods: " + result.stderr.decode())
    index = os.path.join(folder, "out", "index.html")

    def order(query):
        dom = chromium(args, folder, file_url(index, query), "--dump-dom").stdout.decode()
        return [card["attrs"]["data-name"] for card in shown(cards_of(dom))], dom

    names, dom = order("")
    check(names == ["many.tga", "ui/few.tga", "ui/sample.img.wpc", "world/sample.img.xbx",
                    "world/wide.img.wpc"], "every card, by name: {}".format(names))
    texts = {card["attrs"]["data-name"]: card["text"] for card in cards_of(dom)}
    check(texts["ui/few.tga"].get("meta") == "TGA \u00b7 8 x 83 colours, imports paletted" and
          texts["many.tga"].get("meta") ==
          "TGA \u00b7 20 x 20more than 256 colours, paletted only with --quantize",
          "a TGA's colours and whether it imports paletted: {!r} {!r}".format(
              texts["ui/few.tga"].get("meta"), texts["many.tga"].get("meta")))
    check(texts["ui/sample.img.wpc"].get("size") == "4.1 KB", "the file size: {!r}".format(
        texts["ui/sample.img.wpc"].get("size")))
    # Sorted by size, largest first (names break ties), then only the TGA files, then only
    # the paletted ones.
    for query, want in (
            ("?sort=size", ["ui/sample.img.wpc", "world/sample.img.xbx", "many.tga",
                            "world/wide.img.wpc", "ui/few.tga"]),
            ("?sort=colours", ["many.tga", "world/wide.img.wpc", "ui/sample.img.wpc",
                               "world/sample.img.xbx", "ui/few.tga"]),
            ("?kind=tga", ["many.tga", "ui/few.tga"]),
            ("?palette=paletted&sort=size", ["ui/sample.img.wpc", "world/wide.img.wpc"]),
            ("?kind=pc,xbox&filter=SAMPLE", ["ui/sample.img.wpc", "world/sample.img.xbx"])):
        got, _ = order(query)
        check(got == want, "{} shows {}".format(query, got))

    # In the page: a chip clicked, the order grouped by folder, the address keeping both; the
    # palette strips; a small texture opened full size.
    body, cards = probe(args, folder, index, "?group=folder", """
document.querySelector('.chip[data-value="xbox"]').click();
found.search = location.search;
found.headings = [...document.querySelectorAll("h2.group")].filter(h => !h.hidden)
  .map(h => h.textContent).join("|");
found.strips = [...document.querySelectorAll("main .pal")].map(p => p.children.length + ":" +
  p.getBoundingClientRect().height).join(",");
document.querySelector("a.card[data-name='ui/sample.img.wpc']").click();
const big = document.querySelector("#view img");
found.view = (document.getElementById("view").hidden ? "hidden " : "") + big.width + "x" +
  big.height + " " + getComputedStyle(big).imageRendering;
const stage = document.getElementById("vstage");
found.window = stage.clientWidth + "x" + stage.clientHeight;
""")
    check(body.get("search") == "?group=folder&kind=pc%2Ctga%2Cpng",
          "the address keeps the view: {!r}".format(body.get("search")))
    check(body.get("headings") == "mods|mods/ui|mods/world",
          "headings per folder: {!r}".format(body.get("headings")))
    check([card["attrs"]["data-name"] for card in shown(cards)] ==
          ["many.tga", "ui/few.tga", "ui/sample.img.wpc", "world/wide.img.wpc"],
          "the Xbox chip off hides the Xbox card")
    strips = dict(item.split(":") for item in (body.get("strips") or "").split(",") if item)
    check(sorted(strips) == ["16", "256"] and len(set(strips.values())) == 1 and
          float(strips["16"]) > 0,
          "the palette strips of 16 and 256 colours have one height: {}".format(strips))
    # 64 x 48 enlarged by the largest whole factor that fits the view less a margin, crisp.
    width, height = map(int, (body.get("window") or "0x0").split("x"))
    factor = min((width - 32) // 64, (height - 32) // 48)
    check(factor > 1 and body.get("view") == "{}x{} pixelated".format(64 * factor, 48 * factor),
          "the full-size view in a window of {}: {!r}".format(body.get("window"),
                                                              body.get("view")))

    # Two folders: each card names its own, the header both, and the filter finds a folder.
    shutil.copytree(mods, os.path.join(folder, "mods.orig"))
    result = texbatch(args, ["mods.orig", "mods", "-o", "two"], folder)
    page = os.path.join(folder, "two", "index.html")
    dom = chromium(args, folder, file_url(page, "?filter=mods.orig"), "--dump-dom").stdout.decode()
    check("in mods.orig, mods" in dom[dom.find("<h1>"):dom.find("</h1>")], "the header names both")
    left = shown(cards_of(dom))
    check(len(left) == 1 and left[0]["text"].get("from") == "mods.orig",
          "?filter=mods.orig leaves the card from mods.orig: {}".format(
              [card["text"].get("from") for card in left]))

    # A mod of more cards than the page names thumbnails for: the later ones get theirs as they
    # are scrolled to, and those far below never.
    many = os.path.join(folder, "many")
    os.makedirs(many)
    for n in range(300):
        shutil.copy(os.path.join(args.samples, "sample.img.wpc"),
                    os.path.join(many, "t{:03d}.img.wpc".format(n)))
    check(texbatch(args, ["many", "-o", "many-page"], folder).returncode == 0, "300 cards")
    # Waited for in real time: a fixed pause in the page's virtual time could end before the
    # browser drew a frame after the scroll, and so before the page could see the cards near.
    named = 'document.querySelectorAll("main img[src]").length'
    card = "document.querySelector(\".card[data-name='{}.img.wpc'] img[src]\") !== null"
    with Browser(args.chromium, folder) as browser:
        browser.goto(file_url(os.path.join(folder, "many-page", "index.html")))
        first = browser.evaluate(named)
        browser.evaluate("document.querySelector(\".card[data-name='t200.img.wpc']\")"
                         ".scrollIntoView()")
        near = browser.wait_for(card.format("t200"), 60)
        # Two frames more, in which a card far below would be given its thumbnail if it were.
        browser.evaluate("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        scrolled = (browser.evaluate(named), near, browser.evaluate(card.format("t299")))
    check(first == 120 and scrolled[1] and not scrolled[2] and scrolled[0] > 120,
          "later thumbnails load as they are scrolled to: first {!r}, then {!r}".format(
              first, scrolled))

    # --json: the page's own line last, and a refusal as an object too.
    result = texbatch(args, ["mods", "--json", "-o", "two"], folder)
    lines = result.stdout.decode().splitlines()
    check(result.returncode == 0 and '"output":"two/index.html"' in lines[-1],
          "--json ends with the page: {}".format(lines[-1:]))
    with open(os.path.join(folder, "mine.html"), "w") as mine:
        mine.write("mine")
    os.makedirs(os.path.join(folder, "theirs"))
    shutil.move(os.path.join(folder, "mine.html"), os.path.join(folder, "theirs", "index.html"))
    result = texbatch(args, ["mods", "--json", "-o", "theirs"], folder)
    lines = result.stdout.decode().splitlines()
    check(result.returncode == 1 and len(lines) == 1 and '"result":"failed"' in lines[0] and
          "index.html" in lines[0] and result.stderr == b"",
          "a refusal as JSON: {} {}".format(lines, result.stderr))


GROUPS = {"browser": group_browser, "hostile": group_hostile, "rerun": group_rerun,
          "wine": group_wine, "compare": group_compare, "features": group_features}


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
    return run_group(GROUPS, args, "texconv-gallery-", ("browser", "compare", "features"))


def run_group(groups, args, prefix, browser_groups):
    """Runs args.group of groups in a folder of its own, once the peers it needs are there; the
    exit status."""
    for name in ("texbatch", "texout", "samples", "hostile", "windows", "wrapper"):
        if getattr(args, name, None):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    try:
        import PIL.Image  # noqa: F401
    except ImportError:
        print(PIL_HINT.format(sys.executable))
        return 1
    chromium = getattr(args, "chromium", None)
    if args.group in browser_groups and not (chromium and os.access(chromium, os.X_OK)):
        print(CHROMIUM_HINT.format(chromium))
        return 1
    with tempfile.TemporaryDirectory(prefix=prefix) as folder:
        # texbatch keeps what it replaces under these: here, inside the test's own folder.
        for variable in ("XDG_STATE_HOME", "XDG_CACHE_HOME"):
            os.environ[variable] = os.path.join(folder, "home-" + variable.lower())
        groups[args.group](args, folder)
    if FAILURES:
        print("{} check(s) failed".format(len(FAILURES)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
