#!/usr/bin/env bash
# What keeping the history costs a batch: `texbatch import edit -o mod -f` over N paletted 64 x 64
# PC game files (2,000 by default) that each import replaces, with the history and with
# --no-history, interleaved runs with medians. Each run's TGAs hold another picture than the game
# files, so that every file is replaced; the history of each run is removed after it, and the
# disk settled (sync) before each run. Give FOLDER on the file system to measure.
#   bench/history.sh BUILD [FOLDER [RUNS [FILES]]]   (default a temporary folder, 7 runs)
# With KEEP_STORE=1 the history stays between runs: the steady state, its folders made.
set -euo pipefail
build=$(cd "$1" && pwd) runs=${3:-7} files=${4:-2000}
for tool in texbatch texin make_sample; do
  [[ -x $build/$tool ]] || { echo "no $build/$tool: build the release preset first" >&2; exit 1; }
done
work=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/history.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_STATE_HOME=$work/state

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v n="$1" 'BEGIN { printf "%.1f", n / 1e6 }'; }

# Two pictures of the same 200 colours, so that an import of either replaces a game file of the
# other.
"$build/make_sample" a.img.tga 64 64 200
"$build/make_sample" b.img.tga 64 64 199
"$build/texin" a.img.tga 1 1 </dev/null >/dev/null
mkdir mod edit-a edit-b
for ((i = 0; i < files; i++)); do
  cp a.im2.wpc "mod/t$i.img.wpc"
  cp a.img.tga "edit-a/t$i.img.tga"
  cp b.img.tga "edit-b/t$i.img.tga"
done
"$build/texbatch" import edit-b -o mod -f -q --no-history

kept=() none=() turn=a
for ((r = 0; r < runs; r++)); do
  for side in kept none; do
    option=()
    [[ $side == none ]] && option=(--no-history)
    sync && start=$(now)
    "$build/texbatch" import "edit-$turn" -o mod -f -q "${option[@]}"
    took=$(($(now) - start))
    if [[ $side == kept ]]; then kept+=("$took"); else none+=("$took"); fi
    [[ $turn == a ]] && turn=b || turn=a
    [[ -n ${KEEP_STORE:-} ]] || rm -rf "$XDG_STATE_HOME"
  done
done
k=$(printf '%s\n' "${kept[@]}" | median) n=$(printf '%s\n' "${none[@]}" | median)
echo "import -f over $files game files, median of $runs runs:"
echo "  with the history   $(ms "$k") ms"
echo "  --no-history       $(ms "$n") ms"
awk -v k="$k" -v n="$n" 'BEGIN { printf "  the history costs %.2f x\n", k / n }'
