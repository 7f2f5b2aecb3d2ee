#!/usr/bin/env bash
# The Windows programs are linked statically: the only DLLs they import are the system's own, and
# of those only the C runtime, KERNEL32 and, for the programs that show the open-file dialog, the
# common dialogs. The console and the manifest need nothing more: the console calls are
# KERNEL32's, and the common controls that the manifest asks for are loaded by the dialog itself.
# Explorer's thumbnail handler reads the registry (ADVAPI32), draws its bitmap (GDI32) and tells
# Explorer of its registration (SHELL32).
#   imports_test.sh OBJDUMP DIALOG.exe... -- OTHER.exe... --thumbnails HANDLER.dll
set -euo pipefail
objdump=$1
shift
system='^(kernel32|msvcrt|comdlg32)\.dll$'
for exe in "$@"; do
  if [[ $exe == -- ]]; then
    # The programs after "--" show no dialog, and import nothing for one.
    system='^(kernel32|msvcrt)\.dll$'
    continue
  fi
  if [[ $exe == --thumbnails ]]; then
    system='^(kernel32|msvcrt|advapi32|gdi32|shell32)\.dll$'
    continue
  fi
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [[ -z $dlls ]]; then
    echo "$exe: no import table found" >&2
    exit 1
  fi
  while read -r dll; do
    if ! grep -qiE "$system" <<<"$dll"; then
      echo "$exe imports $dll, which is not one of $system" >&2
      exit 1
    fi
  done <<<"$dlls"
  echo "$exe imports only:" $dlls
done
