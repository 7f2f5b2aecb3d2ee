#!/usr/bin/env python3
"""How long a save takes to reach the game file through texbatch watch.

    bench/watch.py TEXBATCH [--wrapper WINE_RUN] [--runs N] [--size SIDE]

Starts `texbatch watch edit -o mod -f --platform pc` in a temporary folder, then saves a
SIDE x SIDE 32-bit TGA (1024 by default) N times through a temporary file renamed into place, and
prints for each save the time from its rename to the rename that puts its output in place, then
the median. The settle time (about 200 ms) is part of every figure. Saves are 1.5 s apart, past
the watch's least time between two imports of one file. With --wrapper the program is run
through it (the wine preset's build/wine/wine-run for texbatch.exe).
"""

import argparse
import os
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time


def tga(side, seed):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, side, side, 32, 8)
    row = bytes((x * 7 + seed) & 255 for x in range(side * 4))
    return header + row * side + b"\0" * 8 + b"TRUEVISION-XFILE.\0"


def wait_for(check, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.0005)
    return False


def output_id(path):
    try:
        info = os.stat(path)
        return (info.st_ino, info.st_mtime_ns)
    except FileNotFoundError:
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("texbatch")
    parser.add_argument("--wrapper")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--size", type=int, default=1024)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        os.mkdir(os.path.join(folder, "edit"))
        log = open(os.path.join(folder, "log.txt"), "wb")
        command = [os.path.abspath(args.texbatch), "watch", "edit", "-o", "mod", "-f", "--platform", "pc"]
        if args.wrapper:
            command.insert(0, os.path.abspath(args.wrapper))
        watch = subprocess.Popen(command, cwd=folder, stdout=log, stderr=log)
        try:
            logged = lambda: open(log.name, "rb").read()
            if not wait_for(lambda: b"watching" in logged(), 60):
                sys.exit("the watch did not start: " + logged().decode(errors="replace"))
            pictures = [tga(args.size, seed) for seed in range(args.runs)]
            temporary = os.path.join(folder, "edit", ".save.tmp")
            target = os.path.join(folder, "edit", "big.img.tga")
            output = os.path.join(folder, "mod", "big.img.wpc")
            figures = []
            for picture in pictures:
                before = output_id(output)
                with open(temporary, "wb") as out:
                    out.write(picture)
                start = time.monotonic()
                os.rename(temporary, target)
                if not wait_for(lambda: output_id(output) != before, 30):
                    sys.exit("no output came: " + logged().decode(errors="replace"))
                figures.append(time.monotonic() - start)
                print(f"rename to output: {figures[-1] * 1000:.0f} ms", flush=True)
                time.sleep(1.5)
            print(f"median of {len(figures)} saves of a {args.size} x {args.size} TGA: "
                  f"{statistics.median(figures) * 1000:.0f} ms")
        finally:
            watch.send_signal(signal.SIGINT)
            try:
                watch.wait(30)
            except subprocess.TimeoutExpired:
                watch.kill()
                watch.wait()
            log.close()


if __name__ == "__main__":
    main()
