#!/usr/bin/env bash
# What a file manager waits for per texture: `texbatch thumbnail` as a whole process, pinned to
# one core, on 1024 x 1024 textures (paletted and unpaletted PC IMG files, the TGA they were
# made from and the unpaletted one exported as PNG) at GNOME's normal and large sizes (128,
# 256), beside `texbatch --version` (the process alone: start, load, exit) on the same core.
# Runs are interleaved, so every column sees the same machine; medians in milliseconds of the
# wall-clock time and of the CPU time. The goal is 30 ms for a 1024 x 1024 IMG. Samples are
# taken with the shell's own `time`, so no reading pays for a fork of its own.
#   bench/thumbnail.sh [BUILD_DIR [RUNS]]      (default build/release, 41 runs)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd) runs=${2:-41}
for tool in texbatch texin make_sample; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# The first core this process may run on.
core=$(taskset -cp $$ | sed 's/.*: *//; s/[-,].*//')

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

"$build/make_sample" tex.img.tga 1024 1024 256
cp tex.img.tga flat.img.tga
"$build/texin" tex.img.tga 1 1 </dev/null >/dev/null   # tex.im2.wpc, paletted
"$build/texin" flat.img.tga 1 0 </dev/null >/dev/null  # flat.im2.wpc, unpaletted
"$build/texbatch" export --format png -q -o png flat.im2.wpc  # png/flat.im2.png, RGBA

columns=("process" "paletted 128" "paletted 256" "unpaletted 128" "unpaletted 256" "TGA 256"
  "PNG 256")
commands=("--version"
  "thumbnail tex.im2.wpc out.png 128" "thumbnail tex.im2.wpc out.png 256"
  "thumbnail flat.im2.wpc out.png 128" "thumbnail flat.im2.wpc out.png 256"
  "thumbnail tex.img.tga out.png 256" "thumbnail png/flat.im2.png out.png 256")
# Each run's wall-clock time and its CPU time (user + system, from bash's own `time`), in s.
TIMEFORMAT='%3R %3U %3S'
for ((c = 0; c < ${#commands[@]}; ++c)); do : >"times-$c"; done
for ((run = 0; run < runs; ++run)); do
  for ((c = 0; c < ${#commands[@]}; ++c)); do
    read -ra args <<<"${commands[c]}"
    { time taskset -c "$core" "$build/texbatch" "${args[@]}" >/dev/null; } 2>>"times-$c"
  done
done
# On a loaded machine the core is shared, and the wall-clock time holds the waits for it; the
# CPU time is the program's own.
echo "texbatch thumbnail, 1024 x 1024, one core (cpu $core), median of $runs runs, ms:"
printf '  %-16s %8s %8s\n' "" "wall" "CPU"
for ((c = 0; c < ${#commands[@]}; ++c)); do
  wall=$(awk '{ print $1 * 1000 }' "times-$c" | median)
  cpu=$(awk '{ print ($2 + $3) * 1000 }' "times-$c" | median)
  printf '  %-16s %8.0f %8.0f\n' "${columns[c]}" "$wall" "$cpu"
done
