#!/usr/bin/env bash
# Our colour reducer beside pngquant (Debian's pngquant 2.17, run as `pngquant --nofs 256`) on
# the same pictures, each of more than 256 colours:
#   ours, pngquant        RGBA root-mean-square error against the original, four channels on the
#                         0-255 scale; colour under pixels transparent in both counts as equal
#                         (it cannot be seen; pngquant writes its own colour there)
#   ours-all, pngq-all    the same over every byte, colour under transparent pixels included
#   ours ms, pngq ms      the median time of our reduction alone (quantize_run, one thread),
#                         and of pngquant's whole run; pngq1 ms: pngquant on one thread
#                         (OMP_NUM_THREADS=1), which on a busy machine is the faster
#   bench/quantize_compare.sh [BUILD_DIR [RUNS]]     (default build/clang, 5 runs)
# Both errors are computed the same way, by quantize_run --rmse, on ImageMagick's RGBA bytes.
# Needs pngquant, imagemagick, python3-pil. The pictures: ImageMagick's built-ins with a soft
# alpha mask, a 16,384-colour gradient and the bundled sample under soft brush strokes (drawn by
# quantize_pictures.py), the sample edited with GIMP's brushes (gimp), texbatch's Krita fixture
# (a soft dab saved by Krita), and Debian's artwork, used where its package is installed:
#   chromium (icon), imagemagick-6-common (display icon), krita-data (icon),
#   adwaita-icon-theme (three icons), gimp-data (the splash, a 1920 x 1080 painting).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/clang}" && pwd) runs=${2:-5}
run=$build/bench/quantize_run
for program in "$run" "$build/make_sample"; do
  [[ -x $program ]] || { echo "no $program: build the clang preset first" >&2; exit 1; }
done
for program in pngquant convert-im6.q16 python3; do
  command -v "$program" >/dev/null || { echo "needs $program (pngquant, imagemagick, python3-pil)" >&2; exit 1; }
done
magick=convert-im6.q16
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A soft mask: opaque in the middle, graded alpha in a ring, transparent in the corners.
soft='clamp(1.5 - 2.2 * hypot(i / w - 0.5, j / h - 0.5))'
pictures=()
add() { pictures+=("$1"); }
for builtin in logo rose wizard granite netscape; do
  $magick "$builtin:" -alpha set -channel A -fx "$soft" +channel "PNG32:$builtin.png"
  add "$builtin.png"
done
/usr/bin/python3 "$here/quantize_pictures.py" gradient gradient.png && add gradient.png
"$build/make_sample" sample.tga >/dev/null
/usr/bin/python3 "$here/quantize_pictures.py" strokes sample.tga sample-strokes.png
add sample-strokes.png
# The sample as a modder edits it in GIMP: a soft paintbrush stroke at 70 % and a soft eraser
# stroke at 80 %, painted by GIMP's own brush engine in batch mode.
if command -v gimp >/dev/null; then
  $magick sample.tga -scale 400% PNG32:sample4.png
  timeout 120 gimp -i -f -b '(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "sample4.png" "sample4.png")))
      (layer (car (gimp-image-get-active-layer image))))
    (gimp-context-set-brush "2. Hardness 025") (gimp-context-set-brush-size 24)
    (gimp-context-set-foreground (list 220 40 40)) (gimp-context-set-opacity 70)
    (gimp-paintbrush-default layer 6 (vector 10 20 120 150 240 60))
    (gimp-context-set-opacity 80) (gimp-eraser-default layer 4 (vector 20 170 230 120))
    (file-png-save-defaults RUN-NONINTERACTIVE image layer "gimp-edit.png" "gimp-edit.png"))' \
    -b '(gimp-quit 0)' >/dev/null 2>&1 || true
  if [[ -f gimp-edit.png ]]; then add gimp-edit.png; else echo "gimp could not paint the edit" >&2; fi
else
  echo "missing: gimp (the GIMP edit of the sample)" >&2
fi
# Krita's soft dab, saved by Krita itself: texbatch's fixture (tests/krita).
if [[ -f $here/../tests/krita/krita-soft-dab.tga ]]; then
  $magick "$here/../tests/krita/krita-soft-dab.tga" PNG32:krita-soft-dab.png
  add krita-soft-dab.png
else
  echo "missing: tests/krita/krita-soft-dab.tga (texbatch's Krita fixture)" >&2
fi
artwork=(
  /usr/share/icons/hicolor/256x256/apps/chromium.png
  /usr/share/icons/hicolor/256x256/apps/display-im6.q16.png
  /usr/share/icons/hicolor/1024x1024/apps/krita.png
  /usr/share/icons/Adwaita/512x512/places/folder-pictures.png
  /usr/share/icons/Adwaita/512x512/devices/input-gaming.png
  /usr/share/icons/Adwaita/512x512/devices/media-optical.png
  /usr/share/icons/Adwaita/512x512/mimetypes/image-x-generic.png
  /usr/share/gimp/2.0/images/gimp-splash.png
)
for file in "${artwork[@]}"; do
  if [[ -f $file ]]; then
    name=$(basename "$(dirname "$file")")-$(basename "$file")
    $magick "$file" "PNG32:$name"
    add "$name"
  else
    echo "missing (its package is not installed): $file" >&2
  fi
done

now() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

printf '%-32s %9s %7s %8s %8s %8s %8s %8s %8s %8s\n' picture size colours ours pngquant \
  "ours-all" "pngq-all" "ours ms" "pngq ms" "pngq1 ms"
sum_ours=0 sum_peer=0 count=0
for picture in "${pictures[@]}"; do
  read -r width height < <(identify -format '%w %h\n' "$picture" | head -1)
  $magick "$picture" -depth 8 "RGBA:$picture.rgba"
  read -r before _ _ ours_s < <("$run" "$picture.rgba" "$width" "$height" ours.rgba plain "$runs")
  read -r ours_rmse ours_plain < <("$run" --rmse "$picture.rgba" ours.rgba)
  # pngquant as it runs by default (its OpenMP threads) and on one thread, as ours runs; on a
  # busy machine the threads cost it more than they gain.
  times=() single=()
  for ((i = 0; i < runs; i++)); do
    start=$(now)
    pngquant --nofs --force -o peer.png 256 -- "$picture"
    times+=($(( $(now) - start )))
    start=$(now)
    OMP_NUM_THREADS=1 pngquant --nofs --force -o peer.png 256 -- "$picture"
    single+=($(( $(now) - start )))
  done
  peer_ms=$(printf '%s\n' "${times[@]}" | median | awk '{ printf "%.1f", $1 / 1e6 }')
  single_ms=$(printf '%s\n' "${single[@]}" | median | awk '{ printf "%.1f", $1 / 1e6 }')
  $magick peer.png -depth 8 RGBA:peer.rgba
  read -r peer_rmse peer_plain < <("$run" --rmse "$picture.rgba" peer.rgba)
  ours_ms=$(awk -v s="$ours_s" 'BEGIN { printf "%.1f", s * 1000 }')
  printf '%-32s %9s %7s %8s %8s %8s %8s %8s %8s %8s\n' "$picture" "${width}x$height" "$before" \
    "$ours_rmse" "$peer_rmse" "$ours_plain" "$peer_plain" "$ours_ms" "$peer_ms" "$single_ms"
  sum_ours=$(awk -v a="$sum_ours" -v b="$ours_rmse" 'BEGIN { print a + b }')
  sum_peer=$(awk -v a="$sum_peer" -v b="$peer_rmse" 'BEGIN { print a + b }')
  count=$((count + 1))
done
awk -v a="$sum_ours" -v b="$sum_peer" -v n="$count" \
  'BEGIN { printf "%-32s %9s %7s %8.3f %8.3f\n", "mean of " n " pictures", "", "", a / n, b / n }'
