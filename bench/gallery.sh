#!/usr/bin/env bash
# texbatch gallery beside texbatch export of the same 500 textures of 256 x 256, half paletted
# PC files and half unpaletted Xbox files, each drawn by make_sample with its own colour count
# and converted by our own texin. Both write into a folder that is cleared first; runs are
# interleaved (gallery, export, gallery, ...) and the medians, their ratio and each output
# folder's size are printed.
#   bench/gallery.sh [BUILD_DIR [RUNS]]      (default build/release, 7 runs)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd) runs=${2:-7}
for tool in texbatch texin make_sample; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir inputs

for ((i = 0; i < 500; i++)); do
  name=$(printf 'tex_%04d' "$i")
  colours=$((1 + i * 37 % 256))
  "$build/make_sample" "$name.img.tga" 256 256 "$colours"
  if ((i % 2)); then
    "$build/texin" "$name.img.tga" 2 0 </dev/null >/dev/null
    mv "$name.im2.xbx" "inputs/$name.img.xbx"
  else
    "$build/texin" "$name.img.tga" 1 1 </dev/null >/dev/null
    mv "$name.im2.wpc" "inputs/$name.img.wpc"
  fi
  rm "$name.img.tga"
done

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
gallery_times=() export_times=()
for ((r = 0; r < runs; r++)); do
  rm -rf out-gallery out-export
  start=$(now); "$build/texbatch" gallery -q inputs -o out-gallery; gallery_times+=($(( $(now) - start )))
  start=$(now); "$build/texbatch" export -q inputs -o out-export; export_times+=($(( $(now) - start )))
done
gallery_ms=$(printf '%s\n' "${gallery_times[@]}" | median | awk '{ printf "%.1f", $1 / 1e6 }')
export_ms=$(printf '%s\n' "${export_times[@]}" | median | awk '{ printf "%.1f", $1 / 1e6 }')
echo "inputs: 500 files of 256 x 256 ($(du -sb inputs | cut -f1) bytes), $(nproc) cores, $runs runs"
printf '%-18s %10s %14s\n' "" "median ms" "folder bytes"
printf '%-18s %10s %14s\n' "texbatch gallery" "$gallery_ms" "$(du -sb out-gallery | cut -f1)"
printf '%-18s %10s %14s\n' "texbatch export" "$export_ms" "$(du -sb out-export | cut -f1)"
echo "gallery / export: $(awk -v a="$gallery_ms" -v b="$export_ms" 'BEGIN { printf "%.2f", a / b }')"
echo "gallery: index.html $(stat -c %s out-gallery/index.html) bytes," \
  "thumbs/ $(du -sb out-gallery/thumbs | cut -f1), full/ $(du -sb out-gallery/full | cut -f1)"
