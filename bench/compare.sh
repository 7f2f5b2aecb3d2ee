#!/usr/bin/env bash
# Whole runs of texin and texout beside cp, interleaved (tool, cp, cp, tool, cp, cp, ...) so all
# three see the same machine, with medians, their ratios and each tool's peak memory. The two cp
# columns copy the tool's input, and a file of the tool's output size (the bytes it writes).
# "new" runs write to a name that does not exist yet, as a first conversion does; "over" runs
# replace the previous run's output, which costs every program more on ext4 with discard (the
# replaced file's blocks are trimmed), so those are reported but say little about the tools.
# A tool replacing a file also waits for its data and the folder to reach the disk (fdatasync,
# fsync), which cp does not: the "over" ratios include that flush.
# Samples are taken with the shell's own clock: a fork per reading would add a millisecond or
# more to each and pull every ratio toward 1. The inputs are drawn by make_sample and converted
# by our own tools.
# It closes with the rows of the performance table that these runs give (new outputs, ratios to
# cp in the same run), so one run yields the whole table beside bench/batch.sh's rows.
#   bench/compare.sh [BUILD_DIR [RUNS]]      (default build/release, 41 runs)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd) runs=${2:-41}
for tool in texin texout make_sample; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "peak memory needs /usr/bin/time (Debian package time)" >&2; exit 1; }
[[ -n ${EPOCHREALTIME:-} ]] || { echo "needs bash 5 or later (EPOCHREALTIME)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
size() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# make <name> <width> <height> <colours>: <name>.img.tga, and from it <name>.im2.wpc/xbx (paletted
# when the name ends in p).
make() {
  "$build/make_sample" "$1.img.tga" "$2" "$3" "$4"
  local compress=0
  [[ $1 == *p ]] && compress=1
  "$build/texin" "$1.img.tga" 1 "$compress" </dev/null >/dev/null
  "$build/texin" "$1.img.tga" 2 "$compress" </dev/null >/dev/null
}

# times <fresh> <input> <output> <tool command...>: median microseconds of the tool, of cp of the
# input and of cp of a file the output's size. The clock is read by parameter expansion, never
# in a subshell; the decimal point may be a comma in some locales.
times() {
  local fresh=$1 input=$2 output=$3
  shift 3
  local tool_us=() in_us=() out_us=() start end
  for ((i = 0; i < runs; i++)); do
    ((fresh)) && rm -f "$output" in.copy out.copy
    start=${EPOCHREALTIME/[.,]/}
    "$@" </dev/null >/dev/null
    end=${EPOCHREALTIME/[.,]/}
    tool_us+=($((10#$end - 10#$start)))
    start=${EPOCHREALTIME/[.,]/}
    cp "$input" in.copy
    end=${EPOCHREALTIME/[.,]/}
    in_us+=($((10#$end - 10#$start)))
    start=${EPOCHREALTIME/[.,]/}
    cp outsize.bin out.copy
    end=${EPOCHREALTIME/[.,]/}
    out_us+=($((10#$end - 10#$start)))
  done
  printf '%s\n' "${tool_us[@]}" | median
  printf '%s\n' "${in_us[@]}" | median
  printf '%s\n' "${out_us[@]}" | median
}

# case_row <label> <input> <output> <tool command...>
case_row() {
  local label=$1 input=$2 output=$3
  shift 3
  # A file of the output's size: the output itself, made once.
  "$@" </dev/null >/dev/null
  cp "$output" outsize.bin
  local new over peak_kb
  new=($(times 1 "$input" "$output" "$@"))
  over=($(times 0 "$input" "$output" "$@"))
  peak_kb=$(/usr/bin/time -f %M "$@" </dev/null 2>&1 >/dev/null | tail -1)
  printf '%-26s %7d %7d %5s %7d %5s %7d %7d %5s %7d %5s %8d %7d %7d\n' "$label" \
    "${new[0]}" "${new[1]}" "$(ratio "${new[0]}" "${new[1]}")" \
    "${new[2]}" "$(ratio "${new[0]}" "${new[2]}")" \
    "${over[0]}" "${over[1]}" "$(ratio "${over[0]}" "${over[1]}")" \
    "${over[2]}" "$(ratio "${over[0]}" "${over[2]}")" \
    "$peak_kb" $(($(size "$input") / 1024)) $(($(size "$output") / 1024))
  x_in[$label]=$(ratio "${new[0]}" "${new[1]}") x_out[$label]=$(ratio "${new[0]}" "${new[2]}")
  rm -f outsize.bin in.copy out.copy
}
declare -A x_in x_out

# table_row <label> <ratio of the PC case> <ratio of the Xbox case>
table_row() { printf '%-52s %6s %6s\n' "$1" "$2" "$3"; }

make p1024p 1024 1024 256
make p8192p 1024 8192 256
make u4096 4096 4096 256
make t4p 4 4 4
make t4 4 4 4

echo "microseconds, medians of $runs runs; x in = tool / cp of the input, x out = tool / cp of a"
echo "file the size of the output; peak = the tool's peak resident memory"
printf '%-26s %7s %7s %5s %7s %5s %7s %7s %5s %7s %5s %8s %7s %7s\n' case "new" "cp in" "x in" \
  "cp out" "x out" "over" "cp in" "x in" "cp out" "x out" "peak KiB" "in KiB" "out KiB"
case_row "texin 1024x1024 pal PC" p1024p.img.tga p1024p.im2.wpc "$build/texin" p1024p.img.tga 1 1
case_row "texin 1024x1024 pal Xbox" p1024p.img.tga p1024p.im2.xbx "$build/texin" p1024p.img.tga 2 1
case_row "texin 1024x8192 pal PC" p8192p.img.tga p8192p.im2.wpc "$build/texin" p8192p.img.tga 1 1
case_row "texin 1024x8192 pal Xbox" p8192p.img.tga p8192p.im2.xbx "$build/texin" p8192p.img.tga 2 1
case_row "texout 1024x1024 pal PC" p1024p.im2.wpc p1024p.im2.tga "$build/texout" p1024p.im2.wpc 1
case_row "texout 1024x1024 pal Xbox" p1024p.im2.xbx p1024p.im2.tga "$build/texout" p1024p.im2.xbx 2
case_row "texout 1024x8192 pal PC" p8192p.im2.wpc p8192p.im2.tga "$build/texout" p8192p.im2.wpc 1
case_row "texout 1024x8192 pal Xbox" p8192p.im2.xbx p8192p.im2.tga "$build/texout" p8192p.im2.xbx 2
case_row "texin 4096 unpal PC" u4096.img.tga u4096.im2.wpc "$build/texin" u4096.img.tga 1 0
case_row "texin 4096 unpal Xbox" u4096.img.tga u4096.im2.xbx "$build/texin" u4096.img.tga 2 0
case_row "texout 4096 unpal PC" u4096.im2.wpc u4096.im2.tga "$build/texout" u4096.im2.wpc 1
case_row "texout 4096 unpal Xbox" u4096.im2.xbx u4096.im2.tga "$build/texout" u4096.im2.xbx 2
case_row "texin 4x4 pal PC" t4p.img.tga t4p.im2.wpc "$build/texin" t4p.img.tga 1 1
case_row "texout 4x4 pal PC" t4p.im2.wpc t4p.im2.tga "$build/texout" t4p.im2.wpc 1
case_row "texin 4x4 unpal PC" t4.img.tga t4.im2.wpc "$build/texin" t4.img.tga 1 0
case_row "texout 4x4 unpal PC" t4.im2.wpc t4.im2.tga "$build/texout" t4.im2.wpc 1

echo
echo "table (new outputs, ratio to cp in this run)             PC   Xbox"
table_row "texin 1024 x 1024 paletted (cp of its input)" "${x_in[texin 1024x1024 pal PC]}" \
  "${x_in[texin 1024x1024 pal Xbox]}"
table_row "texin 1024 x 8192 paletted (cp of its input)" "${x_in[texin 1024x8192 pal PC]}" \
  "${x_in[texin 1024x8192 pal Xbox]}"
table_row "texout 1024 x 8192 paletted (cp of its output)" "${x_out[texout 1024x8192 pal PC]}" \
  "${x_out[texout 1024x8192 pal Xbox]}"
table_row "texin 4096 x 4096 unpaletted (cp of the same file)" "${x_in[texin 4096 unpal PC]}" \
  "${x_in[texin 4096 unpal Xbox]}"
table_row "texout 4096 x 4096 unpaletted (cp of the same file)" "${x_in[texout 4096 unpal PC]}" \
  "${x_in[texout 4096 unpal Xbox]}"
