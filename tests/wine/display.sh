# Sourced by the tests that need wine's windows: a private Xvfb display, and the stop of every
# program in the prefix. Wine's desktop takes the display of the program that starts it and
# stays a few seconds after the last window, so a test that changes display starts from no wine
# program at all; such a test runs alone (RUN_SERIAL), since it ends the others' programs too.
# Needs $run (wine-run) and $work; defines fail unless the test has.
xvfb=''
display=''
declare -F fail >/dev/null || fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Ends every program in the prefix, wine's services too.
stop_wine() {
  "$run" --server -k 2>/dev/null || true
  "$run" --server -w 2>/dev/null || true
}

# Ends the display, and starts wine's services again for the tests after this one.
stop_display() {
  stop_wine
  if [[ -n $xvfb ]]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=''
  fi
  "$run" --ready
}

# Starts the display into $display; Xvfb picks a free number and writes it once it takes
# connections.
start_display() {
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.err" &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
    sleep 0.1
  done
  [[ -s $work/display ]] || fail "Xvfb gave no display within 10 s"
  display=:$(head -n 1 "$work/display")
  rm -f "$work/display" "$work/xvfb.err"
}
