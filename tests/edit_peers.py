#!/usr/bin/python3
"""texbatch edit with a real paint program as its editor: GIMP (gimp-console's batch mode, under
Xvfb: its TGA plug-in needs a display) or Krita (kritarunner, on Qt's offscreen platform) is
started by the edit on three textures, inverts each and saves it as the program saves (GIMP in
place, Krita a new file with the old one kept as a backup), and every save must come back into
its game file with the game file's platform and palette: the game file exported again holds the
program's pixels. Then a bad save (the alpha lost) lands too, with its warning, and texbatch undo
takes it back to the exact bytes before it.

  edit_peers.py gimp --texbatch EXE --gimp GIMP_CONSOLE --xvfb-run XVFB_RUN
  edit_peers.py krita --texbatch EXE --kritarunner KRITARUNNER

The editor texbatch starts is this script again (--as-editor), which runs the program on the
files it is given. Run by CTest with Debian's /usr/bin/python3, the one that python3-pil is
installed for.
"""

import argparse
import os
import shlex
import signal
import struct
import subprocess
import sys
import tempfile
import time

try:
    from PIL import Image
except ImportError:
    print("Pillow is missing: install Debian's python3-pil; .ci/run installs it")
    sys.exit(1)

DEADLINE = 120  # seconds; generous: the programs start slowly on a loaded machine

EDITS = {
    "invert": "(gimp-drawable-invert drawable FALSE)",
    "flatten": "(set! drawable (car (gimp-image-flatten image)))",
}

# Krita's script: each file opened, its colours inverted (invert) or its alpha made opaque
# (flatten), saved under its own name.
KRITA_SCRIPT = '''
from krita import Krita

def __main__(args):
    app = Krita.instance()
    edit, paths = args[0], args[1:]
    for path in paths:
        doc = app.openDocument(path)
        doc.setBatchmode(True)
        node = doc.topLevelNodes()[0]
        width, height = doc.width(), doc.height()
        data = bytearray(node.pixelData(0, 0, width, height))
        for i in range(0, len(data), 4):
            if edit == "invert":
                data[i] ^= 255
                data[i + 1] ^= 255
                data[i + 2] ^= 255
            else:
                data[i + 3] = 255
        node.setPixelData(bytes(data), 0, 0, width, height)
        doc.refreshProjection()
        doc.saveAs(path)
        doc.close()
'''


def gimp_script(files, edit):
    script = ""
    for path in files:
        quoted = '"' + path.replace("\\", "\\\\").replace('"', '\\"') + '"'
        script += """
(let* ((image (car (file-tga-load RUN-NONINTERACTIVE {0} {0})))
       (drawable (car (gimp-image-get-active-drawable image))))
  {1}
  (file-tga-save RUN-NONINTERACTIVE image drawable {0} {0} 1 1)
  (gimp-image-delete image))
""".format(quoted, EDITS[edit])
    return script + "\n(gimp-quit 0)\n"


def as_editor(args, files):
    """What texbatch edit starts: the program on the files, each edited and saved."""
    if args.gimp:
        command = [args.xvfb_run, "-a", args.gimp, "-i", "-d", "-f", "-b",
                   gimp_script(files, args.as_editor)]
        env = os.environ
    else:
        # The script as a module of a folder of its own, which kritarunner finds on the path.
        scripts = tempfile.mkdtemp()
        open(os.path.join(scripts, "texbatch_edit.py"), "w").write(KRITA_SCRIPT)
        command = [args.kritarunner, "-s", "texbatch_edit", args.as_editor] + files
        env = dict(os.environ, PYTHONPATH=scripts, QT_QPA_PLATFORM="offscreen")
    result = subprocess.run(command, capture_output=True, text=True, timeout=DEADLINE,
                            stdin=subprocess.DEVNULL, env=env)
    if not args.gimp:
        import shutil
        shutil.rmtree(scripts, ignore_errors=True)
    return result.returncode


def write_tga(path, width, height, pixel):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 8)
    body = b"".join(bytes(pixel(x, y)) for y in range(height) for x in range(width))
    open(path, "wb").write(header + body)


def run(args, cwd, env):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=DEADLINE,
                          stdin=subprocess.DEVNULL, env=env)


def seen(image):
    """The pixels as a viewer shows them: a fully transparent pixel has no colour."""
    return [(0, 0, 0, 0) if p[3] == 0 else p for p in image.convert("RGBA").getdata()]


def exported(args, work, game, env):
    """The game file's picture, as texbatch exports it again."""
    out = tempfile.mkdtemp(dir=work)
    run([args.texbatch, "export", game, "-o", out], work, env)
    names = os.listdir(out)
    return seen(Image.open(os.path.join(out, names[0]))) if len(names) == 1 else None


def wait_for(check):
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        if check():
            return True
        time.sleep(0.05)
    return check()


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--as-editor":
        editor = argparse.ArgumentParser()
        editor.add_argument("--as-editor", choices=sorted(EDITS), required=True)
        editor.add_argument("--gimp")
        editor.add_argument("--xvfb-run")
        editor.add_argument("--kritarunner")
        editor.add_argument("files", nargs="+")
        args = editor.parse_args()
        return as_editor(args, args.files)
    parser = argparse.ArgumentParser()
    parser.add_argument("group", choices=["gimp", "krita"])
    parser.add_argument("--texbatch", required=True)
    parser.add_argument("--gimp")
    parser.add_argument("--xvfb-run")
    parser.add_argument("--kritarunner")
    args = parser.parse_args()
    args.texbatch = os.path.abspath(args.texbatch)
    program = (["--gimp", args.gimp, "--xvfb-run", args.xvfb_run] if args.group == "gimp"
               else ["--kritarunner", args.kritarunner])
    editor_of = lambda edit: [sys.executable, os.path.abspath(__file__), "--as-editor",
                              edit] + program

    failures = []
    with tempfile.TemporaryDirectory(prefix="texbatch-edit-peers-") as work:
        # The program and texbatch keep what they keep in folders of the test's own.
        env = dict(os.environ, HOME=os.path.join(work, "home"), TMPDIR=os.path.join(work, "tmp"),
                   XDG_STATE_HOME=os.path.join(work, "state"),
                   XDG_CACHE_HOME=os.path.join(work, "cache"))
        for folder in ("home", "tmp", "mod/sub"):
            os.makedirs(os.path.join(work, folder))
        samples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")
        for sample, game in (("sample.img.wpc", "mod/sky.img.wpc"),
                             ("sample.img.xbx", "mod/sub/sun.img.xbx")):
            open(os.path.join(work, game), "wb").write(
                open(os.path.join(samples, sample), "rb").read())
        # A third with graded alpha, which the bad save loses.
        write_tga(os.path.join(work, "leaf.img.tga"), 24, 16,
                  lambda x, y: (x * 10, y * 15, 90, min(255, x * 11)))
        made = run([args.texbatch, "import", "leaf.img.tga", "--platform", "pc", "-o", "mod"],
                   work, env)
        if made.returncode != 0:
            failures.append("the third texture: " + made.stderr)
        games = ["mod/sky.img.wpc", "mod/sub/sun.img.xbx", "mod/leaf.img.wpc"]
        tgas = {"mod/sky.img.wpc": "work/sky.img.tga", "mod/sub/sun.img.xbx": "work/sub/sun.img.tga",
                "mod/leaf.img.wpc": "work/leaf.img.tga"}
        first = {game: exported(args, work, game, env) for game in games}
        editor = " ".join(shlex.quote(part) for part in editor_of("invert"))
        log = open(os.path.join(work, "log.txt"), "w")
        edit = subprocess.Popen([args.texbatch, "edit", "mod", "-r", "--work", "work",
                                 "--editor", editor], cwd=work, stdout=log, stderr=log,
                                stdin=subprocess.DEVNULL, env=env)
        logged = lambda: open(os.path.join(work, "log.txt")).read()
        try:
            # Each texture as GIMP saved it, in its game file.
            for game in games:
                tga = os.path.join(work, tgas[game])

                def saved_and_landed():
                    if not os.path.exists(tga):
                        return False
                    try:
                        picture = seen(Image.open(tga))
                    except OSError:  # GIMP is writing it
                        return False
                    return picture != first[game] and exported(args, work, game, env) == picture
                landed = wait_for(saved_and_landed)
                if landed:
                    print("{}: {}'s save of {} is in it".format(game, args.group, tgas[game]))
                else:
                    failures.append("{}: the save never landed\n{}".format(game, logged()))
            if not wait_for(lambda: logged().count("imported to") == 3):
                failures.append("not one line a save:\n" + logged())
            # A bad save: the leaf flattened, its alpha lost.
            leaf = os.path.join(work, "mod/leaf.img.wpc")
            before = open(leaf, "rb").read()
            bad = subprocess.run(editor_of("flatten") + [os.path.join(work, "work/leaf.img.tga")],
                                 env=env, timeout=DEADLINE, stdin=subprocess.DEVNULL)
            if bad.returncode != 0 or not wait_for(lambda: open(leaf, "rb").read() != before):
                failures.append("the bad save never landed\n" + logged())
            if not wait_for(lambda: "has transparent or translucent pixels; this picture has "
                            "none" in logged()):
                failures.append("the bad save lost the alpha without a warning\n" + logged())
        finally:
            edit.send_signal(signal.SIGINT)
            try:
                status = edit.wait(timeout=DEADLINE)
            except subprocess.TimeoutExpired:
                edit.kill()
                status = edit.wait()
        if status != 0:
            failures.append("texbatch edit ended with status {}".format(status))
        undone = run([args.texbatch, "undo", "mod/leaf.img.wpc"], work, env)
        if undone.returncode != 0 or open(leaf, "rb").read() != before:
            failures.append("undo did not take the bad save back: " + undone.stdout + undone.stderr)
        else:
            print("mod/leaf.img.wpc: the bad save undone, byte for byte: " + undone.stdout.strip())
        print(logged())
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
