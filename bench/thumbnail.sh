#!/usr/bin/env bash
# What a file manager waits for per texture: `texbatch thumbnail` as a whole process, pinned to
# one core, on 1024 x 1024 textures (paletted and unpaletted PC IMG files, and the TGA they were
# made from) at GNOME's normal and large sizes (128, 256), beside `texbatch --version` (the
# process alone: start, load, exit) on the same core. Runs are interleaved, so every column sees
# the same machine; medians in milliseconds. The goal is 30 ms for a 1024 x 1024 IMG.
# Samples are taken with the shell's own clock, so no reading pays for a fork of its own.
#   bench/thumbnail.sh [BUILD_DIR [RUNS]]      (default build/release, 41 runs)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd) runs=${2:-41}
for tool in texbatch texin make_sample; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
[[ -n ${EPOCHREALTIME:-} ]] || { echo "needs bash 5 or later (EPOCHREALTIME)" >&2; exit 1; }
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

columns=("process" "paletted 128" "paletted 256" "unpaletted 128" "unpaletted 256" "TGA 256")
commands=("--version"
  "thumbnail tex.im2.wpc out.png 128" "thumbnail tex.im2.wpc out.png 256"
  "thumbnail flat.im2.wpc out.png 128" "thumbnail flat.im2.wpc out.png 256"
  "thumbnail tex.img.tga out.png 256")
for ((c = 0; c < ${#commands[@]}; ++c)); do : >"times-$c"; done
for ((run = 0; run < runs; ++run)); do
  for ((c = 0; c < ${#commands[@]}; ++c)); do
    read -ra args <<<"${commands[c]}"
    start=$EPOCHREALTIME
    taskset -c "$core" "$build/texbatch" "${args[@]}" >/dev/null
    end=$EPOCHREALTIME
    echo "($end - $start) * 1000" | bc -l >>"times-$c"
  done
done
echo "texbatch thumbnail, 1024 x 1024, one core (cpu $core), median of $runs runs, ms:"
for ((c = 0; c < ${#commands[@]}; ++c)); do
  printf '  %-16s %6.2f\n' "${columns[c]}" "$(median <"times-$c")"
done
