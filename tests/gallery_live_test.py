#!/usr/bin/python3
"""The gallery run again over a mod with a few edits, and the live page of a watch, open in
headless Chromium (tests/browser.py) while the watch imports.

  gallery_live_test.py GROUP --texbatch EXE --samples DIR [--chromium CHROMIUM]

GROUP is one of
  rerun   a rerun after one edit rewrites only that texture's pictures and the page: every
          other file keeps its inode and time; a touched file, an added, a removed one, a
          picture deleted by hand and a damaged record each do what they should
  live    texbatch watch --page: the page open from file:// shows each import within its
          deadline, the changed card marked until the pointer passes over it, a new texture's
          card added, the open view of a changed texture brought up to date
  edit    texbatch edit --page: the page of every texture edited, and a save shown on it
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # the modules below are imported from the source tree
import gallery_test as common  # noqa: E402
from browser import Browser  # noqa: E402
from gallery_test import check, tga_pixels, write_tga  # noqa: E402

# Seconds a save may take to reach an open page: the machine running the tests may be loaded.
LIVE_DEADLINE = 20


def stamps(folder):
    """Every file below folder with its inode and modification time, but the page's own."""
    found = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            if name not in ("index.html", "index.cards", "live.js"):
                info = os.stat(path)
                found[os.path.relpath(path, folder)] = (info.st_ino, info.st_mtime_ns)
    return found


def gallery(args, folder, *extra):
    return common.run([args.texbatch, "gallery", "mod", "-r", "-o", "out"] + list(extra),
                      cwd=folder)


def closing(result):
    lines = result.stdout.decode().splitlines()
    return lines[-2] if len(lines) >= 2 else ""


def group_rerun(args, folder):
    mod = os.path.join(folder, "mod")
    os.makedirs(os.path.join(mod, "ui"))
    for name in ("sky.img.wpc", "ui/hud.img.wpc"):
        shutil.copy(os.path.join(args.samples, "sample.img.wpc"), os.path.join(mod, name))
    shutil.copy(os.path.join(args.samples, "sample.img.xbx"), os.path.join(mod, "sea.img.xbx"))
    glass = tga_pixels(8, 8, lambda x, y: (x * 30, y * 30, 90, 40 + x * 20))
    write_tga(os.path.join(mod, "glass.tga"), 8, 8, glass)
    with open(os.path.join(mod, "broken.img.wpc"), "wb") as broken:
        broken.write(b"\x00" * 40)
    first = gallery(args, folder)
    check(first.returncode == 1 and closing(first) == "4 converted, 0 unchanged, 0 skipped, 1 failed",
          "the first run: {!r}".format(closing(first)))
    out = os.path.join(folder, "out")
    before = stamps(out)
    check(len(before) == 9, "thumbs, full pictures and glass.tga's rgb: {}".format(sorted(before)))
    time.sleep(0.05)  # so that a file written again would show a later time

    again = gallery(args, folder)
    check(stamps(out) == before and again.returncode == 1 and
          closing(again) == "0 converted, 4 unchanged, 0 skipped, 1 failed",
          "a rerun with nothing changed writes no picture: {!r}".format(closing(again)))
    os.utime(os.path.join(mod, "sea.img.xbx"))  # the same bytes, a new time
    again = gallery(args, folder)
    check(stamps(out) == before and closing(again).startswith("0 converted, 4 unchanged"),
          "a touched file's pictures stay: {!r}".format(closing(again)))

    # One edit: that texture's three pictures are new, every other file is as it was.
    write_tga(os.path.join(mod, "glass.tga"), 8, 8,
              [[(255 - r, g, b, a) for (r, g, b, a) in row] for row in glass])
    again = gallery(args, folder)
    after = stamps(out)
    changed = sorted(name for name in before if after.get(name) != before[name])
    check(changed == ["full/glass.tga.png", "rgb/glass.tga.png", "thumbs/glass.tga.png"] and
          closing(again).startswith("1 converted, 3 unchanged"),
          "one edit rewrites its own pictures only: {} {!r}".format(changed, closing(again)))
    from PIL import Image
    with Image.open(os.path.join(out, "rgb", "glass.tga.png")) as png:
        check(png.convert("RGB").getpixel((7, 0)) == (255 - 7 * 30, 0, 90),
              "and they show the edit")

    # Added, removed, a picture deleted by hand: each one's pictures, and no other.
    before = after
    shutil.copy(os.path.join(args.samples, "sample.img.xbx"), os.path.join(mod, "ui", "new.img.xbx"))
    os.remove(os.path.join(mod, "sky.img.wpc"))
    os.remove(os.path.join(out, "thumbs", "hud.img.wpc.png"))
    again = gallery(args, folder)
    after = stamps(out)
    # The texture that lost a picture gets both written again.
    lost = ("thumbs/hud.img.wpc.png", "full/hud.img.wpc.png")
    kept = [name for name in before if name in after and name not in lost]
    check(sorted(set(after) - set(before)) == ["full/new.img.xbx.png", "thumbs/new.img.xbx.png"] and
          sorted(set(before) - set(after)) == ["full/sky.img.wpc.png", "thumbs/sky.img.wpc.png"] and
          all(name in after and after[name] != before[name] for name in lost) and
          len(kept) == len(before) - 4 and
          all(after[name] == before[name] for name in kept),
          "added, removed, a lost thumbnail: {} {} {}".format(
              sorted(set(after) - set(before)), sorted(set(before) - set(after)),
              [(name, before[name], after.get(name)) for name in before
               if after.get(name) != before[name]]))
    with open(os.path.join(out, "index.html"), encoding="utf-8") as page:
        names = [card["attrs"]["data-name"] for card in common.cards_of(page.read())]
    check(names == ["broken.img.wpc", "glass.tga", "sea.img.xbx", "ui/hud.img.wpc",
                    "ui/new.img.xbx"], "the page holds what is there: {}".format(names))

    # A damaged record: every picture written again, the same page.
    with open(os.path.join(out, "index.html"), "rb") as page:
        good = page.read()
    with open(os.path.join(out, "index.cards"), "r+b") as record:
        record.seek(100)
        record.write(b"\tnot\tas\tit\twas\n")
    before = stamps(out)
    again = gallery(args, folder)
    after = stamps(out)
    with open(os.path.join(out, "index.html"), "rb") as page:
        check(page.read() == good and all(after[name] != before[name] for name in before) and
              closing(again).startswith("4 converted, 0 unchanged"),
              "a damaged record: all read again, the same page: {!r}".format(closing(again)))
    print("rerun: {} pictures, one edit rewrote 3".format(len(after)))


def wait_for_file(path, process, seconds):
    until = time.monotonic() + seconds
    while time.monotonic() < until and process.poll() is None:
        if os.path.exists(path):
            return True
        time.sleep(0.05)
    return os.path.exists(path)


def group_live(args, folder):
    from PIL import Image
    mod, edit = os.path.join(folder, "mod"), os.path.join(folder, "edit")
    os.makedirs(mod)
    shutil.copy(os.path.join(args.samples, "sample.img.wpc"), os.path.join(mod, "sky.img.wpc"))
    shutil.copy(os.path.join(args.samples, "sample.img.xbx"), os.path.join(mod, "sea.img.xbx"))
    made = common.run([args.texbatch, "export", "mod", "-o", "edit", "-q"], cwd=folder)
    check(made.returncode == 0, "the mod exported: " + made.stderr.decode())
    # A folder of someone's own is no place for the page, -f (the outputs') or not.
    os.makedirs(os.path.join(folder, "site"))
    with open(os.path.join(folder, "site", "index.html"), "w") as mine:
        mine.write("my own page")
    refused = common.run([args.texbatch, "watch", "edit", "-o", "mod", "-f", "--page", "site"],
                         cwd=folder)
    with open(os.path.join(folder, "site", "index.html")) as mine:
        check(refused.returncode == 1 and mine.read() == "my own page" and
              b"site holds index.html but no gallery made by texbatch; name another folder" in
              refused.stderr,
              "--page refuses a folder of someone's own: {} {}".format(refused.returncode,
                                                                       refused.stderr))
    watch = subprocess.Popen([args.texbatch, "watch", "edit", "-o", "mod", "-f", "--page", "page"],
                             cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, start_new_session=True)
    try:
        page = os.path.join(folder, "page", "index.html")
        if not check(wait_for_file(page, watch, LIVE_DEADLINE), "the watch writes its page"):
            return
        with Browser(args.chromium, folder) as browser:
            live_session(args, folder, edit, page, browser, Image)
    finally:
        os.killpg(watch.pid, signal.SIGINT)
        try:
            out, err = watch.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(watch.pid, signal.SIGKILL)
            out, err = watch.communicate()
    check(watch.returncode == 0 and b"AddressSanitizer" not in err,
          "the watch ends in good order: {} {}".format(watch.returncode, err.decode()[-2000:]))


def shown_within(browser, expression):
    """How long the page took to make expression true, or None past the deadline."""
    start = time.monotonic()
    if browser.wait_for(expression, LIVE_DEADLINE) is None:
        return None
    return time.monotonic() - start


def live_session(args, folder, edit, page, browser, Image):
    browser.goto(common.file_url(page))
    browser.settle()
    names = browser.evaluate("cards.map(c => c.dataset.name)")
    check(names == ["sea.img.xbx", "sky.img.wpc"], "the page of the mod: {}".format(names))

    # A save: the card's new picture within the deadline, marked, the title counting it.
    halves = [[(255, 0, 0, 255) if x < 32 else (0, 0, 255, 255) for x in range(64)]
              for _ in range(48)]
    write_tga(os.path.join(edit, "sky.img.tga"), 64, 48, halves)
    took = shown_within(browser, "!!document.querySelector('.card.fresh[data-name=\"sky.img.wpc\"]')")
    check(took is not None, "the saved texture's card comes within {} s".format(LIVE_DEADLINE))
    browser.settle()
    want = Image.new("RGB", (128, 96))
    want.putdata([(255, 0, 0) if x < 64 else (0, 0, 255) for y in range(96) for x in range(128)])
    hits = common.find(browser.screenshot(), want)
    check(len(hits) == 1, "the new thumbnail on the page, found at {}".format(hits))
    check(browser.evaluate("document.title").startswith("(1 new) "), "the title counts it")
    # The pointer over the card ends its mark.
    spot = browser.evaluate("""(() => { const r = document.querySelector('.card[data-name="sky.img.wpc"]')
      .getBoundingClientRect(); return [r.left + 20, r.top + 20]; })()""")
    browser.call("Input.dispatchMouseEvent", session=True, type="mouseMoved", x=spot[0], y=spot[1])
    check(browser.wait_for("!document.querySelector('.card.fresh') && !document.title.startsWith('(')",
                           5), "looked at, the mark goes")
    print("a save shown in the open page after {:.2f} s".format(took or -1))

    # The view open on the texture while it is saved again: the view shows the new picture.
    browser.evaluate("document.querySelector('.card[data-name=\"sky.img.wpc\"]').click()")
    before = browser.evaluate("document.querySelector('#vframe img').getAttribute('src')")
    write_tga(os.path.join(edit, "sky.img.tga"), 64, 48,
              [[(0, 255, 0, 255)] * 64 for _ in range(48)])
    took = shown_within(browser, "document.querySelector('#vframe img').getAttribute('src') !== " +
                        repr(before))
    browser.settle()
    place = browser.evaluate("""(() => { const r = document.querySelector('#vframe img')
      .getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()""")
    colour = browser.screenshot().getpixel((int(place[0]), int(place[1])))
    check(took is not None and colour == (0, 255, 0),
          "the open view follows the save: {} after {}".format(colour, took))
    browser.evaluate("document.getElementById('vclose').click()")

    # A new texture: its game file made, then its TGA saved where the watch looks. Its card
    # joins the page, in its place by name.
    write_tga(os.path.join(folder, "moon.img.tga"), 16, 16,
              tga_pixels(16, 16, lambda x, y: (200, 200, 0, 255)))
    added = common.run([args.texbatch, "import", "moon.img.tga", "--platform", "pc", "-o", "mod"],
                       cwd=folder)
    check(added.returncode == 0, "a new game file: " + added.stderr.decode())
    shutil.copy(os.path.join(folder, "moon.img.tga"), edit)
    took = shown_within(browser, "cards.some(c => c.dataset.name === 'moon.img.wpc')")
    order = browser.evaluate("[...document.querySelectorAll('main .card')].map(c => c.dataset.name)")
    check(took is not None and order == ["moon.img.wpc", "sea.img.xbx", "sky.img.wpc"],
          "a new texture's card, in its place: {}".format(order))


def group_edit(args, folder):
    """texbatch edit --page: every exported texture on the page from the start, a save shown."""
    from PIL import Image
    mod = os.path.join(folder, "mod")
    os.makedirs(os.path.join(mod, "ui"))
    shutil.copy(os.path.join(args.samples, "sample.img.wpc"), os.path.join(mod, "ui", "sky.img.wpc"))
    shutil.copy(os.path.join(args.samples, "sample.img.xbx"), os.path.join(mod, "sea.img.xbx"))
    edit = subprocess.Popen([args.texbatch, "edit", "mod", "-r", "--work", "work", "--editor",
                             "true", "--page", "page"], cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        page = os.path.join(folder, "page", "index.html")
        if not check(wait_for_file(page, edit, LIVE_DEADLINE), "the edit writes its page"):
            return
        with Browser(args.chromium, folder) as browser:
            browser.goto(common.file_url(page))
            browser.settle()
            names = browser.evaluate("cards.map(c => c.dataset.name)")
            check(names == ["sea.img.xbx", "ui/sky.img.wpc"],
                  "every texture of the edit, named below its path: {}".format(names))
            tgas = [os.path.join(base, name) for base, _, files in os.walk(os.path.join(folder, "work"))
                    for name in files if name.startswith("sky")]
            if not check(len(tgas) == 1, "the edit's TGA of sky: {}".format(tgas)):
                return
            write_tga(tgas[0], 64, 48, [[(255, 255, 0, 255)] * 64 for _ in range(48)])
            took = shown_within(browser, "!!document.querySelector('.card.fresh[data-name=\"ui/sky.img.wpc\"]')")
            browser.settle()
            want = Image.new("RGB", (128, 96), (255, 255, 0))
            check(took is not None and len(common.find(browser.screenshot(), want)) == 1,
                  "the save shows on the page: after {} s".format(took))
            print("an edit's save shown in the open page after {:.2f} s".format(took or -1))
    finally:
        os.killpg(edit.pid, signal.SIGINT)
        try:
            edit.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(edit.pid, signal.SIGKILL)
            edit.communicate()


GROUPS = {"rerun": group_rerun, "live": group_live, "edit": group_edit}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--texbatch", required=True)
    parser.add_argument("--samples", required=True)
    parser.add_argument("--chromium")
    args = parser.parse_args()
    return common.run_group(GROUPS, args, "texconv-live-", ("live", "edit"))


if __name__ == "__main__":
    sys.exit(main())
