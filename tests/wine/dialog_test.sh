#!/usr/bin/env bash
# The open-file dialog for real: texout.exe with no arguments under wine on a private Xvfb
# display, with no window manager. A file name typed into the dialog and Enter converts that
# file; Escape gives the no-file error and no platform prompt; with no display at all the dialog
# fails, which gives the same no-file path; a file picked in folders named in Cyrillic and CJK
# letters converts beside itself.
set -euo pipefail
run=$1 texout=$2 make_sample=$3 examples=$4
work=$(mktemp -d)
tool=''
source "$(dirname "$0")/display.sh"
# Nothing started here outlives the test; wine's services start again for the tests after it.
cleanup() {
  stop_display
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for file in "$work"/*.out "$work"/wine.err; do
    [[ -f $file ]] && { echo "--- $file" >&2; tr '\260' '#' <"$file" >&2; echo >&2; }
  done
  exit 1
}

# The console texts as the Windows program prints them, "\r\n" line ends and 0xB0 frame bytes.
shade() { printf '\260%.0s' {1..44}; printf '\r\n'; }
framed() { printf '\260\260%s\260\260\r\n' "$1"; }
blank() { framed "$(printf '%40s' '')"; }
message() { blank; for text in "$@"; do framed "$text"; done; blank; shade; }
banner() {
  shade
  message "          DRAV-PC / DRAV-XBOX           " "       IMG to TGA Converter v0.1        "
}
pause_prompt='Press any key to continue... '
{
  banner
  message "     ERROR: No File Was Selected!       "
  printf '%s' "$pause_prompt"
} >"$work/no-file.want"

# Starts texout.exe with no arguments in the work folder, standard input from $1, standard
# output into $2; a minute is far more than any run here takes.
start_texout() {
  (cd "$work" && TEX_WINE_DISPLAY=$display exec timeout 60 "$run" "$texout" \
    <"$1" >"$2" 2>>"$work/wine.err") &
  tool=$!
}

# The dialog's window once it is shown, or a failure when texout ends or 30 seconds pass first.
find_dialog() {
  local deadline=$((SECONDS + 30)) id
  while ((SECONDS < deadline)); do
    id=$(DISPLAY=$display xdotool search --onlyvisible --name '^Open$' 2>/dev/null | head -n 1) ||
      true
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    kill -0 "$tool" 2>/dev/null || fail "texout ended before its dialog was shown"
    sleep 0.2
  done
  fail "no dialog within 30 s"
}

# Sends keys to the dialog: each argument a word to type, or a key name after "key:".
answer_dialog() {
  local id
  id=$(find_dialog)
  DISPLAY=$display xdotool windowfocus --sync "$id"
  for keys in "$@"; do
    case $keys in
      # A key may open a folder, whose list the dialog fills before the next key counts.
      key:*) DISPLAY=$display xdotool key --clearmodifiers "${keys#key:}" && sleep 0.5 ;;
      *) DISPLAY=$display xdotool type --delay 30 "$keys" ;;
    esac
  done
}

finish_texout() {
  local status=0
  wait "$tool" || status=$?
  ((status == 0)) || fail "texout under wine ended with status $status"
}

start_display
# Each case below starts from no wine program at all.
stop_wine

# (1) A name typed into the dialog and Enter: that file is converted, the platform prompt is
# answered on standard input, and the TGA holds the sample's picture.
cp "$examples/sample.img.wpc" "$work/"
"$make_sample" "$work/want.tga"
printf '1\nx' >"$work/answers"
start_texout "$work/answers" "$work/chosen.out"
answer_dialog sample.img.wpc key:Return
finish_texout
[[ -f $work/sample.img.tga ]] || fail "the chosen file was not converted"
cmp "$work/sample.img.tga" "$work/want.tga" || fail "the TGA is not the sample's picture"
grep -qF "$(framed "    What Platform is this file from?    ")" "$work/chosen.out" ||
  fail "no platform prompt after a file was chosen"
grep -qF "$(framed "         DRAV-PC IMG Details...         ")" "$work/chosen.out" ||
  fail "the answer 1 did not choose PC"
grep -qF "$(framed "    File was successfully converted!    ")" "$work/chosen.out" ||
  fail "no success verdict"
echo "typed name and Enter: converted, $(wc -c <"$work/sample.img.tga") bytes as drawn"

# (2) Escape cancels: the no-file error, the pause, no prompt and no conversion.
rm "$work/sample.img.tga"
start_texout /dev/null "$work/cancelled.out"
answer_dialog key:Escape
finish_texout
cmp "$work/cancelled.out" "$work/no-file.want" || fail "Escape did not give the no-file path"
[[ ! -e $work/sample.img.tga ]] || fail "a file was written after Escape"
echo "Escape: no file, no prompt"

# (3) Folders and a file named in scripts outside the ANSI code page, picked in the dialog's
# list with the keyboard, as a user would click them (wine takes no typed character that its
# keyboard map lacks). Each list holds one entry: Shift+Tab reaches the list from the name
# field, Home selects, Enter opens.
picked=$work/pick/Текстуры/日本
mkdir -p "$picked"
cp "$examples/sample.img.wpc" "$picked/空.img.wpc"
# The dialog opens in the folder it last gave a file from; the folder's full name, typed in
# ASCII (wine's Z: drive is /), takes it to the one this case needs.
start_texout "$work/answers" "$work/unicode.out"
pick_folder="Z:${work//\//\\}\\pick"
answer_dialog "$pick_folder" key:Return key:shift+Tab key:Home key:Return key:Home key:Return \
  key:Home key:Return
finish_texout
[[ -f $picked/空.img.tga ]] || fail "the file picked in Текстуры/日本 was not converted"
cmp "$picked/空.img.tga" "$work/want.tga" || fail "the TGA is not the sample's picture"
grep -qF "$(framed "    File was successfully converted!    ")" "$work/unicode.out" ||
  fail "no success verdict for the file picked in Текстуры/日本"
echo "picked in Текстуры/日本: 空.img.wpc converted beside itself"

# (4) No display: the dialog cannot open and the tool takes the same no-file path.
stop_wine
display=''
start_texout /dev/null "$work/no-display.out"
finish_texout
cmp "$work/no-display.out" "$work/no-file.want" || fail "without a display the dialog did not fail"
echo "no display: no file, no prompt"
