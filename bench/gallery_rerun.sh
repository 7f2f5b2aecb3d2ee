#!/usr/bin/env bash
# texbatch gallery run again over a mod of 2,500 textures (copies of 50 drawn by make_sample and
# converted by our own texin: PC and Xbox files, paletted and not, and TGAs; 64 to 256 pixels a
# side, in 25 folders): the first run into an empty folder, a rerun with nothing changed, a
# rerun after one texture was edited, and texbatch export of that one texture alone, for what
# the edit itself costs. Each is the median of RUNS runs, interleaved; the rerun after an edit
# also says how many files of the gallery it wrote.
#   bench/gallery_rerun.sh [BUILD_DIR [RUNS]]      (default build/release, 5 runs)
set -euo pipefail
bench=$(cd "$(dirname "$0")" && pwd) build=$(cd "${1:-build/release}" && pwd) runs=${2:-5}
for tool in texbatch texin make_sample; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
source "$bench/draw_mod.sh"
draw_mod "$build" 25 64
# The texture edited: a paletted PC file, and the two versions of it an edit flips between.
edited=$(find mod/folder_3 -name "*.img.wpc" | sort | head -1)
"$build/texbatch" export -q "$edited" -o one
"$build/make_sample" edited.img.tga 256 256 200
"$build/texin" edited.img.tga 1 1 </dev/null >/dev/null
versions=(orig.img.wpc edited.im2.wpc)
cp "$edited" "${versions[0]}"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] / 1e6 }'; }
newer() { find page -type f -newer page/stamp | wc -l; }
first=() same=() edit=() export=() written=0
for ((r = 0; r < runs; r++)); do
  rm -rf page
  start=$(now); "$build/texbatch" gallery -q -r mod -o page; first+=($(($(now) - start)))
  start=$(now); "$build/texbatch" gallery -q -r mod -o page; same+=($(($(now) - start)))
  cp "${versions[$(((r + 1) % 2))]}" "$edited"
  touch page/stamp
  sleep 0.01
  start=$(now); "$build/texbatch" gallery -q -r mod -o page; edit+=($(($(now) - start)))
  written=$(newer)
  start=$(now); "$build/texbatch" export -q -f "$edited" -o one; export+=($(($(now) - start)))
done
files=$(find page -type f | wc -l)
echo "2,500 textures in 25 folders ($(du -sb mod | cut -f1) bytes), $(nproc) cores, $runs runs"
echo "the gallery: $files files, index.html $(stat -c %s page/index.html) bytes"
printf '%-44s %10s\n' "" "median ms"
printf '%-44s %10s\n' "texbatch gallery, first run" "$(printf '%s\n' "${first[@]}" | median)"
printf '%-44s %10s\n' "again, nothing changed" "$(printf '%s\n' "${same[@]}" | median)"
printf '%-44s %10s\n' "again, one texture edited ($written files written)" "$(printf '%s\n' "${edit[@]}" | median)"
printf '%-44s %10s\n' "texbatch export of that texture alone" "$(printf '%s\n' "${export[@]}" | median)"
