#!/usr/bin/env bash
# Checks the packages in build/package: the Debian package holds the programs, their manual pages
# (which man renders without a warning) and Debian's documentation files, and lintian finds no
# error in it; the zip holds the stripped Windows programs, a README.txt with Windows line ends
# and the licence. Prints lintian's findings and both packages' contents and sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(texconv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
programs=(texout texin)
[[ -d tools/texbatch ]] && programs+=(texbatch)
deb=build/package/texconv_${version}_amd64.deb
zip=build/package/texconv-${version}-windows-x64.zip
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -f $deb ]] || fail "no $deb"
[[ -f $zip ]] || fail "no $zip"

want=(./usr/share/doc/texconv/README.md ./usr/share/doc/texconv/changelog.gz
  ./usr/share/doc/texconv/copyright)
for program in "${programs[@]}"; do
  want+=("./usr/bin/$program" "./usr/share/man/man1/$program.1.gz")
done
[[ " ${programs[*]} " == *" texbatch "* ]] &&
  want+=(./usr/share/mime/packages/texconv.xml ./usr/share/thumbnailers/texbatch.thumbnailer)
dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort >"$work/deb-files"
printf '%s\n' "${want[@]}" | sort | diff -u - "$work/deb-files" || fail "$deb holds other files"

dpkg-deb -x "$deb" "$work/deb"
for program in "${programs[@]}"; do
  # What lintian's manpage check runs; any line on stderr is a fault in the page.
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$work/deb/usr/share/man/man1/$program.1.gz" 2>"$work/man-warnings" >/dev/null
  [[ ! -s $work/man-warnings ]] || fail "$program(1): $(cat "$work/man-warnings")"
done

lint=0
lintian --fail-on error -EvIL +pedantic "$deb" >"$work/lintian" 2>&1 || lint=$?
if [[ " ${programs[*]} " == *" texbatch "* ]]; then
  # The manual page keeps in step with the program, whose help texts come from its one table of
  # options: each option that --help or a command's --help lists is in the page, in bold, and
  # each option the page's OPTIONS section describes is one that --help lists.
  texbatch=$work/deb/usr/bin/texbatch
  options() { grep -oE '^  (-[a-zA-Z], )?--[a-z][a-z-]*|^      --[a-z][a-z-]*' | grep -oE -- '--?[a-z][a-z-]*'; }
  commands=$("$texbatch" --help | sed -n 's/^  texbatch \([a-z]*\) \[options\].*/\1/p')
  [[ -n $commands ]] || fail "texbatch --help lists no command"
  { "$texbatch" --help | options
    for command in $commands; do "$texbatch" "$command" --help | options; done
  } | sort -u >"$work/texbatch-options"
  while read -r option; do
    grep -qF -- "*$option*" doc/texbatch.1.scd || fail "texbatch(1) does not describe $option"
  done <"$work/texbatch-options"
  sed -n '/^# OPTIONS/,/^# [A-Z]/p' doc/texbatch.1.scd | grep -oE '^\*--?[a-z][a-z-]*\*|, \*--[a-z][a-z-]*\*' |
    grep -oE -- '--?[a-z][a-z-]*' | sort -u | while read -r option; do
    grep -qxF -- "$option" "$work/texbatch-options" || fail "texbatch --help does not list $option"
  done
  [[ $("$texbatch" --version) == "texbatch $version" ]] || fail "texbatch --version is not $version"
fi

echo "lintian $deb:"
grep -v '^N:\|running with root' "$work/lintian" || true
((lint == 0)) || fail "lintian reports errors"

top=texconv-${version}-windows-x64
want=("$top/LICENSE.txt" "$top/README.txt" "$top/texbatch-edit.cmd" "$top/texthumb.dll")
for program in "${programs[@]}"; do want+=("$top/$program.exe"); done
unzip -Z1 "$zip" | grep -v '/$' | sort >"$work/zip-files"
printf '%s\n' "${want[@]}" | sort | diff -u - "$work/zip-files" || fail "$zip holds other files"
unzip -q "$zip" -d "$work/zip"
for text in README.txt LICENSE.txt texbatch-edit.cmd; do
  ! grep -qv $'\r$' "$work/zip/$top/$text" || fail "$text has lines without CR LF"
  # Notepad and a console window of 80 columns show each line whole.
  long=$(tr -d '\r' <"$work/zip/$top/$text" | awk 'length > 78 { print NR ": " $0 }')
  [[ -z $long ]] || fail "$text has lines over 78 columns: $long"
done
for exe in "${programs[@]/%/.exe}" texthumb.dll; do
  x86_64-w64-mingw32-objdump -f "$work/zip/$top/$exe" | grep -q 'file format pei-x86-64' || fail "$exe"
  ! x86_64-w64-mingw32-objdump -h "$work/zip/$top/$exe" | grep -q '\.debug' || fail "$exe has debug sections"
done

for package in "$deb" "$zip"; do echo "$package: $(stat -c %s "$package") bytes"; done
dpkg-deb -c "$deb"
unzip -l "$zip"
