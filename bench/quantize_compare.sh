#!/usr/bin/env bash
# Our colour reducer beside pngquant (Debian's pngquant 2.17) on the same pictures, each of more
# than 256 colours; per picture:
#   alpha               opaque, masked (alpha 0 and 255 only) or graded
#   ours, pngq          plain reduction: ours against `pngquant --nofs 256`; RGBA root-mean-square
#                       error against the original, four channels on the 0-255 scale, colour
#                       under pixels transparent in both counted as equal (it cannot be seen)
#   ours-d, pngq-d      dithered: ours with dither against `pngquant 256` (its default dithering)
#   ours-w, pngq-w      the plain reductions again, the error weighted by what shows: colour
#                       channels times alpha (premultiplied), alpha at full weight
#   ours-dw, pngq-dw    the dithered reductions, weighted so
#   ours-b, pngq-b      the dithered reductions, weighted so after a Gaussian blur of sigma 1.5
#                       of both pictures: the tone seen from a step back, the dither noise
#                       averaged away
#   ours ms, pngq1 ms   the median time of our plain reduction alone (quantize_run, one thread)
#                       and of pngquant's whole plain run on one thread (OMP_NUM_THREADS=1)
# Then the mean of each column, the files where ours is worse (plain and weighted over every
# picture, dithered and blurred over the opaque ones: dithering there is what shows), and per
# measure the worst ratios of ours to pngquant's, file by file.
#   bench/quantize_compare.sh            the project's comparison pictures (below)
#   bench/quantize_compare.sh DIR        every picture ImageMagick reads under DIR instead
# BUILD (default build/clang) holds quantize_run and make_sample; RUNS (default 5) is the number
# of timed runs; KEEP=DIR keeps the pictures compared (as RGBA PNG) in DIR. All errors are computed the same way, by quantize_run --rmse, on ImageMagick's
# RGBA bytes. Needs pngquant, imagemagick, python3-pil. The project's pictures: ImageMagick's
# built-ins with a soft alpha mask, a 16,384-colour gradient and the bundled sample under soft
# brush strokes (drawn by quantize_pictures.py), the sample edited with GIMP's brushes (gimp),
# texbatch's Krita fixture (a soft dab saved by Krita), and Debian's artwork, used where its
# package is installed: chromium (icon), imagemagick-6-common (display icon), krita-data (icon),
# adwaita-icon-theme (three icons), gimp-data (the splash, a 1920 x 1080 painting).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
folder=
if [[ $# -gt 0 ]]; then
  if [[ -f $1/CMakeCache.txt ]]; then
    BUILD=$1 RUNS=${2:-${RUNS:-5}}  # the older form: BUILD_DIR [RUNS]
  else
    folder=$(cd "$1" && pwd)
  fi
fi
build=$(cd "${BUILD:-build/clang}" && pwd) runs=${RUNS:-5}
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
keep=
if [[ -n ${KEEP:-} ]]; then mkdir -p "$KEEP" && keep=$(cd "$KEEP" && pwd); fi
cd "$work"

pictures=()
add() { pictures+=("$1"); }
if [[ -n $folder ]]; then
  number=0
  while IFS= read -r -d '' file; do
    number=$((number + 1))
    name=$number-$(basename "${file%.*}").png
    if $magick "$file[0]" "PNG32:$name" 2>/dev/null; then add "$name"; fi
  done < <(find "$folder" -type f -print0 | sort -z)
else
  # A soft mask: opaque in the middle, graded alpha in a ring, transparent in the corners.
  soft='clamp(1.5 - 2.2 * hypot(i / w - 0.5, j / h - 0.5))'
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
fi

now() { date +%s%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The median time of a command over RUNS runs, in milliseconds.
timed() {
  local times=() i start
  for ((i = 0; i < runs; i++)); do
    start=$(now)
    "$@"
    times+=($(($(now) - start)))
  done
  printf '%s\n' "${times[@]}" | median | awk '{ printf "%.1f", $1 / 1e6 }'
}
# RMSE, its weighted form and the blurred one, of a pngquant output against the original's
# RGBA bytes.
peer_error() {
  $magick "$2" -depth 8 RGBA:peer.rgba
  "$run" --rmse "$1" peer.rgba "$3"
}

row='%-34s %9s %7s %-6s %7s %7s %7s %7s %7s %7s %7s %7s %7s %7s %8s %8s\n'
# shellcheck disable=SC2059
printf "$row" picture size colours alpha ours pngq ours-d pngq-d ours-w pngq-w ours-dw pngq-dw \
  ours-b pngq-b "ours ms" "pngq1 ms"
results=$work/results
: >"$results"
for picture in "${pictures[@]}"; do
  read -r width height < <(identify -format '%w %h\n' "$picture" | head -1)
  $magick "$picture" -depth 8 "RGBA:$picture.rgba"
  read -r before _ _ ours_s < <("$run" "$picture.rgba" "$width" "$height" ours.rgba plain "$runs")
  ((before > 256)) || continue
  [[ -z $keep ]] || cp "$picture" "$keep/"
  read -r ours ours_w _ kind < <("$run" --rmse "$picture.rgba" ours.rgba "$width")
  "$run" "$picture.rgba" "$width" "$height" dithered.rgba dither 1 >/dev/null
  read -r ours_d ours_dw ours_b _ < <("$run" --rmse "$picture.rgba" dithered.rgba "$width")
  peer_ms=$(OMP_NUM_THREADS=1 timed pngquant --nofs --force -o peer.png 256 -- "$picture")
  read -r peer peer_w _ _ < <(peer_error "$picture.rgba" peer.png "$width")
  pngquant --force -o peer-d.png 256 -- "$picture"
  read -r peer_d peer_dw peer_b _ < <(peer_error "$picture.rgba" peer-d.png "$width")
  ours_ms=$(awk -v s="$ours_s" 'BEGIN { printf "%.1f", s * 1000 }')
  # shellcheck disable=SC2059
  printf "$row" "${picture%.png}" "${width}x$height" "$before" "$kind" "$ours" "$peer" "$ours_d" \
    "$peer_d" "$ours_w" "$peer_w" "$ours_dw" "$peer_dw" "$ours_b" "$peer_b" "$ours_ms" "$peer_ms"
  echo "$picture $kind $ours $peer $ours_d $peer_d $ours_w $peer_w $ours_dw $peer_dw $ours_b $peer_b" \
    >>"$results"
done
# Means, the pictures where ours is worse, and per measure the worst ratios, file by file.
awk '
  # The ratio of ours to the peer; where the peer is exact, 1 if ours is too, else "exact".
  function ratio(a, b) { return b > 0 ? a / b : (a > 0 ? 1e9 : 1) }
  function shown(r) { return r >= 1e9 ? "exact" : sprintf("%.2f", r) }
  function note(m, file, r, at, k) {
    # Keeps the three worst of measure m.
    for (at = 1; at <= 3; at++) {
      if (!(m SUBSEP at in worst) || r > worst[m, at]) {
        for (k = 3; k > at; k--) if (m SUBSEP (k - 1) in worst) { worst[m, k] = worst[m, k - 1]; name[m, k] = name[m, k - 1] }
        worst[m, at] = r; name[m, at] = file; return
      }
    }
  }
  { n++; p += $3; q += $4; w += $7; v += $8; dw += $9; dv += $10
    if ($3 > $4) pw = pw " " $1
    if ($7 > $8) ww = ww " " $1
    if ($9 > $10) wd = wd " " $1
    d += $5; e += $6
    note("plain", $1, ratio($3, $4)); note("weighted", $1, ratio($7, $8))
    note("dithered weighted", $1, ratio($9, $10))
    if ($2 == "opaque") {
      o++; od += $5; oe += $6; ob += $11; oc += $12
      if ($5 > $6) dd = dd " " $1
      if ($11 > $12) bb = bb " " $1
      note("blurred (opaque)", $1, ratio($11, $12))
    }
    if ($2 == "graded") { g++; gw += $7; gv += $8 } }
  function worse(list) { return list == "" ? "none" : list }
  END {
    if (n == 0) { print "no picture of more than 256 colours"; exit }
    printf "mean of %d pictures: plain %.3f against %.3f; dithered %.3f against %.3f; weighted %.3f against %.3f; dithered weighted %.3f against %.3f\n", n, p / n, q / n, d / n, e / n, w / n, v / n, dw / n, dv / n
    if (o) printf "opaque, %d: dithered %.3f against %.3f; blurred %.3f against %.3f\n", o, od / o, oe / o, ob / o, oc / o
    if (g) printf "graded alpha, %d: weighted %.3f against %.3f\n", g, gw / g, gv / g
    printf "ours worse, plain:%s\n", worse(pw)
    printf "ours worse, weighted:%s\n", worse(ww)
    printf "ours worse, dithered weighted:%s\n", worse(wd)
    printf "ours worse, dithered (opaque):%s\n", worse(dd)
    printf "ours worse, blurred (opaque):%s\n", worse(bb)
    split("plain,weighted,dithered weighted,blurred (opaque)", measures, ",")
    for (m = 1; m <= 4; m++) {
      line = ""
      for (at = 1; at <= 3; at++) {
        if (measures[m] SUBSEP at in worst) line = line sprintf(" %s %s", name[measures[m], at], shown(worst[measures[m], at]))
      }
      printf "worst ratios, %s:%s\n", measures[m], line == "" ? " none" : line
    }
  }' "$results"
