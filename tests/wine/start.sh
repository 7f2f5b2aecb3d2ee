#!/usr/bin/env bash
# Readies wine for the tests that follow: the prefix is made on first use, which takes seconds
# that no test's own timeout should pay, and wine's services start once instead of with each
# program.
set -euo pipefail
run=$1 tools=$2
for exe in texout.exe texin.exe; do
  if [[ ! -f $tools/$exe ]]; then
    echo "no $tools/$exe: build the windows preset first" >&2
    exit 1
  fi
done
started=$SECONDS
"$run" --ready
echo "wine ready in $((SECONDS - started)) s"
