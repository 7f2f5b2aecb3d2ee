#!/usr/bin/env bash
# texbatch export of one 1024 x 1024 texture as PNG against its export as TGA, interleaved runs
# with medians, the process pinned to one core: an unpaletted texture of noisy shading with
# alpha (RGBA PNG) and the same picture reduced to 256 colours, paletted (palette PNG). Goal:
# the PNG export within 2 x the TGA export. Then the import of each PNG against the import of
# the TGA. The pictures are drawn by Debian's Pillow and converted by texin.
#   bench/png_export.sh [BUILD_DIR [RUNS]]   (default build/release, 21 runs)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd) runs=${2:-21}
for tool in texbatch texin; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v n="$1" 'BEGIN { printf "%.2f", n / 1e6 }'; }
pin() { taskset -c "${CORE:-2}" "$@"; }

/usr/bin/python3 - <<'EOF'
import random
from PIL import Image
rng = random.Random(7)
side = 1024
image = Image.new("RGBA", (side, side))
image.putdata([((x // 4 + rng.randrange(12)) % 256, (y // 5 + x * y // 4096) % 256,
                ((x ^ y) // 8 + rng.randrange(12)) % 256,
                0 if (x // 128 + y // 128) % 7 == 0 else 255)
               for y in range(side) for x in range(side)])
image.save("rgba.img.tga")
reduced = image.convert("RGB").quantize(256).convert("RGBA")
reduced.save("pal.img.tga")
EOF
"$build/texin" rgba.img.tga 1 </dev/null >/dev/null
"$build/texin" pal.img.tga 1 1 </dev/null >/dev/null
mkdir in && mv rgba.im2.wpc in/rgba.img.wpc && mv pal.im2.wpc in/pal.img.wpc

for name in rgba pal; do
  tga=() png=()
  for ((r = 0; r < runs; r++)); do
    rm -rf t p && start=$(now)
    pin "$build/texbatch" export "in/$name.img.wpc" -o t -q
    tga+=($(( $(now) - start )))
    start=$(now)
    pin "$build/texbatch" export --format png "in/$name.img.wpc" -o p -q
    png+=($(( $(now) - start )))
  done
  t=$(printf '%s\n' "${tga[@]}" | median) p=$(printf '%s\n' "${png[@]}" | median)
  echo "$name 1024 x 1024: export as TGA $(ms "$t") ms, as PNG $(ms "$p") ms" \
    "($(stat -c %s "p/$name.img.png") bytes), $(awk -v a="$p" -v b="$t" 'BEGIN { printf "%.2f", a / b }') x"

  fromTga=() fromPng=()
  for ((r = 0; r < runs; r++)); do
    rm -rf it ip && start=$(now)
    pin "$build/texbatch" import "t/$name.img.tga" --platform pc -o it -q
    fromTga+=($(( $(now) - start )))
    start=$(now)
    pin "$build/texbatch" import "p/$name.img.png" --platform pc -o ip -q
    fromPng+=($(( $(now) - start )))
  done
  cmp "it/$name.img.wpc" "ip/$name.img.wpc"
  t=$(printf '%s\n' "${fromTga[@]}" | median) p=$(printf '%s\n' "${fromPng[@]}" | median)
  echo "$name 1024 x 1024: import from TGA $(ms "$t") ms, from PNG $(ms "$p") ms," \
    "$(awk -v a="$p" -v b="$t" 'BEGIN { printf "%.2f", a / b }') x (the same IMG file)"
done
