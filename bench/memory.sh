#!/usr/bin/env bash
# Peak memory (maximum resident set, /usr/bin/time -f %M) of texbatch beside texout and texin:
#  - one large file: a 4096 x 8192 unpaletted texture (128 MB) exported and imported back, against
#    texout and texin on the same file (goal: texbatch's peak is theirs plus a little);
#  - a batch of large files: 16 24-bit TGAs of 8192 x 4096 (96 MB each, 128 MB of pixels), which
#    texbatch decodes in memory, imported with -j 16 (goal: the jobs in flight stay within the
#    2 GB budget of tools/texbatch/pool.h, so the peak stays near it whatever -j says).
# Needs about 2 GB of disk in TMPDIR.
#   bench/memory.sh [BUILD_DIR]      (default build/release)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd)
for tool in texbatch texin texout make_sample; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "no /usr/bin/time: install Debian's time" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

peak() { /usr/bin/time -f %M -o peak "$@" >/dev/null 2>&1 </dev/null || true; cat peak; }

"$build/make_sample" big.img.tga 4096 8192 200
"$build/texin" big.img.tga 1 0 </dev/null >/dev/null
mkdir one && mv big.im2.wpc one/big.img.wpc
texout=$(peak "$build/texout" one/big.img.wpc 1)
rm -f one/big.img.tga
batch=$(peak "$build/texbatch" export one -o out -q)
texin=$(peak "$build/texin" big.img.tga 1 0)
import=$(peak "$build/texbatch" import big.img.tga --platform pc -o back -q)
# Over the existing outputs: each is compared with what the conversion gives, and rewritten (-f).
rerun=$(peak "$build/texbatch" export one -o out -q -f)
reimport=$(peak "$build/texbatch" import big.img.tga --platform pc -o back -q -f)
echo "one 4096 x 8192 unpaletted texture (128 MB), peak KiB:"
echo "  export: texout $texout, texbatch $batch, over its output with -f $rerun"
echo "  import: texin $texin, texbatch $import, over its output with -f $reimport"

# 24-bit: the same picture without alpha, which only texbatch reads, through its own decoder.
python3 - <<'EOF'
import struct
with open("big.img.tga", "rb") as f:
    data = f.read()
width, height = struct.unpack_from("<HH", data, 12)
header = bytearray(data[:18])
struct.pack_into("<HH", header, 12, 8192, 4096)
header[16], header[17] = 24, 0
pixels = data[18:18 + width * height * 4]
rgb = bytearray(len(pixels) // 4 * 3)
rgb[0::3], rgb[1::3], rgb[2::3] = pixels[0::4], pixels[1::4], pixels[2::4]
with open("wide.tga", "wb") as f:
    f.write(header + rgb)
EOF
mkdir many
for ((i = 0; i < 16; i++)); do ln wide.tga "many/t$i.tga"; done
many=$(peak "$build/texbatch" import many --platform pc -o manyout -j 16 -q)
echo "16 24-bit 8192 x 4096 TGAs (96 MB each) imported with -j 16: peak $many KiB"
