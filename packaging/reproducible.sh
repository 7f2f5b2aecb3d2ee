#!/usr/bin/env bash
# Builds the packages twice from the checked-out commit, in two folders of different names and
# with different umasks, with the same SOURCE_DATE_EPOCH, and fails unless both builds give the
# same bytes. Build paths, archive times and permissions would all show here. Both builds are on
# one file system: CPack's Installed-Size counts the folders' own sizes, which differ between
# file systems (ext4 and tmpfs: 328 and 355 KiB for the same files).
set -euo pipefail
cd "$(dirname "$0")/.."
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
work=$(mktemp -d)
other=$work
trap 'rm -rf "$work"' EXIT

build() {  # folder umask
  mkdir -p "$1"
  git archive HEAD | tar -x -C "$1"
  (cd "$1" && umask "$2" && cmake --workflow --preset package >"$1.log" 2>&1) || {
    cat "$1.log"
    return 1
  }
}
build "$work/one" 022
build "$other/second-copy-with-a-longer-name" 002

shopt -s nullglob
packages=("$work"/one/build/package/*.deb "$work"/one/build/package/*.zip)
((${#packages[@]} == 2)) || { echo "expected a .deb and a .zip, got: ${packages[*]}" >&2; exit 1; }
status=0
for package in "${packages[@]}"; do
  name=${package##*/}
  twin="$other/second-copy-with-a-longer-name/build/package/$name"
  if cmp -s "$package" "$twin"; then
    echo "same bytes: $name ($(stat -c %s "$package") bytes, sha256 $(sha256sum <"$package" | cut -c1-16))"
  else
    echo "DIFFERENT: $name"
    cmp "$package" "$twin" || true
    status=1
  fi
done
exit "$status"
