#!/usr/bin/env bash
# The Windows programs are linked statically: the only DLLs they import are the system's own.
set -euo pipefail
objdump=$1
shift
system='^(kernel32|user32|gdi32|advapi32|shell32|comdlg32|comctl32|ole32|msvcrt|ucrtbase|api-ms-win-.*)\.dll$'
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [[ -z $dlls ]]; then
    echo "$exe: no import table found" >&2
    exit 1
  fi
  while read -r dll; do
    if ! grep -qiE "$system" <<<"$dll"; then
      echo "$exe imports $dll, which Windows does not provide" >&2
      exit 1
    fi
  done <<<"$dlls"
  echo "$exe imports only:" $dlls
done
