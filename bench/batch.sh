#!/usr/bin/env bash
# texbatch beside the tools it stands in for, interleaved runs with medians:
#  - a batch: 2,000 paletted 64 x 64 PC files, `texbatch export DIR` against a shell loop of
#    texout over the same files (goal: at least half the number of cores times faster);
#  - the edit loop's rerun: the 2,000 files imported into a folder, and again with nothing
#    changed (goal: nothing written, no slower than the first run);
#  - one file: a 1024 x 1024 paletted import with 256 colours, texbatch against texin (goal:
#    within 5 %).
#  - the batch's kernel work: system calls per file of that export on one thread (strace -c -f),
#    and `-j 2` pinned to two cores against `-j 1` pinned to one (taskset), interleaved;
#  - the gallery against an export of the same files (bench/gallery.sh), and the kernels' speed
#    per instruction set (bench/tileorder_bench of a clang build, when KERNELS names it).
# Every run but the rerun writes new outputs. The inputs are drawn by make_sample and converted by texin.
#   [KERNELS=build/clang/bench/tileorder_bench] bench/batch.sh [BUILD_DIR [RUNS]]
#   (default build/release, 5 batch runs, 31 single)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kernels=${KERNELS:+$(cd "$(dirname "$KERNELS")" && pwd)/$(basename "$KERNELS")}
build=$(cd "${1:-build/release}" && pwd) runs=${2:-5}
for tool in texbatch texin texout make_sample; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }

files=2000
"$build/make_sample" tile.img.tga 64 64 200
"$build/texin" tile.img.tga 1 1 </dev/null >/dev/null
mkdir in
for ((i = 0; i < files; i++)); do cp tile.im2.wpc "in/t$i.img.wpc"; done

batch=() loop=()
for ((r = 0; r < runs; r++)); do
  rm -rf out && start=$(now)
  "$build/texbatch" export in -o out -q
  batch+=($(( $(now) - start )))
  rm -f in/*.img.tga && start=$(now)
  for f in in/*.img.wpc; do "$build/texout" "$f" 1 </dev/null >/dev/null; done
  loop+=($(( $(now) - start )))
done
b=$(printf '%s\n' "${batch[@]}" | median) l=$(printf '%s\n' "${loop[@]}" | median)
echo "cores: $(nproc)"
echo "batch of $files paletted 64 x 64 files: texbatch export $(ms "$b") ms," \
  "texout loop $(ms "$l") ms, $(awk -v a="$l" -v b="$b" 'BEGIN { printf "%.1f", a / b }') x faster"

# The edit loop's rerun: the 2,000 TGAs imported into a folder, then imported again with nothing
# changed, when every output holds its bytes already and none is written (no rename under strace,
# where strace is installed).
first=() again=()
for ((r = 0; r < runs; r++)); do
  rm -rf back && start=$(now)
  "$build/texbatch" import in -o back -q
  first+=($(( $(now) - start )))
  start=$(now)
  "$build/texbatch" import in -o back -q
  again+=($(( $(now) - start )))
done
f=$(printf '%s\n' "${first[@]}" | median) a=$(printf '%s\n' "${again[@]}" | median)
echo "import of $files TGAs into a folder: first run $(ms "$f") ms, rerun with nothing changed" \
  "$(ms "$a") ms"
if command -v strace >/dev/null; then
  strace -f -c -e trace=rename,renameat,renameat2 -o renames "$build/texbatch" import in -o back -q
  echo "renames in that rerun: $(awk '$NF ~ /^rename/ { n += $4 } END { print n + 0 }' renames)"
fi

"$build/make_sample" big.img.tga 1024 1024 256
single=() texin=()
for ((r = 0; r < runs * 6 + 1; r++)); do
  rm -f big.img.wpc big.im2.wpc && start=$(now)
  "$build/texbatch" import big.img.tga --platform pc --paletted yes -o . -q
  single+=($(( $(now) - start )))
  start=$(now)
  "$build/texin" big.img.tga 1 1 </dev/null >/dev/null
  texin+=($(( $(now) - start )))
done
[[ $(cmp big.img.wpc big.im2.wpc && echo same) == same ]] || { echo "outputs differ" >&2; exit 1; }
s=$(printf '%s\n' "${single[@]}" | median) t=$(printf '%s\n' "${texin[@]}" | median)
echo "one 1024 x 1024 paletted import: texbatch $(ms "$s") ms, texin $(ms "$t") ms," \
  "$(awk -v a="$s" -v b="$t" 'BEGIN { printf "%+.1f", (a / b - 1) * 100 }') %"

if command -v strace >/dev/null; then
  rm -rf out
  strace -f -c -o calls "$build/texbatch" export in -o out -q -j 1
  echo "system calls per file of the export, one thread:" \
    "$(awk -v n="$files" '$NF == "total" { printf "%.1f", $4 / n }' calls)"
fi
if command -v taskset >/dev/null && (($(nproc) >= 2)); then
  one=() two=()
  for ((r = 0; r < runs; r++)); do
    rm -rf out && start=$(now)
    taskset -c 0 "$build/texbatch" export in -o out -q -j 1
    one+=($(( $(now) - start )))
    rm -rf out && start=$(now)
    taskset -c 0,1 "$build/texbatch" export in -o out -q -j 2
    two+=($(( $(now) - start )))
  done
  o=$(printf '%s\n' "${one[@]}" | median) t=$(printf '%s\n' "${two[@]}" | median)
  echo "the export pinned: -j 1 on one core $(ms "$o") ms, -j 2 on two $(ms "$t") ms," \
    "$(awk -v a="$o" -v b="$t" 'BEGIN { printf "%.2f", a / b }') x"
fi

gallery=$(bash "$here/gallery.sh" "$build" "$runs" | awk '/^gallery \/ export/ { print $NF }')
echo "texbatch gallery of 500 textures against texbatch export of them: $gallery x"

if [[ -n $kernels ]]; then
  echo "kernels, canvas pixels per second (1024 x 1024, 256 colours):"
  "$kernels" --benchmark_filter='side:1024/colors:256/(random:1/padded:0/|padded:0/|isa:)' \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '/^"BM_/ { gsub(/"/, "", $1); printf "  %-56s %6.2f G/s\n", $1, $7 / 1e9 }'
fi
