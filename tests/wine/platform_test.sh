#!/usr/bin/env bash
# The Windows reader and writer under wine, through tests/wine/platform_probe.cpp and texout.exe:
# (1) a named pipe is read as a stream up to the limit and no further: one that holds at least
#     the limit does not keep the reader waiting for more;
# (2) so texout.exe reading a pipe that holds more than the picture goes on to its verdict;
# (3) a large piece goes out in writes of a few MiB, so that Ctrl-C acts between them;
# (4) Ctrl-C while files are written on several threads at once leaves none of them behind.
# (5) A write that replaces a file another program is reading lands once the reader lets go.
# (6) Paths are parted and joined as typed; a real path gives the names in their own case; two
#     names that differ in case only are two files where the folder tells them apart.
set -euo pipefail
run=$1 probe=$2 texout=$3 examples=$4
work=$(mktemp -d)
socket=tex-platform-$$
export LC_ALL=C.UTF-8
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
server=
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null || true
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Every program here that could wait for ever has a deadline.
within() { timeout 60 "$@"; }
# Waits up to 30 s for a word in a program's output file, or fails with what did not start.
awaitWord() {
  local word=$1 file=$2 what=$3 deadline=$((SECONDS + 30))
  until grep -q "$word" "$file" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "$what did not start within 30 s"
    sleep 0.05
  done
}
cp "$probe" "$work/probe-$$.exe"
probe=probe-$$.exe
cd "$work"

# (1) served bytes, limit, bytes read.
while read -r served limit want; do
  got=$(within "$run" "$probe" pipe "tex-$$-$served-$limit" "$served" "$limit" </dev/null) ||
    fail "pipe of $served bytes, limit $limit: the reader did not end (status $?)"
  got=${got%$'\r'}
  [[ $got == "read $want" ]] || fail "pipe of $served bytes, limit $limit: '$got', not 'read $want'"
done <<'EOF'
100 50 50
100 100 100
44 44 44
30 100 30
10 100 10
EOF
echo "pipes: read up to the limit or the end"

# (2) The sample and more bytes after it, on a pipe. The output would go inside the pipes'
# namespace, where it cannot be written: what counts is that texout reads and goes on.
{
  cat "$examples/sample.img.wpc"
  head -c 65536 /dev/zero
} >served.bin
within "$run" "$probe" serve "tex-$$.img.wpc" served.bin >serve.out </dev/null &
server=$!
awaitWord ready serve.out "the pipe server"
within "$run" "$texout" "\\\\.\\pipe\\tex-$$.img.wpc" 1 </dev/null >texout.out ||
  fail "texout.exe on a pipe did not end (status $?)"
grep -qaF "Width:" texout.out || fail "texout.exe on a pipe did not read the header"
grep -qaF "Unable to write output file" texout.out || fail "texout.exe on a pipe gave no verdict"
wait "$server" || true
server=
echo "texout.exe: a pipe holding more than the picture is read and the conversion goes on"

# (3) The largest write(2) of one 16 MiB piece, as wine passes WriteFile to the system.
strace -f -qq -e trace=write,pwrite64 -e signal=none -s 0 -o trace \
  "$run" "$probe" write big.bin $((16 << 20)) </dev/null >write.out
[[ $(tr -d '\r' <write.out) == ok && $(stat -c %s big.bin) == $((16 << 20)) ]] || fail "the 16 MiB write failed"
largest=$(grep -oE '(pwrite64|write)\([0-9]+, "".*, [0-9]+' trace | awk -F', ' '{print $NF}' | sort -n | tail -1)
((largest <= 8 << 20)) || fail "one write of $largest bytes: Ctrl-C waits for it under wine"
echo "writes: at most $largest bytes at once"
rm -f big.bin trace write.out

# (4) Eight files being written at once, on eight threads; Ctrl-C in a real console.
mkdir held
tmux_ new-session -d -s keep "sleep 600"
# The pane stays after the command processor ends, so that its console does not close under
# the probe: a closed console ends a program without its handler.
tmux_ new-session -d -s held -x 100 -y 50 \
  "cd '$work' && '$run' cmd /c $probe write-held held 8 >held.out; sleep 60"
awaitWord ready held.out "the eight writes"
temporaries=$(find held -name '.tex-*' | wc -l)
((temporaries == 8)) || fail "$temporaries temporary files, not 8, while the writes run"
tmux_ send-keys -t held C-c
deadline=$((SECONDS + 30))
while pgrep -f "$probe" >/dev/null; do
  ((SECONDS < deadline)) || fail "the probe did not end within 30 s of Ctrl-C"
  sleep 0.05
done
left=$(ls -A held)
[[ -z $left ]] || fail "Ctrl-C left: $(echo $left)"
echo "Ctrl-C: none of the eight files being written is left"

# (5) The reader holds the file until the write's temporary file is there, and 300 ms more.
mkdir replaced
echo old >replaced/target.img.wpc
within "$run" "$probe" hold 'replaced\target.img.wpc' </dev/null >hold.out &
holder=$!
awaitWord held hold.out "the reader"
got=$(within "$run" "$probe" write 'replaced\target.img.wpc' 5 </dev/null) ||
  fail "the write beside a reader did not end (status $?)"
wait "$holder" || fail "the reader failed (status $?)"
[[ $(tr -d '\r' <<<"$got") == ok && $(stat -c %s replaced/target.img.wpc) == 5 ]] ||
  fail "a file being read was not replaced: $got"
echo "a write over a file being read lands once the reader lets go"

# (6) Names, real paths and identities.
mkdir -p names/Real
: >names/Real/Mixed.TGA
echo a >names/a.tga
echo A >names/A.tga
got=$(within "$run" "$probe" names names </dev/null) || fail "names: $(tr -d '\r' <<<"$got")"
[[ $(tr -d '\r' <<<"$got") == ok ]] || fail "names: $got"
echo "names: parted, joined and resolved as the system reads them"
