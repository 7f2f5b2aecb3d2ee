#!/usr/bin/python3
"""The README's commands, run as written on the bundled samples in a folder of the test's own,
and what they print compared with what the README shows.

  readme_test.py GROUP --readme README.md --texbatch EXE --texout EXE --samples DIR --ci CI

GROUP is one of
  lists    the first texbatch synopsis names every command texbatch --help lists, every
           texbatch line of the README's blocks a command there is, and every Debian package
           .ci/run installs is named where the README tells what to install
  samples  the README's examples on the samples: the clash of the two platforms' exports and
           -k, a mod exported and imported back over its originals unchanged, the gallery, diff
           and the compare page, and the script's test of texout's verdict
  watch    the watch section's commands: its shown output, with the time of day and the RMSE
           masked, after one save of a picture of 812 colours
  edit     the edit section's commands: its shown output, the work folder's path masked, after
           one save in the work folder; then the undo puts the game file back

Each shown output is taken from the README itself (the block after the commands), so the test
fails when the program and the README part, and says which lines differ.
"""

import argparse
import difflib
import os
import queue
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

sys.dont_write_bytecode = True  # gallery_test is imported from the source tree
from gallery_test import check, run, tga_pixels, write_tga  # noqa: E402
import gallery_test  # noqa: E402

# Seconds for a watch or an edit to print the line waited for: the machine may be loaded.
DEADLINE = 40


def blocks(readme):
    """The README's fenced blocks, in order: (the line after the fence, the block's lines)."""
    found, lines, start = [], None, 0
    for number, line in enumerate(readme.splitlines()):
        if line.startswith("```"):
            if lines is None:
                lines, start = [], number + 1
            else:
                found.append((start, lines))
                lines = None
        elif lines is not None:
            lines.append(line)
    return found


def block_with(readme, text):
    """The index in blocks() of the one block that holds text."""
    holding = [i for i, (_, lines) in enumerate(blocks(readme)) if any(text in l for l in lines)]
    if len(holding) != 1:
        raise AssertionError("the README has {} blocks holding {!r}".format(len(holding), text))
    return holding[0]


def commands(readme, text):
    """The commands of the block that holds text, each without its comment."""
    lines = blocks(readme)[block_with(readme, text)][1]
    return [line.split("#")[0].strip() for line in lines if line.split("#")[0].strip()]


def shown_after(readme, text):
    """The lines of the block that follows the block of commands holding text."""
    return blocks(readme)[block_with(readme, text) + 1][1]


def argv(args, command):
    """A README command line as the programs under test run it."""
    words = shlex.split(command)
    programs = {"texbatch": args.texbatch, "build/release/texbatch": args.texbatch,
                "texout": args.texout, "build/release/texout": args.texout}
    return [programs.get(words[0], words[0])] + words[1:]


def masked(lines, masks):
    out = []
    for line in lines:
        for pattern, replacement in masks:
            line = re.sub(pattern, replacement, line)
        out.append(line)
    return out


def same_lines(shown, printed, what):
    """Checks the printed lines against the README's, with the lines that differ in the report."""
    return check(printed == shown, "{}: what it prints differs from the README's:\n{}".format(
        what, "\n".join(difflib.unified_diff(shown, printed, "README", "printed", lineterm=""))))


def paletted_picture(shift=0):
    """64 x 64 in 256 colours, 4 x 4 blocks of one colour each; shift turns the blocks round."""
    def pixel(x, y):
        block = ((x // 4) + 16 * (y // 4) + shift) % 256
        return ((block % 16) * 17, (block // 16) * 17, 128, 255)
    return tga_pixels(64, 64, pixel)


def make_game_file(args, folder, path, rows):
    """A paletted PC IMG file of rows at path, made by texbatch from a TGA."""
    drawn = os.path.join(folder, "drawn")
    os.makedirs(drawn, exist_ok=True)
    name = os.path.basename(path)[:-len(".wpc")] + ".tga"
    write_tga(os.path.join(drawn, name), 64, 64, rows)
    made = run([args.texbatch, "import", os.path.join(drawn, name), "--platform", "pc",
                "--paletted", "yes", "-o", os.path.dirname(path)])
    shutil.rmtree(drawn)
    if made.returncode != 0:
        raise AssertionError("the fixture {}: {}".format(path, made.stderr.decode()))


def save(path, rows):
    """Saves a TGA as most paint programs do: a new file renamed over the old one."""
    part = path + ".part"
    write_tga(part, len(rows[0]), len(rows), rows)
    os.replace(part, path)


def group_lists(args, folder):
    readme = args.text
    usage = run([args.texbatch, "--help"]).stdout.decode().split("\n\n")[0]
    listed = set(re.findall(r"^  texbatch ([a-z]+) ", usage, re.M)) - {"help"}
    synopsis = blocks(readme)[block_with(readme, "texbatch history/undo")][1]
    named = set()
    for line in synopsis:
        words = line.split()
        if len(words) >= 2 and words[0] == "texbatch":
            named.update(words[1].split("/"))
    check(listed and listed <= named, "the first synopsis lacks {}".format(sorted(listed - named)))
    check(named - {"PATH...", "help"} <= listed,
          "the first synopsis names what is no command: {}".format(sorted(named - listed)))
    # Every texbatch line of every block, synopsis or example, names a command there is.
    unknown = set()
    for _, lines in blocks(readme):
        for line in lines:
            words = line.split()
            if len(words) >= 2 and words[0] == "texbatch" and re.match(r"[a-z]", words[1]):
                unknown.update(set(words[1].split("/")) - listed - {"help"})
    check(not unknown, "the README's blocks name commands there are not: {}".format(
        sorted(unknown)))

    with open(args.ci, encoding="utf-8") as ci_file:
        ci = ci_file.read()
    packages = set()
    for found in re.findall(r"^packages\+?=\(([^)]*)\)", ci, re.M | re.S):
        packages.update(word for word in found.split() if not word.startswith("#"))
    packages.discard("")
    told = readme.split("\n## ")[0]  # what the README says before its first section
    words = set(re.findall(r"[A-Za-z0-9][A-Za-z0-9.+-]*[A-Za-z0-9+]", told))
    check(len(packages) > 10 and packages <= words,
          "packages .ci/run installs that the README does not name: {}".format(
              sorted(packages - words)))


def group_samples(args, folder):
    readme = args.text
    shutil.copytree(args.samples, os.path.join(folder, "examples"))

    def texbatch(command, want_status, said=True):
        check(not said or command in readme, "the README no longer says {!r}".format(command))
        result = run(argv(args, command), cwd=folder)
        check(result.returncode == want_status, "{}: exit status {}, not {}: {}".format(
            command, result.returncode, want_status, result.stderr.decode()))
        return result.stdout.decode(), result.stderr.decode()

    # The two platforms of one picture: the second's export refused, then both kept with -k.
    out, err = texbatch("texbatch export examples -o both", 1)
    check("examples/sample.img.wpc: exported to both/sample.img.tga" in out and
          "examples/sample.img.xbx: its output both/sample.img.tga" in err and "use -k" in err,
          "the clash of the samples' exports: {!r} {!r}".format(out, err))
    out, _ = texbatch("texbatch export examples -k -o kept", 0)
    check(sorted(os.listdir(os.path.join(folder, "kept"))) ==
          ["sample.img.wpc.tga", "sample.img.xbx.tga"], "-k: {!r}".format(out))
    # Read back as their platforms: over the originals, each is the same file.
    out, _ = texbatch("texbatch import kept -o examples", 0, said=False)
    check(out.count("is unchanged") == 2 and "(PC," in out and "(Xbox," in out,
          "the -k exports import back as their platforms: {!r}".format(out))
    # After the README's first line, the plain export beside the samples is in -k's way.
    run([args.texout, "examples/sample.img.wpc", "1"], cwd=folder)
    _, err = texbatch("texbatch export examples -k", 1)
    check("examples/sample.img.tga holds this texture under its plain name" in err,
          "-k beside the first line's export: {!r}".format(err))

    # A mod exported and imported back over its originals: every file as it was.
    mod = os.path.join(folder, "mods", "textures")
    os.makedirs(os.path.join(mod, "ui"))
    shutil.copy(os.path.join(args.samples, "sample.img.wpc"), os.path.join(mod, "sky.img.wpc"))
    shutil.copy(os.path.join(args.samples, "sample.img.xbx"), os.path.join(mod, "ui", "hud.img.xbx"))
    originals = {name: open(os.path.join(mod, name), "rb").read()
                 for name in ("sky.img.wpc", "ui/hud.img.xbx")}
    export, back = commands(readme, "texbatch import edit -r -o mods/textures -f")
    out, _ = texbatch(export, 0)
    check(out.count("exported to") == 2, "{}: {!r}".format(export, out))
    out, _ = texbatch(back, 0)
    check(out.count("is unchanged") == 2 and
          all(open(os.path.join(mod, name), "rb").read() == data
              for name, data in originals.items()),
          "{}: the originals' platform and palette as they were: {!r}".format(back, out))
    (look,) = commands(readme, "texbatch gallery mods/textures -r -o look")
    texbatch(look, 0)
    check(os.path.isfile(os.path.join(folder, "look", "index.html")), look)

    # diff and the compare page of one edited texture.
    for name in ("mod.orig", "mod"):
        os.makedirs(os.path.join(folder, name))
        shutil.copy(os.path.join(args.samples, "sample.img.xbx"),
                    os.path.join(folder, name, "sea.img.xbx"))
    make_game_file(args, folder, os.path.join(folder, "mod.orig", "sky.img.wpc"), paletted_picture())
    make_game_file(args, folder, os.path.join(folder, "mod", "sky.img.wpc"), paletted_picture(1))
    diff, compare = commands(readme, "texbatch diff -r mod.orig mod")
    out, _ = texbatch(diff, 1)
    lines = out.splitlines() + ["", ""]
    check(lines[0] == "sea.img.xbx: identical" and lines[1].startswith("sky.img.wpc: changed: "),
          "{}: {!r}".format(diff, out))
    texbatch(compare, 0)
    check(os.path.isfile(os.path.join(folder, "changes", "index.html")), compare)

    # The script's test of texout's verdict: silent for a texture, "failed" for a missing one.
    (script,) = commands(readme, "grep -aq 'File was successfully converted!'")
    check(script.startswith("build/release/texout "), "the script runs " + script)
    script = shlex.quote(args.texout) + script[len("build/release/texout"):]
    shutil.copy(os.path.join(args.samples, "sample.img.wpc"), os.path.join(folder, "sky.img.wpc"))
    for what, want in (("the sample", ""), ("no file", "failed\n")):
        if what == "no file":
            os.remove(os.path.join(folder, "sky.img.wpc"))
        said = run(["bash", "-c", script], cwd=folder).stdout.decode()
        check(said == want, "the script for {}: {!r}".format(what, said))


class Running:
    """A program whose merged standard output and error are read line by line as it prints."""

    def __init__(self, command, cwd, env):
        self.process = subprocess.Popen(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        start_new_session=True)
        self.lines, self.seen = queue.Queue(), []
        threading.Thread(target=self._read, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *failure):
        # Whatever went wrong on the way, nothing is left running.
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.decode().rstrip("\n"))
        self.lines.put(None)

    def wait_for(self, text):
        """The first line holding text; False once the program ended or the deadline passed."""
        while True:
            try:
                line = self.lines.get(timeout=DEADLINE)
            except queue.Empty:
                return check(False, "no line with {!r} in {} s: {}".format(
                    text, DEADLINE, self.seen))
            if line is None:
                return check(False, "it ended before a line with {!r}: {}".format(text, self.seen))
            self.seen.append(line)
            if text in line:
                return line

    def stop(self):
        """Ctrl-C, as a terminal sends it; then every line printed."""
        os.killpg(self.process.pid, signal.SIGINT)
        try:
            status = self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
            status = None
        while True:
            try:
                line = self.lines.get(timeout=DEADLINE)
            except queue.Empty:
                break
            if line is None:
                break
            self.seen.append(line)
        check(status == 0, "Ctrl-C ends it with status 0, not {}".format(status))
        return self.seen


TIME = (r"\b\d\d:\d\d:\d\d\b", "HH:MM:SS")
TERMINAL_ECHO = (r"^\^C", "")


def group_watch(args, folder):
    readme = args.text
    export, watch = commands(readme, "texbatch watch edit -r -o mod --quantize")
    shown = shown_after(readme, "texbatch watch edit -r -o mod --quantize")
    make_game_file(args, folder, os.path.join(folder, "mod", "sky.img.wpc"), paletted_picture())
    result = run(argv(args, export), cwd=folder)
    check(result.returncode == 0, "{}: {}".format(export, result.stderr.decode()))

    def pixel(x, y):  # an edit of 812 colours, each pixel the next of them
        k = (64 * y + x) % 812
        return (k % 256, 60 * (k // 256), 200, 255)

    with Running(argv(args, watch), folder, dict(os.environ)) as running:
        if running.wait_for("watching; Ctrl-C ends it"):
            save(os.path.join(folder, "edit", "sky.img.tga"), tga_pixels(64, 64, pixel))
            running.wait_for("imported to")
        printed = running.stop()
    masks = [TERMINAL_ECHO, TIME, (r"RMSE \d+(\.\d+)?", "RMSE x")]  # the reducer's to tune
    same_lines(masked(shown, masks), masked(printed, masks), watch)


def group_edit(args, folder):
    readme = args.text
    edit, undo = commands(readme, "texbatch edit mod -r")
    shown = shown_after(readme, "texbatch edit mod -r")
    textures = os.path.join(folder, "mod", "textures")
    sky = os.path.join(textures, "sky.img.wpc")
    make_game_file(args, folder, sky, paletted_picture())
    shutil.copy(os.path.join(args.samples, "sample.img.wpc"), os.path.join(textures, "sun.img.wpc"))
    shutil.copy(os.path.join(args.samples, "sample.img.xbx"), os.path.join(textures, "sea.img.xbx"))
    with open(sky, "rb") as original:
        before = original.read()

    # The user's cache below a home of the test's own; the paint program one that opens nothing.
    home = os.path.join(folder, "home", "me")
    env = dict(os.environ, HOME=home, XDG_CACHE_HOME=os.path.join(home, ".cache"),
               TEXBATCH_EDITOR="true")
    env.pop("VISUAL", None)
    with Running(argv(args, edit), folder, env) as running:
        started = running.wait_for("Ctrl-C ends it")
        work = re.search(r" in (.*); Ctrl-C ends it$", started or "")
        if work:
            save(os.path.join(work.group(1), "textures", "sky.img.tga"), paletted_picture(1))
            running.wait_for("imported to")
        printed = running.stop()
    masks = [TERMINAL_ECHO, TIME, (re.escape(folder), ""), (r"/mod-[0-9a-f]{8}\b", "/mod-HASH")]
    same_lines(masked(shown, masks), masked(printed, masks), edit)

    result = run(argv(args, undo), cwd=folder)
    with open(sky, "rb") as undone:
        check(result.returncode == 0 and undone.read() == before,
              "{}: the game file as it was: {}".format(undo, result.stdout.decode()))


GROUPS = {"lists": group_lists, "samples": group_samples, "watch": group_watch,
          "edit": group_edit}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=sorted(GROUPS))
    for name in ("--readme", "--texbatch", "--texout", "--samples", "--ci"):
        parser.add_argument(name, required=True)
    args = parser.parse_args()
    for name in ("readme", "texbatch", "texout", "samples", "ci"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    with open(args.readme, encoding="utf-8") as readme:
        args.text = readme.read()
    with tempfile.TemporaryDirectory(prefix="texconv-readme-") as folder:
        for variable in ("XDG_STATE_HOME", "XDG_CACHE_HOME"):
            os.environ[variable] = os.path.join(folder, "home-" + variable.lower())
        work = os.path.join(folder, "work")
        os.makedirs(work)
        GROUPS[args.group](args, work)
    if gallery_test.FAILURES:
        print("{} check(s) failed".format(len(gallery_test.FAILURES)))
        return 1
    print("readme {}: every check holds".format(args.group))
    return 0


if __name__ == "__main__":
    sys.exit(main())
