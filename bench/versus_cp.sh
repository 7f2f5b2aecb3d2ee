#!/usr/bin/env bash
# Times whole runs of texin (paletted) and texout on a 1024 x 1024 picture of 256 colours beside
# cp of the same TGA. Usage: bench/versus_cp.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd) runs=${2:-50}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/pic.img.tga" <<'PY'
import struct, sys
side = 1024
pixels = bytearray()
for i in range(side * side):
    k = (i * 37 + i // side) % 256
    pixels += bytes((k, (k * 3) % 256, 255 - k, 255))
header = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, side, side, 32, 8)
open(sys.argv[1], 'wb').write(header + pixels + bytes(8) + b'TRUEVISION-XFILE.\0')
PY
cd "$work"
"$build/texin" pic.img.tga 1 1 </dev/null >/dev/null
time_runs() {
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do "$@" </dev/null >/dev/null; done
  end=$(date +%s%N)
  echo "$(( (end - start) / runs / 1000 )) us per run: $*"
}
time_runs cp pic.img.tga copy.tga
time_runs "$build/texin" pic.img.tga 1 1
time_runs "$build/texout" pic.im2.wpc 1
