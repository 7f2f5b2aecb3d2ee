#!/usr/bin/python3
"""GNOME's own thumbnail factory (gnome-desktop, as GNOME Files uses it) on the installed
package: it finds the texture types and texbatch's thumbnailer, runs texbatch inside its
bubblewrap sandbox, and keeps what it made.

  gnome_test.py --samples DIR [--keep DIR]

- Each good texture is typed by the package's MIME types, gets a thumbnail whose pixels are
  those of `texbatch thumbnail` at the factory's size, and the thumbnail is saved where the
  file managers look it up.
- A file named like a texture but holding something else, and a damaged texture, get no
  thumbnail: the factory records a failure for each, as a file manager does.
- The thumbnailer ran in the sandbox (the factory says so in its debug messages).
--keep DIR copies the saved thumbnails there, for a look.

Needs Debian's gir1.2-gnomedesktop-3.0 and bubblewrap, and the package installed.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

FAILURES = []
DEADLINE = 120


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAILED: " + what)
    return condition


def write_img(path, width, height, pixel):
    """An unpaletted PC IMG file: the header texin writes, then the pixels bottom row first."""
    header = bytes([0x0D, 0xD0, 0xAD, 0xAB, 0x02, 0x00, 0x14, 0x00]) + struct.pack(
        "<IHHHHBBBHBH", 0, width, height, width, height, 0x01, 0x20, 0x00, 0, 0x0A, height)
    with open(path, "wb") as f:
        f.write(header)
        for y in range(height):
            f.write(b"".join(bytes(pixel(x, y)) for x in range(width)))


def factory_run(files, cache, keep):
    """The factory's part, in a process of its own whose debug messages are read: for each file,
    its type, whether the factory takes it, and what it made."""
    import gi
    gi.require_version("GnomeDesktop", "3.0")
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, Gio, GLib, GnomeDesktop

    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
    for path in files:
        name = os.path.basename(path)
        info = Gio.File.new_for_path(path).query_info("standard::content-type,time::modified",
                                                       Gio.FileQueryInfoFlags.NONE, None)
        mime = info.get_content_type()
        mtime = info.get_attribute_uint64("time::modified")
        uri = Gio.File.new_for_path(path).get_uri()
        taken = factory.can_thumbnail(uri, mime, mtime)
        try:
            pixbuf = factory.generate_thumbnail(uri, mime, None)
        except GLib.Error as error:
            pixbuf = None
            said = error.message
        if pixbuf is None:
            factory.create_failed_thumbnail(uri, mtime, None)
            print("{}\t{}\t{}\tfailed\t{}\t{}".format(
                name, mime, taken, factory.has_valid_failed_thumbnail(uri, mtime),
                factory.lookup(uri, mtime)))
            continue
        factory.save_thumbnail(pixbuf, uri, mtime, None)
        saved = factory.lookup(uri, mtime)
        if keep and saved:
            shutil.copy(saved, os.path.join(keep, name + ".gnome.png"))
        print("{}\t{}\t{}\tthumbnail\t{}".format(name, mime, taken, saved))
    sys.stdout.flush()


def pixels(path):
    """RGBA rows of a PNG, as GNOME's image loader reads it: (width, height, bytes)."""
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(path)
    if not pixbuf.get_has_alpha():
        pixbuf = pixbuf.add_alpha(False, 0, 0, 0)
    data = pixbuf.read_pixel_bytes().get_data()
    width, height, stride = pixbuf.get_width(), pixbuf.get_height(), pixbuf.get_rowstride()
    return width, height, b"".join(data[y * stride:y * stride + width * 4] for y in range(height))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--samples", required=True)
    parser.add_argument("--keep")
    parser.add_argument("--factory", nargs="*", help=argparse.SUPPRESS)
    parser.add_argument("--cache", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.factory is not None:
        factory_run(args.factory, args.cache, args.keep)
        return 0
    for need in ("/usr/bin/bwrap", "/usr/bin/texbatch", "/usr/share/thumbnailers/texbatch.thumbnailer"):
        if not os.path.exists(need):
            print("no {}: install bubblewrap and the package first".format(need))
            return 1

    folder = tempfile.mkdtemp(prefix="gnome-thumbnails-")
    try:
        files = os.path.join(folder, "files")
        os.mkdir(files)
        good = ["sample.img.wpc", "sample.img.xbx", "soft.img.wpc", "saved.img.wpc"]
        for name in good[:2]:
            shutil.copy(os.path.join(args.samples, name), files)
        write_img(os.path.join(files, "soft.img.wpc"), 300, 200,
                  lambda x, y: (x % 256, y, (x * y) % 256, (x + y) % 256))
        # A PNG saved under a texture's name is drawn by its content.
        pngs = os.path.join(folder, "pngs")
        subprocess.run(["/usr/bin/texbatch", "export", "--format", "png", "-q", "-o", pngs,
                        os.path.join(files, "soft.img.wpc")], check=True, timeout=DEADLINE)
        shutil.copy(os.path.join(pngs, "soft.img.png"), os.path.join(files, "saved.img.wpc"))
        with open(os.path.join(files, "notes.img.wpc"), "w") as f:
            f.write("not a texture\n")
        with open(os.path.join(args.samples, "sample.img.xbx"), "rb") as f:
            cut = f.read()
        with open(os.path.join(files, "cut.img.xbx"), "wb") as f:
            f.write(cut[:len(cut) // 2])
        bad = ["notes.img.wpc", "cut.img.xbx"]

        home = os.path.join(folder, "home")
        cache = os.path.join(home, ".cache")
        os.makedirs(cache)
        env = dict(os.environ, HOME=home, XDG_CACHE_HOME=cache, G_MESSAGES_DEBUG="GnomeDesktop",
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        env.pop("XDG_DATA_DIRS", None)
        command = [sys.executable, os.path.abspath(__file__), "--samples", args.samples,
                   "--cache", cache, "--factory"] + [os.path.join(files, n) for n in good + bad]
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            command[4:4] = ["--keep", args.keep]
        result = subprocess.run(command, env=env, capture_output=True, text=True,
                                timeout=DEADLINE)
        check(result.returncode == 0, "the factory ran: " + result.stderr[-2000:])
        # GLib writes debug messages to standard output.
        launched = [line for line in (result.stdout + result.stderr).splitlines()
                    if "About to launch" in line]
        check(launched and all("bwrap " in line and "texbatch thumbnail" in line
                               for line in launched),
              "the factory ran texbatch in its sandbox: " + "\n".join(launched))
        rows = {line.split("\t")[0]: line.split("\t")[1:]
                for line in result.stdout.splitlines() if "\t" in line}

        for name in good + bad:
            row = rows.get(name)
            if not check(row is not None, "the factory reported " + name):
                continue
            want = "image/x-drav-img-xbx" if name.endswith(".xbx") else "image/x-drav-img-wpc"
            check(row[0] == want, "{} is typed {}, not {}".format(name, row[0], want))
            check(row[1] == "True", "the factory takes {} for a thumbnail".format(name))
        for name in good:
            row = rows.get(name, ["", "", "missing"])
            if not check(row[2] == "thumbnail", "{} got a thumbnail: {}".format(name, row)):
                continue
            ours = os.path.join(folder, name + ".png")
            made = subprocess.run(["/usr/bin/texbatch", "thumbnail", os.path.join(files, name),
                                   ours, "128"], capture_output=True, text=True, timeout=DEADLINE)
            check(made.returncode == 0, "texbatch thumbnail {}: {}".format(name, made.stderr))
            saved = row[3]
            check(saved.startswith(os.path.join(cache, "thumbnails", "normal") + os.sep),
                  "{}'s thumbnail is saved in the cache of normal ones: {}".format(name, saved))
            if made.returncode == 0 and os.path.exists(saved):
                check(pixels(saved) == pixels(ours),
                      "{}: GNOME's saved thumbnail holds texbatch's pixels".format(name))
        for name in bad:
            row = rows.get(name, ["", "", "missing", "", ""])
            check(row[2:] == ["failed", "True", "None"],
                  "{}: no thumbnail, and a failure recorded: {}".format(name, row))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    if FAILURES:
        print("{} checks failed".format(len(FAILURES)))
        return 1
    print("GNOME's factory made texbatch's thumbnails in its sandbox and recorded the failures")
    return 0


if __name__ == "__main__":
    sys.exit(main())
