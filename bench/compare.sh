#!/usr/bin/env bash
# Whole runs of texin and texout beside cp of the same input file, interleaved (tool, cp, tool,
# cp, ...) so both see the same machine, with medians, their ratio and each tool's peak memory.
# "new" runs write to a name that does not exist yet, as a first conversion does; "over" runs
# replace the previous run's output, which costs both more on ext4 (the file system pushes the
# replaced file's successor to disk early). A tool replacing a file also waits for its data and
# the folder to reach the disk (fdatasync, fsync), which cp does not: the "over" ratio includes
# that flush. The inputs are drawn by make_sample and converted by our own tools.
#   bench/compare.sh [BUILD_DIR [RUNS]]      (default build/release, 41 runs)
set -euo pipefail
build=$(cd "${1:-build/release}" && pwd) runs=${2:-41}
for tool in texin texout make_sample; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "peak memory needs /usr/bin/time (Debian package time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
size() { stat -c %s "$1"; }

# make <name> <width> <height> <colours>: <name>.img.tga, and from it <name>.im2.wpc/xbx (paletted
# when colours <= 256 is asked for with a trailing p in the name).
make() {
  "$build/make_sample" "$1.img.tga" "$2" "$3" "$4"
  local compress=0
  [[ $1 == *p ]] && compress=1
  "$build/texin" "$1.img.tga" 1 "$compress" </dev/null >/dev/null
  "$build/texin" "$1.img.tga" 2 "$compress" </dev/null >/dev/null
}

# times <fresh> <input> <output> <tool command...>: median tool and cp microseconds.
times() {
  local fresh=$1 input=$2 output=$3
  shift 3
  local tool_times=() cp_times=() start
  for ((i = 0; i < runs; i++)); do
    ((fresh)) && rm -f "$output"
    start=$(now); "$@" </dev/null >/dev/null; tool_times+=($(( $(now) - start )))
    ((fresh)) && rm -f copy.bin
    start=$(now); cp "$input" copy.bin; cp_times+=($(( $(now) - start )))
  done
  printf '%s\n' "${tool_times[@]}" | median | awk '{ printf "%d ", $1 / 1000 }'
  printf '%s\n' "${cp_times[@]}" | median | awk '{ printf "%d\n", $1 / 1000 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# case_row <label> <input> <output> <tool command...>
case_row() {
  local label=$1 input=$2 output=$3
  shift
  local new over peak_kb
  new=($(times 1 "$@"))
  over=($(times 0 "$@"))
  shift 2
  peak_kb=$(/usr/bin/time -f %M "$@" </dev/null 2>&1 >/dev/null | tail -1)
  printf '%-30s %8d %8d %5s %8d %8d %5s %8d %8d %8d\n' "$label" "${new[0]}" "${new[1]}" \
    "$(ratio "${new[0]}" "${new[1]}")" "${over[0]}" "${over[1]}" "$(ratio "${over[0]}" "${over[1]}")" \
    "$peak_kb" $(( $(size "$input") / 1024 )) $(( $(size "$output") / 1024 ))
}

make p1024p 1024 1024 256
make u4096 4096 4096 256
make t4p 4 4 4
make t4 4 4 4

printf '%-30s %8s %8s %5s %8s %8s %5s %8s %8s %8s\n' case "new us" "cp us" ratio \
  "over us" "cp us" ratio "peak KiB" "in KiB" "out KiB"
case_row "texin 1024 paletted PC" p1024p.img.tga p1024p.im2.wpc "$build/texin" p1024p.img.tga 1 1
case_row "texin 1024 paletted Xbox" p1024p.img.tga p1024p.im2.xbx "$build/texin" p1024p.img.tga 2 1
case_row "texout 1024 paletted PC" p1024p.im2.wpc p1024p.im2.tga "$build/texout" p1024p.im2.wpc 1
case_row "texout 1024 paletted Xbox" p1024p.im2.xbx p1024p.im2.tga "$build/texout" p1024p.im2.xbx 2
case_row "  beside cp of the 1024 TGA" p1024p.img.tga p1024p.im2.tga "$build/texout" p1024p.im2.wpc 1
case_row "texin 4096 unpaletted PC" u4096.img.tga u4096.im2.wpc "$build/texin" u4096.img.tga 1 0
case_row "texin 4096 unpaletted Xbox" u4096.img.tga u4096.im2.xbx "$build/texin" u4096.img.tga 2 0
case_row "texout 4096 unpaletted PC" u4096.im2.wpc u4096.im2.tga "$build/texout" u4096.im2.wpc 1
case_row "texout 4096 unpaletted Xbox" u4096.im2.xbx u4096.im2.tga "$build/texout" u4096.im2.xbx 2
case_row "texin 4x4 paletted PC" t4p.img.tga t4p.im2.wpc "$build/texin" t4p.img.tga 1 1
case_row "texout 4x4 paletted PC" t4p.im2.wpc t4p.im2.tga "$build/texout" t4p.im2.wpc 1
case_row "texin 4x4 unpaletted PC" t4.img.tga t4.im2.wpc "$build/texin" t4.img.tga 1 0
case_row "texout 4x4 unpaletted PC" t4.im2.wpc t4.im2.tga "$build/texout" t4.im2.wpc 1
