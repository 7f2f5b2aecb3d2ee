#!/usr/bin/env bash
# A file replaced by texout.exe is flushed to the disk before the move puts the new one in its
# place, so that a crash soon after leaves the old file or the new one; a brand-new output
# replaces nothing and skips the flush. Wine carries FlushFileBuffers out as fsync in the
# program's own process, where strace sees it (the move itself is the wine server's).
set -euo pipefail
run=$1 texout=$2 examples=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$examples/sample.img.wpc" "$work/"

# The fsync and fdatasync calls of one conversion.
flushes() {
  (cd "$work" && strace -f -qq -e trace=fsync,fdatasync -o "$work/trace" \
    "$run" "$texout" sample.img.wpc 1 </dev/null >"$work/out")
  grep -qF 'File was successfully converted!' "$work/out" || {
    echo "FAIL: the conversion did not succeed" >&2
    exit 1
  }
  grep -cE '^[0-9]+ +f(data)?sync\(' "$work/trace" || true
}

new=$(flushes)
echo "old" >"$work/sample.img.tga"
replacing=$(flushes)
echo "flushes: $new for a new output, $replacing when a file is replaced"
((new == 0)) || { echo "FAIL: a new output was flushed" >&2; exit 1; }
((replacing >= 1)) || { echo "FAIL: the replacing output was not flushed" >&2; exit 1; }
