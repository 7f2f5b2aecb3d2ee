#!/usr/bin/env bash
# The bundled samples still export to the picture that make_sample draws. A fourth argument names
# a wrapper that runs texout (wine for the Windows build).
set -euo pipefail
texout=$1 make_sample=$2 examples=$3 wrapper=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_sample" "$work/want.tga"
for sample in sample.img.wpc:1 sample.img.xbx:2; do
  name=${sample%:*} platform=${sample#*:}
  cp "$examples/$name" "$work/$name"
  ${wrapper:+"$wrapper"} "$texout" "$work/$name" "$platform" </dev/null >/dev/null
  cmp "$work/sample.img.tga" "$work/want.tga"
  rm "$work/sample.img.tga"
done
echo "both samples export to the drawn picture"
