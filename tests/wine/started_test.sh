#!/usr/bin/env bash
# texbatch.exe started by other programs, through tests/wine/launcher.cpp, as a mod manager, a
# build tool, a service and Explorer start it. Each run exports the two samples, and must end
# with status 0 and both TGAs as a run at a console writes them:
# - hidden (CREATE_NO_WINDOW), on a console of its own that no one sees: it never waits;
# - the same with its output captured through a pipe: the report is in it, "Press any key" not;
# - detached (DETACHED_PROCESS), with no console and no standard streams: no report to write
#   is no failure;
# - with a console window of its own on a display, as a drop on its icon gives it: it waits
#   for a key, and a key ends it; with that window made hidden (SW_HIDE) it does not wait.
# The launcher gives each run a deadline, after which it presses a key and then ends the run.
set -euo pipefail
run=$1 launcher=$2 texbatch=$3 examples=$4
work=$(mktemp -d)
source "$(dirname "$0")/display.sh"
cleanup() {
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/captured.out ]] && { echo "--- captured:" >&2; cat "$work/captured.out" >&2; }
  exit 1
}

cp "$launcher" "$work/launcher.exe"
cp "$texbatch" "$work/texbatch.exe"
cp "$examples/sample.img.wpc" "$examples/sample.img.xbx" "$work/"
cd "$work"
export_command='texbatch.exe export sample.img.wpc sample.img.xbx -k -o'
# What a run at a console writes, to compare each run's files with.
timeout 120 "$run" $export_command want </dev/null >/dev/null
[[ -f want/sample.img.wpc.tga && -f want/sample.img.xbx.tga ]] || fail "no TGAs from a console run"

# display (none or x), mode, seconds before the key, how it must end.
start_case() {
  local place=$1 mode=$2 seconds=$3 want=$4 got
  rm -rf out captured.out
  got=$(TEX_WINE_DISPLAY=$place timeout 300 "$run" launcher.exe "$mode" "$seconds" captured.out \
    "$export_command out" </dev/null) || fail "$mode: the launcher failed (status $?)"
  got=${got%$'\r'}
  [[ $got == "$want" ]] || fail "$mode${place:+ on a display}: \"$got\", not \"$want\""
  for tga in sample.img.wpc.tga sample.img.xbx.tga; do
    cmp -s "want/$tga" "out/$tga" || fail "$mode: out/$tga is not as a console run writes it"
  done
  echo "$mode${place:+ on a display}: $got, both TGAs written"
}

start_wine_without_display() {
  display=''
  stop_wine
}
start_wine_without_display
start_case "" hidden 60 "ended by itself, status 0"
start_case "" captured 60 "ended by itself, status 0"
tr -d '\r' <captured.out >captured.lf
grep -qxF 'sample.img.xbx: exported to out\sample.img.xbx.tga (Xbox, 64 x 48, unpaletted)' \
  captured.lf || fail "captured: no report line for sample.img.xbx"
grep -qxF '2 converted, 0 unchanged, 0 skipped, 0 failed' captured.lf ||
  fail "captured: no closing count"
if grep -q 'Press any key' captured.lf; then fail "captured: the pause's prompt is in the output"; fi
start_case "" detached 60 "ended by itself, status 0"

start_display
stop_wine
start_case "$display" console-hidden 60 "ended by itself, status 0"
# Five seconds are far more than the export takes; a run still going then waits for the key.
start_case "$display" console 5 "ended after a key, status 0"
