#!/usr/bin/env bash
# Each Windows program is finished as a Windows user expects: an application manifest (long
# paths, Windows 10 and 11, the current common controls), a version record that gives the
# project's version, and no debug sections.
set -euo pipefail
objdump=$1 version=$2
shift 2
fail() {
  echo "FAIL: $exe: $*" >&2
  exit 1
}
for exe in "$@"; do
  headers=$("$objdump" -h "$exe")
  if grep -q '\.debug_' <<<"$headers"; then
    fail "debug sections: $(grep -o '\.debug_[a-z_]*' <<<"$headers" | tr '\n' ' ')"
  fi
  # The resource directory's types: 0x10 the version record, 0x18 the manifest, each with ID 1.
  resources=$("$objdump" -p "$exe" | sed -n '/The .rsrc Resource Directory section/,$p')
  for type in 000010 000018; do
    grep -A2 "Entry: ID: 0x$type," <<<"$resources" | grep -q "Entry: ID: 0x000001," ||
      fail "no resource of type 0x$type with ID 1"
  done
  # The manifest's XML and the version record's UTF-16 strings, each name followed by its value
  # once the NUL bytes are gone.
  text=$(LC_ALL=C tr -d '\000' <"$exe" | LC_ALL=C tr -c '[:print:]' '\n')
  for want in '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
    '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
    "FileVersion$version" "ProductVersion$version" 'ProductName' 'FileDescription'; do
    grep -qF -- "$want" <<<"$text" || fail "no \"$want\" in its resources"
  done
  echo "$exe: manifest, version $version, no debug sections ($(stat -c %s "$exe") bytes)"
done
