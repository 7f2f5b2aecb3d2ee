#!/usr/bin/env bash
# texbatch.exe in a real console: wine's console on a tmux pane, as a user at a terminal meets it.
# (1) Started alone, as by a double-click, it says how it is used and waits for a key.
# (2) Names outside ASCII read right in its lines on the console, report and failures alike, in
#     the console's own code page and in UTF-8's (chcp 65001).
# (3) Redirected to a file from that console, its lines are UTF-8 as on Linux.
# (4) A list that cmd writes (dir /b /s > list.txt) is read in the console's code page, and in
#     UTF-8 after chcp 65001.
set -euo pipefail
run=$1 texbatch=$2 examples=$3
work=$(mktemp -d)
source "$(dirname "$0")/pane.sh"

cp "$texbatch" "$work/texbatch.exe"
mkdir "$work/Текстуры" "$work/日本" "$work/café"
cp "$examples/sample.img.wpc" "$work/Текстуры/небо.img.wpc"
cp "$examples/sample.img.xbx" "$work/日本/空.img.xbx"
cp "$examples/sample.img.wpc" "$work/café/crème.img.wpc"

# (1) Alone on its console, as Explorer starts it: the hint, then the pause.
start_in_pane "'$run' texbatch.exe"
wait_for_pane "Press any key"
pane_shows "Drop texture files or folders on texbatch.exe,"
pane_shows "or run it from a console: texbatch --help"
tmux_ send-keys -t "case$session" x
finished
[[ $(cat "$work/status") == 2 ]] || fail "status $(cat "$work/status"), not 2"
echo "alone: the hint and a pause, status 2"

# (2) The report and a failure, in the console's code page and in UTF-8's.
want_pc='Текстуры\небо.img.wpc: PC IMG, paletted, 16 colours, 64 x 48'
want_xbox='日本\空.img.xbx: Xbox IMG, unpaletted, 64 x 48'
want_missing='Текстуры\нет.img.wpc: no such file or folder'
for chcp in "" "chcp 65001 >nul &"; do
  start_in_pane "'$run' cmd /c \"$chcp texbatch.exe info Текстуры 日本 Текстуры\\нет.img.wpc\""
  finished
  pane_shows "$want_pc"
  pane_shows "$want_xbox"
  pane_shows "$want_missing"
  echo "console${chcp:+ after chcp 65001}: Cyrillic and CJK names read right"
done

# (3) Into a file: UTF-8, with the "\r\n" line ends of a Windows text stream.
start_in_pane "'$run' cmd /c \"texbatch.exe info Текстуры 日本 >out.txt 2>&1\""
finished
tr -d '\r' <"$work/out.txt" >"$work/out.lf"
grep -qF "$want_pc" "$work/out.lf" || fail "out.txt lacks \"$want_pc\": $(cat "$work/out.lf")"
grep -qF "$want_xbox" "$work/out.lf" || fail "out.txt lacks \"$want_xbox\""
grep -q $'\r$' "$work/out.txt" || fail "out.txt has no \"\\r\\n\" line ends"
echo "redirected: UTF-8 lines"

# (4) cmd's own list of a folder, in code page 437 (which holds é and è) and in UTF-8's.
for case in ":café:crème.img.wpc: PC IMG" "chcp 65001 >nul & :Текстуры:небо.img.wpc: PC IMG"; do
  IFS=: read -r chcp folder want <<<"$case"
  start_in_pane "'$run' cmd /c \"$chcp dir /b /s $folder\\*.img.wpc >list.txt & texbatch.exe info --files-from list.txt\""
  finished
  pane_shows "\\$folder\\$want"
  pane_shows "1 read, 0 skipped, 0 failed"
  echo "cmd's list${chcp:+ after chcp 65001}: $folder read right"
done
