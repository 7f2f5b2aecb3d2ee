#!/usr/bin/env bash
# The gallery of a mod of 5,000 textures in 50 folders (PC and Xbox files, paletted with 16 to
# 256 colours and not, and TGA images; 32 to 128 pixels a side, copies of 50 drawn by
# make_sample and converted by our own texin): the time texbatch takes to make it, and the time
# headless Chromium takes from its start to its first screenshot of the page, beside the same
# for a page of one card (Chromium's own start). Each is the median of RUNS runs, interleaved;
# also the page with ?sort=size&group=folder (every card moved once by the script), and the page
# with the cards' content-visibility taken out, and with every thumbnail named in src (Chromium
# then reads all 5,000 at once: a page opened from disk gets no loading="lazy"), to show what
# skipping cards off screen and naming later thumbnails in data-src save.
#   bench/gallery_page.sh [BUILD_DIR [RUNS]]      (default build/release, 5 runs; needs chromium)
set -euo pipefail
bench=$(cd "$(dirname "$0")" && pwd) build=$(cd "${1:-build/release}" && pwd) runs=${2:-5}
for tool in texbatch texin make_sample; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
chromium=$(command -v chromium) || { echo "chromium is missing (Debian's chromium)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
source "$bench/draw_mod.sh"
draw_mod "$build" 50 32
mkdir one && cp "${drawn[0]}" one/

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.0f", v[int((NR + 1) / 2)] / 1e6 }'; }
shot() {  # seconds from Chromium's start to its exit after the first screenshot
  local start profile
  profile=$(mktemp -d -p "$work")
  start=$(now)
  "$chromium" --headless --disable-gpu --no-first-run --no-sandbox --hide-scrollbars \
    --disable-background-networking --disable-component-update --user-data-dir="$profile" \
    --window-size=1280,900 --screenshot="$work/shot.png" "$1" >/dev/null 2>&1
  echo $(($(now) - start))
  rm -rf "$profile"
}

gallery=() one=() plain=() arranged=() laidout=() eager=()
for ((r = 0; r < runs; r++)); do
  rm -rf page; start=$(now)
  "$build/texbatch" gallery -q -r mod -o page
  gallery+=($(($(now) - start)))
  ((r > 0)) || "$build/texbatch" gallery -q one -o one-page
  sed 's/content-visibility:auto;contain-intrinsic-size:auto 250px//' page/index.html >page/laidout.html
  sed 's/<img data-src=/<img src=/g' page/index.html >page/eager.html
  one+=($(shot "file://$work/one-page/index.html"))
  plain+=($(shot "file://$work/page/index.html"))
  arranged+=($(shot "file://$work/page/index.html?sort=size&group=folder"))
  laidout+=($(shot "file://$work/page/laidout.html"))
  eager+=($(shot "file://$work/page/eager.html"))
done
cards=$(grep -c 'class="card' page/index.html)
echo "$cards cards in 50 folders ($(du -sb mod | cut -f1) bytes of textures), $(nproc) cores, $runs runs"
echo "index.html $(stat -c %s page/index.html) bytes; thumbs/ $(du -sb page/thumbs | cut -f1) bytes"
printf '%-46s %10s\n' "" "median ms"
printf '%-46s %10s\n' "texbatch gallery -r (5,000 textures)" "$(printf '%s\n' "${gallery[@]}" | median)"
printf '%-46s %10s\n' "Chromium to first screenshot, a page of 1 card" "$(printf '%s\n' "${one[@]}" | median)"
printf '%-46s %10s\n' "the same, the page of 5,000 cards" "$(printf '%s\n' "${plain[@]}" | median)"
printf '%-46s %10s\n' "  with ?sort=size&group=folder" "$(printf '%s\n' "${arranged[@]}" | median)"
printf '%-46s %10s\n' "  every card laid out (no content-visibility)" "$(printf '%s\n' "${laidout[@]}" | median)"
printf '%-46s %10s\n' "  every thumbnail read at once (all in src)" "$(printf '%s\n' "${eager[@]}" | median)"
