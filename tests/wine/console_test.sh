#!/usr/bin/env bash
# texout.exe in a real console: wine's console on a tmux pane, as a user at a terminal meets it.
# (1) The frame shows as the shade glyph U+2591, not as whatever the code page puts at 0xB0.
# (2) Redirected to a file from that console, the output is still the bytes 0xB0 and "\r\n".
# (3) Ctrl-C during a large conversion leaves the folder as it was: no temporary file, and the
#     old target, unless the conversion had finished first.
set -euo pipefail
run=$1 texout=$2 examples=$3
work=$(mktemp -d)
source "$(dirname "$0")/pane.sh"

cp "$texout" "$work/texout.exe"
cp "$examples/sample.img.wpc" "$work/"

# (1) The console shows U+2591 where the frame bytes are.
shade_glyphs=$(printf '\u2591%.0s' {1..44})
start_in_pane "'$run' cmd /c texout.exe sample.img.wpc 1"
wait_for_pane "Press any key"
grep -qxF "$shade_glyphs" "$work/pane" || fail "no full shade line of 44 U+2591"
grep -qxF "░░       IMG to TGA Converter v0.1        ░░" "$work/pane" || fail "no framed title line"
grep -qF "░░    File was successfully converted!    ░░" "$work/pane" || fail "no success verdict"
if LC_ALL=C grep -q $'\xc2\xb0' "$work/pane"; then fail "the frame shows as a degree sign"; fi
tmux_ send-keys -t "case$session" x
finished
echo "console: the frame shows as U+2591"

# (2) Redirected from the console to a file: the bytes as they always were.
shade() { printf '\260%.0s' {1..44}; printf '\r\n'; }
framed() { printf '\260\260%s\260\260\r\n' "$1"; }
blank() { framed "$(printf '%40s' '')"; }
{
  shade
  blank
  framed "          DRAV-PC / DRAV-XBOX           "
  framed "       IMG to TGA Converter v0.1        "
  blank
  shade
} >"$work/banner.want"
start_in_pane "'$run' cmd /c \"texout.exe sample.img.wpc 1 >out.txt <nul\""
finished
cmp -n "$(wc -c <"$work/banner.want")" "$work/out.txt" "$work/banner.want" ||
  fail "the redirected banner is not the bytes 0xB0 and CRLF"
grep -qF "$(framed "    File was successfully converted!    ")" "$work/out.txt" ||
  fail "no success verdict in the redirected output"
echo "redirected: 0xB0 and CRLF, as before"

# (3) Ctrl-C while a 512 MiB picture is written. The input is a header alone: the pixels it
# lacks are zeros, so the fixture is small and the output large.
printf '\x0d\xd0\xad\xab\x02\x00\x14\x00\x00\x00\x00\x00\x00\x20\x00\x40\x00\x20\x00\x40\x01\x20\x00\x00\x00\x0a\x00\x40' \
  >"$work/big.img.wpc"
echo "old target" >"$work/big.img.tga"
rm -f "$work/sample.img.tga" "$work/out.txt" "$work/banner.want" "$work/pane" "$work/status"
before=$(ls -A "$work")
start_in_pane "'$run' cmd /c texout.exe big.img.wpc 1"
deadline=$((SECONDS + 30))
until compgen -G "$work/.tex-*.tmp" >/dev/null; do
  ((SECONDS < deadline)) || fail "no temporary file appeared within 30 s"
  sleep 0.02
done
tmux_ send-keys -t "case$session" C-c
finished
rm -f "$work/pane" "$work/status"
after=$(ls -A "$work")
[[ $after == "$before" ]] || fail "the folder changed: $(echo $after) instead of $(echo $before)"
if [[ $(cat "$work/big.img.tga") == "old target" ]]; then
  echo "Ctrl-C: the old target is intact and no temporary file is left"
else
  # The conversion won the race; then the target must be the whole new file.
  [[ $(stat -c %s "$work/big.img.tga") == $((18 + 8192 * 16384 * 4 + 26)) ]] ||
    fail "the target is neither the old file nor the whole new one"
  echo "Ctrl-C came after the conversion: the new target is whole and no temporary file is left"
fi
