# Sourced by the console tests: a tmux server of the test's own, on which each case runs in a
# pane of 100 x 50 in the folder $work (which the caller makes), as a user at a terminal meets
# wine's console. Sets LC_ALL, and a trap that ends the server and removes $work.
# tmux and wine's console take the locale's character set for what the pane shows.
export LC_ALL=C.UTF-8
socket=tex-console-$$
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }

cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- the pane showed:" >&2
  cat "$work/pane" >&2 2>/dev/null || true
  exit 1
}

# Runs a shell command line in a new pane in $work, a session of its own, and keeps its exit
# status in $work/status; `finished` waits for it to end.
session=0
start_in_pane() {
  session=$((session + 1))
  tmux_ new-session -d -s "case$session" -x 100 -y 50 \
    "cd '$work' && $1; echo \$? >status; tmux wait-for -S ended$session; sleep 60"
}
capture() { tmux_ capture-pane -p -J -t "case$session" >"$work/pane"; }
# Waits up to 30 seconds for the pane to show the text.
wait_for_pane() {
  local deadline=$((SECONDS + 30))
  while ((SECONDS < deadline)); do
    capture
    grep -qF -- "$1" "$work/pane" && return 0
    sleep 0.2
  done
  fail "the pane did not show \"$1\" within 30 s"
}
finished() {
  timeout 30 tmux -L "$socket" wait-for "ended$session" || fail "the command did not end within 30 s"
  capture
  tmux_ kill-session -t "case$session"
}

# A session that keeps the server up between the cases, so that none starts on a server that is
# still going away.
tmux_ new-session -d -s keep "sleep 600"
pane_shows() { grep -qF -- "$1" "$work/pane" || fail "the pane does not show \"$1\""; }
