#!/usr/bin/env bash
# Each Windows program is finished as a Windows user expects: an application manifest (long
# paths, Windows 10 and 11, per-monitor DPI awareness, the current common controls), an icon of
# its own at 16, 32, 48 and 256 pixels, a version record that gives the project's version,
# product, company and copyright, and no debug sections.
#   resources_test.sh OBJDUMP WRESTOOL ICOTOOL VERSION "COPYRIGHT LINE" COMPANY ICONS EXE...
# ICONS is the folder of the icons the build drew, PROGRAM.ico for each PROGRAM.exe.
set -euo pipefail
objdump=$1 wrestool=$2 icotool=$3 version=$4 copyright=$5 company=$6 icons=$7
shift 7
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $exe: $*" >&2
  exit 1
}
for exe in "$@"; do
  program=$(basename "$exe" .exe)
  # Extracted from a copy of the same name as the program's below, so the images' names match.
  mkdir "$work/drawn"
  cp "$icons/$program.ico" "$work/icon.ico"
  "$icotool" -x -o "$work/drawn" "$work/icon.ico"
  (($(ls "$work/drawn" | wc -l) == 4)) || fail "$program.ico does not hold four images"
  # No two programs look alike: the 16-pixel images, the ones that differ least, all differ.
  cp "$work/drawn/icon_1_16x16x32.png" "$work/$program-16.png"
  for other in "$work"/*-16.png; do
    [[ $other == "$work/$program-16.png" ]] && continue
    cmp -s "$other" "$work/$program-16.png" && fail "its icon is $(basename "$other" -16.png)'s"
  done
  headers=$("$objdump" -h "$exe")
  if grep -q '\.debug_' <<<"$headers"; then
    fail "debug sections: $(grep -o '\.debug_[a-z_]*' <<<"$headers" | tr '\n' ' ')"
  fi
  # The resource directory's types: 0x3 the icon images and 0xe their group, 0x10 the version
  # record, 0x18 the manifest, each with ID 1.
  resources=$("$objdump" -p "$exe" | sed -n '/The .rsrc Resource Directory section/,$p')
  for type in 000003 00000e 000010 000018; do
    grep -A2 "Entry: ID: 0x$type," <<<"$resources" | grep -q "Entry: ID: 0x000001," ||
      fail "no resource of type 0x$type with ID 1"
  done
  # The manifest's XML and the version record's UTF-16 strings, each name followed by its value
  # once the NUL bytes are gone.
  text=$(LC_ALL=C tr -d '\000' <"$exe" | LC_ALL=C tr -c '[:print:]' '\n')
  for want in '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' \
    '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>' \
    'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' \
    '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>' \
    '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, PerMonitor</dpiAwareness>' \
    "FileVersion$version" "ProductVersion$version" 'ProductNametexconv' 'FileDescription' \
    "CompanyName$company" "LegalCopyright$copyright"; do
    grep -qF -- "$want" <<<"$text" || fail "no \"$want\" in its resources"
  done
  # The icon group as Explorer reads it: the four sizes, each in 32 bits (alpha).
  "$wrestool" -x -t14 "$exe" >"$work/icon.ico" || fail "no icon group to extract"
  sizes=$("$icotool" -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\1 --bit-depth=32 .*/\1/p')
  [[ $(echo $sizes) == "16 32 48 256" ]] || fail "icon sizes are \"$(echo $sizes)\", not 16 32 48 256 in 32 bits"
  # And the pictures are those make_icon.py drew for this build.
  mkdir "$work/exe"
  "$icotool" -x -o "$work/exe" "$work/icon.ico"
  for png in "$work"/drawn/*.png; do
    cmp -s "$png" "$work/exe/$(basename "$png")" || fail "its icon is not the drawn $(basename "$png")"
  done
  rm -rf "$work/exe" "$work/drawn" "$work/icon.ico"
  echo "$exe: manifest with DPI awareness, its own icon 16/32/48/256, version $version, $company," \
    "no debug sections ($(stat -c %s "$exe") bytes)"
done
