#!/usr/bin/env bash
# What making a batch's new outputs durable costs: `texbatch export` of 2,000 paletted 64 x 64 PC
# files into a new folder, by two builds side by side (one that leaves new files to the system's
# own flush, one that makes them durable before its count), interleaved runs with medians. The
# disk is settled (sync) before each run, so that no run pays for another's writes. Give FOLDER on
# the file system to measure (a loop-mounted ext4 image measures the disk alone; tmpfs flushes
# nothing).
#   bench/durable.sh BEFORE_BUILD AFTER_BUILD [FOLDER [RUNS]]   (default a temporary folder, 9 runs)
set -euo pipefail
before=$(cd "$1" && pwd) after=$(cd "$2" && pwd) runs=${4:-9}
for build in "$before" "$after"; do
  for tool in texbatch texin make_sample; do
    [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
  done
done
work=$(mktemp -d "${3:-${TMPDIR:-/tmp}}/durable.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }

"$after/make_sample" tile.img.tga 64 64 200
"$after/texin" tile.img.tga 1 1 </dev/null >/dev/null
mkdir in
for ((i = 0; i < 2000; i++)); do cp tile.im2.wpc "in/t$i.img.wpc"; done

old=() new=()
for ((r = 0; r < runs; r++)); do
  for side in old new; do
    build=$before
    [[ $side == new ]] && build=$after
    rm -rf out && sync && start=$(now)
    "$build/texbatch" export in -o out -q
    took=$(($(now) - start))
    if [[ $side == old ]]; then old+=("$took"); else new+=("$took"); fi
  done
done
o=$(printf '%s\n' "${old[@]}" | median) n=$(printf '%s\n' "${new[@]}" | median)
echo "2,000-file export into $(df --output=fstype . | tail -1) (median of $runs):" \
  "before $(ms "$o") ms, after $(ms "$n") ms," \
  "$(awk -v a="$n" -v b="$o" 'BEGIN { printf "%.2f", a / b }') x"
