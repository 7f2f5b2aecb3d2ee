#!/usr/bin/env python3
"""A real texbatch edit session with GIMP, timed: how long each save takes to reach its game file.

    bench/edit_session.py TEXBATCH [--gimp GIMP_CONSOLE] [--xvfb-run XVFB_RUN] [--saves N]

In a temporary folder: a mod of three textures (256 x 256 paletted, 512 x 512 and 1024 x 1024
unpaletted, half of each translucent), `texbatch edit mod -r` with GIMP (gimp-console's batch mode under
Xvfb) as its editor, which inverts and saves the three at once; then N more saves of the largest,
one at a time, as GIMP saves them (in place); then a bad save (the 512 x 512 flattened, its alpha
lost) and `texbatch undo` on it, checked byte for byte. For each save it prints the time from the
save's last write (the TGA's modification time) to the moment its game file is another file (the
rename that puts the import in place), seen by polling every half millisecond; the watch's settle
time (about 200 ms) is part of every figure. GIMP's own start is not.
"""

import argparse
import os
import shlex
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

GIMP_SAVE = """
(let* ((image (car (file-tga-load RUN-NONINTERACTIVE "{0}" "{0}")))
       (drawable (car (gimp-image-get-active-drawable image))))
  {1}
  (file-tga-save RUN-NONINTERACTIVE image drawable "{0}" "{0}" 1 1)
  (gimp-image-delete image))
"""
EDITS = {"invert": "(gimp-drawable-invert drawable FALSE)",
         "flatten": "(set! drawable (car (gimp-image-flatten image)))"}


def gimp(args, edit, files):
    script = "".join(GIMP_SAVE.format(path, EDITS[edit]) for path in files) + "(gimp-quit 0)"
    return subprocess.run([args.xvfb_run, "-a", args.gimp, "-i", "-d", "-f", "-b", script],
                          capture_output=True, timeout=300, stdin=subprocess.DEVNULL).returncode


def write_tga(path, side, colours):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, side, side, 32, 8)
    rows = []
    for y in range(side):
        row = bytearray()
        for x in range(side):
            k = (x * 7 + y * 13) % colours
            row += bytes((k * 37 & 255, k * 11 & 255, k * 5 & 255, 255 if x < side // 2 else 96))
        rows.append(bytes(row))
    open(path, "wb").write(header + b"".join(rows))


def identity(path):
    try:
        info = os.stat(path)
        return info.st_ino, info.st_mtime_ns, info.st_size
    except FileNotFoundError:
        return None


def landed_after(game, before, seconds=60):
    """The wall-clock time at which the game file became another file, in nanoseconds."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if identity(game) != before:
            return time.time_ns()
        time.sleep(0.0005)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("texbatch")
    parser.add_argument("--gimp", default="/usr/bin/gimp-console")
    parser.add_argument("--xvfb-run", default="/usr/bin/xvfb-run")
    parser.add_argument("--saves", type=int, default=5)
    parser.add_argument("--no-history", action="store_true",
                        help="edit with --no-history, to set the cost of the history apart")
    parser.add_argument("--as-editor", help=argparse.SUPPRESS)
    args, files = parser.parse_known_args()
    if args.as_editor:
        return gimp(args, args.as_editor, files)
    texbatch = os.path.abspath(args.texbatch)

    with tempfile.TemporaryDirectory(prefix="texbatch-session-") as folder:
        env = dict(os.environ, HOME=os.path.join(folder, "home"), TMPDIR=os.path.join(folder, "tmp"),
                   XDG_STATE_HOME=os.path.join(folder, "state"),
                   XDG_CACHE_HOME=os.path.join(folder, "cache"))
        for sub in ("home", "tmp", "mod/textures"):
            os.makedirs(os.path.join(folder, sub))
        textures = [("sky", 256, 120, "yes"), ("leaf", 512, 4000, "no"), ("ground", 1024, 9000, "no")]
        for name, side, colours, paletted in textures:
            write_tga(os.path.join(folder, name + ".img.tga"), side, colours)
            subprocess.run([texbatch, "import", name + ".img.tga", "--platform", "pc", "--paletted",
                            paletted, "-o", "mod/textures", "-q"], cwd=folder, env=env, check=True)
        games = {name: os.path.join(folder, "mod/textures", name + ".img.wpc")
                 for name, _, _, _ in textures}
        tgas = {name: os.path.join(folder, "work/textures", name + ".img.tga")
                for name, _, _, _ in textures}
        editor = " ".join(shlex.quote(p) for p in [sys.executable, os.path.abspath(__file__),
                                                   texbatch, "--gimp", args.gimp, "--xvfb-run",
                                                   args.xvfb_run, "--as-editor", "invert"])
        log_path = os.path.join(folder, "log.txt")
        log = open(log_path, "w")
        before = {name: identity(path) for name, path in games.items()}
        edit = subprocess.Popen([texbatch, "edit", "mod", "-r", "--work", "work", "--editor", editor]
                                + (["--no-history"] if args.no_history else []),
                                cwd=folder, stdout=log, stderr=log,
                                stdin=subprocess.DEVNULL, env=env)
        latencies = []
        try:
            # GIMP's first saves: the three at once.
            for name in games:
                at = landed_after(games[name], before[name])
                saved = os.stat(tgas[name]).st_mtime_ns
                if at is None:
                    print(name + ": never landed")
                    return 1
                print("{:7} first save  {:7.1f} ms".format(name, (at - saved) / 1e6))
                latencies.append((at - saved) / 1e6)
            time.sleep(1.5)
            # More saves of the largest, one at a time.
            for i in range(args.saves):
                old = identity(games["ground"])
                gimp(args, "invert", [tgas["ground"]])
                at = landed_after(games["ground"], old)
                saved = os.stat(tgas["ground"]).st_mtime_ns
                print("ground  save {}      {:7.1f} ms".format(i + 2, (at - saved) / 1e6))
                latencies.append((at - saved) / 1e6)
                time.sleep(1.5)
            # A bad save: the leaf flattened, its alpha lost; then undone.
            good = open(games["leaf"], "rb").read()
            old = identity(games["leaf"])
            gimp(args, "flatten", [tgas["leaf"]])
            at = landed_after(games["leaf"], old)
            print("leaf    bad save    {:7.1f} ms".format((at - os.stat(tgas["leaf"]).st_mtime_ns) / 1e6))
        finally:
            edit.send_signal(signal.SIGINT)
            edit.wait(timeout=60)
        if args.no_history:
            print("save to game file: median {:.1f} ms, least {:.1f}, most {:.1f} over {} saves "
                  "(no history)".format(statistics.median(latencies), min(latencies),
                                        max(latencies), len(latencies)))
            return 0
        began = time.monotonic()
        undo = subprocess.run([texbatch, "undo", "mod/textures/leaf.img.wpc"], cwd=folder, env=env,
                              capture_output=True, text=True)
        took = (time.monotonic() - began) * 1000
        restored = open(games["leaf"], "rb").read() == good
        print(open(log_path).read())
        print(undo.stdout.strip())
        print("undo: {:.1f} ms, the bytes before the bad save {}".format(
            took, "restored exactly" if restored else "NOT restored"))
        history = subprocess.run([texbatch, "history", "mod/textures/leaf.img.wpc"], cwd=folder,
                                 env=env, capture_output=True, text=True)
        print(history.stdout.strip())
        print("save to game file: median {:.1f} ms, least {:.1f}, most {:.1f} over {} saves".format(
            statistics.median(latencies), min(latencies), max(latencies), len(latencies)))
        return 0 if restored else 1


if __name__ == "__main__":
    sys.exit(main())
