#!/usr/bin/python3
"""The gallery's full-size view and the compare page of large edits, in headless Chromium kept
open over its DevTools pipe (tests/browser.py), read back from screenshots and the page.

  gallery_views_test.py GROUP --texbatch EXE --chromium CHROMIUM --samples DIR

GROUP is one of
  views   a picture of known pixels, some transparent: each channel view, each background,
          1:1 and whole zooms with the pixel grid show exactly the pixels they should; the
          buttons switch them and the address keeps them; a palette's entries tell their index
          and colour on hover; the pointer's pixel is named
  edits   the compare page of a mod after large edits: the heat map's colours grow with the
          difference, "most changed first", the changed/added/removed filters, the PC and Xbox
          files of one texture side by side, the palette diff of a known edit entry by entry,
          the view's before/after switch
"""

import argparse
import os
import re
import shutil
import sys

sys.dont_write_bytecode = True  # the modules below are imported from the source tree
import gallery_test as common  # noqa: E402
from browser import Browser  # noqa: E402
from gallery_test import check, shown, tga_pixels, write_tga  # noqa: E402

# A 4 x 3 picture, top row first: colours under full and partial transparency, opaque ones.
KNOWN = [[(200, 30, 60, 0), (10, 20, 30, 128), (250, 100, 5, 255), (77, 88, 99, 1)],
         [(0, 0, 0, 255), (255, 255, 255, 255), (1, 2, 3, 64), (90, 180, 45, 200)],
         [(12, 240, 130, 255), (60, 60, 200, 0), (128, 40, 128, 30), (5, 250, 250, 255)]]


def texbatch(args, extra, folder):
    return common.run([args.texbatch] + extra, cwd=folder)


def picture_at(browser):
    """Where the view's picture stands and its zoom, as the page lays it out."""
    return browser.evaluate("""(() => {
      const img = document.querySelector("#vframe img"), r = img.getBoundingClientRect();
      return {x: r.left, y: r.top, w: img.width, h: img.height, search: location.search,
              ready: img.complete && img.naturalWidth > 0};
    })()""")


def cells(shot, place, columns, rows, dx=0.5, dy=0.5):
    """The screenshot's colour at a spot (dx, dy of the way) in each pixel cell of the view."""
    z = place["w"] / columns
    return [[shot.getpixel((int(place["x"] + (x + dx) * z), int(place["y"] + (y + dy) * z)))
             for x in range(columns)] for y in range(rows)]


def near(a, b, tolerance):
    return all(abs(p - q) <= tolerance for p, q in zip(a, b))


def over(colour, background):
    r, g, b, a = colour
    return tuple(round((c * a + k * (255 - a)) / 255) for c, k in zip((r, g, b), background))


def group_views(args, folder):
    inputs = os.path.join(folder, "inputs")
    os.mkdir(inputs)
    write_tga(os.path.join(inputs, "known.tga"), 4, 3, KNOWN)
    shutil.copy(os.path.join(args.samples, "sample.img.wpc"), inputs)
    made = texbatch(args, ["gallery", "inputs", "-o", "out"], folder)
    if not check(made.returncode == 0, "the gallery: " + made.stderr.decode(errors="replace")):
        return
    check(os.path.exists(os.path.join(folder, "out", "rgb", "known.tga.png")) and
          not os.path.exists(os.path.join(folder, "out", "rgb", "sample.img.wpc.png")),
          "an opaque copy for the picture with transparency alone")
    index = common.file_url(os.path.join(folder, "out", "index.html"))
    checker = [(0xee,) * 3, (0xbb,) * 3]
    # Each view and what each pixel must show: exact where no blending is involved.
    views = [
        ("channel=rgb", lambda r, g, b, a: (r, g, b), 0),
        ("channel=alpha", lambda r, g, b, a: (a, a, a), 0),
        ("channel=red", lambda r, g, b, a: (r, r, r), 0),
        ("channel=green", lambda r, g, b, a: (g, g, g), 0),
        ("channel=blue&over=white", lambda r, g, b, a: (b, b, b), 0),
        ("over=black", lambda r, g, b, a: over((r, g, b, a), (0, 0, 0)), 2),
        ("over=white", lambda r, g, b, a: over((r, g, b, a), (255, 255, 255)), 2),
    ]
    with Browser(args.chromium, folder) as browser:
        for query, want, tolerance in views:
            browser.goto(index + "?open=known.tga&zoom=16&" + query)
            browser.settle()
            place, shot = picture_at(browser), browser.screenshot()
            got = cells(shot, place, 4, 3)
            wrong = [(x, y, got[y][x], want(*KNOWN[y][x])) for y in range(3) for x in range(4)
                     if not near(got[y][x], want(*KNOWN[y][x]), tolerance)]
            check(place["w"] == 64 and place["h"] == 48 and not wrong,
                  "{}: 64 x 48, each pixel as it should be, but {} {}".format(
                      query, (place["w"], place["h"]), wrong[:4]))
        # The checkerboard shows through a transparent pixel, behind an opaque one it does not.
        browser.goto(index + "?open=known.tga&zoom=16")
        browser.settle()
        place, shot = picture_at(browser), browser.screenshot()
        corner = shot.getpixel((int(place["x"]) + 2, int(place["y"]) + 2))
        check(corner in checker and cells(shot, place, 4, 3)[0][2] == (250, 100, 5),
              "RGBA over the checkerboard: {} at the transparent corner".format(corner))

        # 1:1, and the grid at a zoom of 16: lines on each cell's first column, cells clear.
        browser.goto(index + "?open=known.tga&zoom=1")
        browser.settle()
        check((picture_at(browser)["w"], picture_at(browser)["h"]) == (4, 3), "1:1 is 4 x 3")
        browser.goto(index + "?open=known.tga&zoom=16&grid=1&channel=rgb")
        browser.settle()
        place, shot = picture_at(browser), browser.screenshot()
        inside, line = cells(shot, place, 4, 3), cells(shot, place, 4, 3, dx=0.01)
        lined = [(x, y) for y in range(3) for x in range(4) if
                 near(line[y][x], KNOWN[y][x][:3], 3) or not near(inside[y][x], KNOWN[y][x][:3], 0)]
        check(not lined, "the grid over each cell's edge, not inside it: {}".format(lined))

        # The buttons: each choice shown and kept in the address; the zoom steps by one.
        browser.goto(index + "?open=known.tga&zoom=16")
        browser.settle()
        browser.evaluate("""document.querySelector('[data-view=channel] [data-value=alpha]').click(),
                            document.querySelector('[data-view=zoom] [data-value="+"]').click()""")
        browser.settle()
        place, shot = picture_at(browser), browser.screenshot()
        check("channel=alpha" in place["search"] and "zoom=17" in place["search"] and
              place["w"] == 68 and cells(shot, place, 4, 3)[1][3] == (200, 200, 200),
              "alpha and one step of zoom by the buttons: {} {}".format(place["search"],
                                                                        place["w"]))
        browser.evaluate("document.querySelector('[data-view=zoom] [data-value=fit]').click()")
        fit = browser.evaluate("""(() => { const s = document.getElementById("vstage");
          return [s.clientWidth, s.clientHeight, document.querySelector("#vframe img").width]; })()""")
        check(fit[2] == 4 * min((fit[0] - 32) // 4, (fit[1] - 32) // 3),
              "fit: the largest whole zoom that fits the view, {}".format(fit))
        # The pointer over pixel (2, 1) of the picture names it.
        browser.goto(index + "?open=known.tga&zoom=11")
        browser.settle()
        place = picture_at(browser)
        browser.call("Input.dispatchMouseEvent", session=True, type="mouseMoved",
                     x=place["x"] + 2.5 * place["w"] / 4, y=place["y"] + 1.5 * place["w"] / 4)
        at = browser.evaluate("document.getElementById('vat').textContent")
        check(place["w"] == 44 and at == "x 2, y 1", "the pointer's pixel: {!r} at zoom {}".format(
            at, place["w"] / 4))
        browser.evaluate("document.getElementById('vclose').click()")
        check(browser.evaluate("document.getElementById('view').hidden && location.search") in
              (True, ""), "closed, the address forgets the view")

        # The palette of the paletted sample under its view, and on hover an entry's index and
        # colour; the card's strip tells the same.
        browser.goto(index + "?open=sample.img.wpc")
        browser.settle()
        swatches = browser.evaluate("[...document.querySelectorAll('#vpal i')].map(i => "
                                    "i.style.getPropertyValue('--c'))")
        spot = browser.evaluate("""(() => { const r = document.querySelectorAll('#vpal i')[5]
          .getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()""")
        browser.call("Input.dispatchMouseEvent", session=True, type="mouseMoved", x=spot[0],
                     y=spot[1])
        told = browser.evaluate("document.getElementById('vpick').textContent")
        hex_ = swatches[5] if len(swatches) == 16 else "#00000000"
        values = [int(hex_[k:k + 2], 16) for k in (1, 3, 5, 7)]
        check(told == "index 5: {} \u00b7 R {} G {} B {} A {}".format(hex_, *values),
              "entry 5 of 16 on hover: {!r}".format(told))
        browser.evaluate("document.getElementById('vclose').click()")
        strip = browser.evaluate("""(() => { const i = document.querySelectorAll('main .pal i')[15];
          i.dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); return i.title; })()""")
        check(strip.startswith("index 15: #") and strip.endswith(" A 255"),
              "a card's strip tells an entry on hover: {!r}".format(strip))
    print("views of a 4 x 3 picture: {} channels and backgrounds, zooms, grid, palette".format(
        len(views)))


def write_pair(folder, name, width, height, before, after):
    write_tga(os.path.join(folder, "before", name), width, height,
              tga_pixels(width, height, before))
    write_tga(os.path.join(folder, "after", name), width, height,
              tga_pixels(width, height, after))


# The paletted edit: an 8 x 8 picture whose bottom row (the first stored, so the order of its
# palette) holds A B C D E. After the edit C is painted X, D's pixels take A, and a new colour Y
# stands in the top row: its palette is A B X E Y.
A, B, C, D, E, X, Y = ((10, 10, 10, 255), (200, 0, 0, 255), (0, 200, 0, 255), (0, 0, 200, 255),
                       (90, 90, 0, 128), (255, 0, 255, 255), (1, 2, 3, 4))
PALETTED_BEFORE = [[A] * 8 for _ in range(7)] + [[A, B, C, D, E, C, D, A]]
PALETTED_AFTER = [[Y] + [A] * 7] + [[A] * 8 for _ in range(6)] + [[A, B, X, A, E, X, A, A]]


def hex_of(colour):
    return "#{:02x}{:02x}{:02x}{:02x}".format(*colour)


def group_edits(args, folder):
    from PIL import Image
    for side in ("before", "after"):
        os.mkdir(os.path.join(folder, side))
    # A hue shift, a one-step dither, a flattened alpha; a ramp of differences 1, 2, 4 ... 255.
    base = lambda x, y: (x * 16, y * 16, 128, 255 - x * 8)
    write_pair(folder, "hue.tga", 16, 16, base, lambda x, y: (y * 16, 128, x * 16, 255 - x * 8))
    write_pair(folder, "dither.tga", 16, 16, base,
               lambda x, y: base(x, y) if (x + y) % 5 else (x * 16 + 1, y * 16, 128, 255 - x * 8))
    write_pair(folder, "flat.tga", 16, 16, base, lambda x, y: base(x, y)[:3] + (255,))
    steps = [1, 2, 4, 8, 16, 32, 64, 128, 255]
    write_pair(folder, "ramp.tga", len(steps), 1, lambda x, y: (0, 0, 0, 255),
               lambda x, y: (0, steps[x], 0, 255))
    write_tga(os.path.join(folder, "before", "gone.tga"), 4, 4, tga_pixels(4, 4, base))
    write_tga(os.path.join(folder, "after", "new.tga"), 4, 4, tga_pixels(4, 4, base))
    # The PC and Xbox files of one texture, both edited.
    for ending, platform, paletted in (("wpc", "pc", "yes"), ("xbx", "xbox", "no")):
        shutil.copy(os.path.join(args.samples, "sample.img." + ending),
                    os.path.join(folder, "before", "sky.img." + ending))
        write_tga(os.path.join(folder, "sky.img.tga"), 64, 48,
                  tga_pixels(64, 48, lambda x, y: (x // 8 * 32, y // 8 * 40,
                                                   100 if paletted == "yes" else 0, 255)))
        made = texbatch(args, ["import", "sky.img.tga", "--platform", platform, "--paletted",
                               paletted, "-o", "after", "-f"], folder)
        check(made.returncode == 0, "the edited " + ending + ": " + made.stderr.decode())
    for side, rows in (("before", PALETTED_BEFORE), ("after", PALETTED_AFTER)):
        write_tga(os.path.join(folder, "pal.img.tga"), 8, 8, rows)
        made = texbatch(args, ["import", "pal.img.tga", "--platform", "pc", "--paletted", "yes",
                               "-o", side, "-f"], folder)
        check(made.returncode == 0, "the paletted " + side + ": " + made.stderr.decode())
    os.remove(os.path.join(folder, "pal.img.tga"))
    os.remove(os.path.join(folder, "sky.img.tga"))
    result = texbatch(args, ["gallery", "--compare", "before", "after", "-o", "out"], folder)
    if not check(result.returncode == 0, "the compare page: " + result.stderr.decode()):
        return
    index = os.path.join(folder, "out", "index.html")

    # The heat map: colours, not one red, lighter as the difference grows.
    with Image.open(os.path.join(folder, "out", "full", "difference", "ramp.tga.png")) as png:
        ramp = [png.convert("RGB").getpixel((x, 0)) for x in range(len(steps))]
    lights = [common.luminance(colour) for colour in ramp]
    check(len(set(ramp)) == len(steps) and lights == sorted(lights) and
          all(len(set(colour)) > 1 for colour in ramp),
          "the heat map of differences {} grows: {}".format(steps, ramp))

    def page(query):
        dom = common.chromium(args, folder, common.file_url(index, query),
                              "--dump-dom").stdout.decode()
        return dom, shown(common.cards_of(dom))

    # Most changed first: the wholly new ones, then by RMSE (the two files of sky as one, by the
    # larger); the figures on each card.
    dom, cards = page("?sort=changed")
    names = [card["attrs"]["data-name"] for card in cards]
    figures = {card["attrs"]["data-name"]: card["text"].get("figures", "") for card in cards}
    rmse = {name: float(re.search(r"RMSE ([0-9.]+)", figures[name]).group(1)) for name in names
            if "RMSE" in figures[name]}
    ranks = [max(rmse["sky.img.wpc"], rmse["sky.img.xbx"]) if name.startswith("sky.") else rmse[name]
             for name in names if name in rmse and name != "sky.img.xbx"]
    check(names[:2] == ["gone.tga", "new.tga"] and ranks == sorted(ranks, reverse=True) and
          len(rmse) == 7 and names[-1] == "dither.tga",
          "most changed first: {} (RMSE {})".format(names, rmse))
    check(all(re.match(r"\d+ of \d+ pixels differ", figures[name]) for name in rmse),
          "each changed card counts its changed pixels and gives the RMSE: {}".format(figures))
    for query, want in (("?change=added", ["new.tga"]), ("?change=removed", ["gone.tga"]),
                        ("?change=added,removed&sort=changed", ["gone.tga", "new.tga"])):
        got = [card["attrs"]["data-name"] for card in page(query)[1]]
        check(got == want, "{} shows {}".format(query, got))

    # The palette diff of the known edit: exactly its four entries, and the pixels' map.
    rows = []
    for card in common.cards_of(dom):
        if card["attrs"]["data-name"] == "pal.img.wpc":
            start = dom.find('<details class="paldiff"', dom.find('data-name="pal.img.wpc"'))
            block = dom[start:dom.find("</details>", start)]
            rows = [line.split(">", 1)[0] for line in block.split("<li class=")[1:]]
            mapping = block.split('<div class="map">')[1].split("<")[0] if "map" in block else ""
    want = ['"removed" data-before="3"', '"changed" data-before="2" data-after="2"',
            '"moved" data-before="4" data-after="3"', '"added" data-after="4"']
    check(sorted(rows) == sorted(want) and len(rows) == 4,
          "the palette diff lists exactly the edit's entries: {}".format(rows))
    check("changed 2: {} \u2192 {}".format(hex_of(C), hex_of(X)) in dom and
          "removed 3: {}, its pixels now 0 ({})".format(hex_of(D), hex_of(A)) in dom and
          "added 4: {}".format(hex_of(Y)) in dom and mapping.startswith("old \u2192 new: 3 \u2192 0, 4 \u2192 3"),
          "with their colours and the old indices' new places: {!r}".format(mapping))

    with Browser(args.chromium, folder) as browser:
        browser.goto(common.file_url(index))
        twins = browser.evaluate("[...document.querySelectorAll('.twins')].map(t => "
                                 "[...t.querySelectorAll('.card')].map(c => c.dataset.name))")
        check(twins == [["sky.img.wpc", "sky.img.xbx"]],
              "the PC and Xbox files of sky side by side in one row: {}".format(twins))
        # A chip clicked: the removed ones hidden, the address keeps it.
        browser.evaluate("document.querySelector('.chip[data-value=removed]').click()")
        left = browser.evaluate("[location.search, [...document.querySelectorAll('.card')]"
                                ".filter(c => !c.hidden).map(c => c.dataset.name)]")
        check(left[0] == "?change=changed%2Cadded" and "gone.tga" not in left[1] and
              len(left[1]) == len(names) - 1, "the removed chip off: {}".format(left))

        # The view flips between the sides of a pair, and the difference.
        browser.goto(common.file_url(index, "?open=hue.tga&side=before&zoom=4"))
        browser.settle()
        before = browser.evaluate("document.querySelector('#vframe img').getAttribute('src')")
        browser.evaluate("document.querySelector('[data-view=side] [data-value=difference]').click()")
        after = browser.evaluate("[document.querySelector('#vframe img').getAttribute('src'), "
                                 "location.search]")
        check(before == "full/before/hue.tga.png" and after[0] == "full/difference/hue.tga.png" and
              "side=difference" in after[1] and "zoom=4" in after[1],
              "before, then the difference at the same zoom: {} {}".format(before, after))
    print("compare page of {} pairs: heat map {}, most changed first {}".format(
        len(names), ramp, names))


GROUPS = {"views": group_views, "edits": group_edits}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=sorted(GROUPS))
    parser.add_argument("--texbatch", required=True)
    parser.add_argument("--chromium", required=True)
    parser.add_argument("--samples", required=True)
    args = parser.parse_args()
    return common.run_group(GROUPS, args, "texconv-views-", ("views", "edits"))


if __name__ == "__main__":
    sys.exit(main())
