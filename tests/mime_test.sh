#!/usr/bin/env bash
# The file type the Debian package installs, in a MIME database of its own made by
# update-mime-database: GLib's lookup (gio, which GNOME's file manager uses) and xdg-mime name
# each texture by its name's ending in any case, even over contrary content, and one named
# otherwise by its signature alone; other files keep their own types. The thumbnailer's entry
# asks texbatch for exactly the two types.
#   mime_test.sh TYPES.xml TEXBATCH.thumbnailer EXAMPLES
set -euo pipefail
xml=$1 thumbnailer=$2 examples=$3
for tool in update-mime-database gio xdg-mime mimetype; do
  command -v "$tool" >/dev/null || {
    echo "no $tool: install Debian's shared-mime-info libglib2.0-bin xdg-utils" \
      "libfile-mimeinfo-perl (.ci/run installs them)" >&2
    exit 1
  }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir -p "$work/share/mime/packages" "$work/home" "$work/files"
cp "$xml" "$work/share/mime/packages/"
# Only this database and the system's; no user's own, no desktop's defaults.
export HOME=$work/home XDG_DATA_HOME=$work/home/share XDG_DATA_DIRS=$work/share:/usr/share
update-mime-database "$work/share/mime"
unset XDG_CURRENT_DESKTOP
export LC_ALL=C.UTF-8

pc=image/x-drav-img-wpc xbox=image/x-drav-img-xbx
printf '\x89PNG\r\n\x1a\n\0\0\0\rIHDR' >"$work/png-header.bin"
# name, content, type
cases=(
  "sky.img.wpc     $examples/sample.img.wpc  $pc"
  "sky.im2.wpc     $examples/sample.img.wpc  $pc"
  "SKY.IMG.WPC     $examples/sample.img.wpc  $pc"
  "sky.img.xbx     $examples/sample.img.xbx  $xbox"
  "Sky.Im2.Xbx     $examples/sample.img.xbx  $xbox"
  "texture.bin     $examples/sample.img.wpc  $pc"
  "texture         $examples/sample.img.xbx  $xbox"
  "note.img.wpc    $xml                      $pc"
  "picture.img.xbx $work/png-header.bin      $xbox"
  "picture.png     $work/png-header.bin      image/png"
  "sky.wpc         $xml                      application/xml"
)
for case in "${cases[@]}"; do
  read -r name content want <<<"$case"
  cp "$content" "$work/files/$name"
  file=$work/files/$name
  got=$(gio info -a standard::content-type "$file" | sed -n 's/^ *standard::content-type: //p')
  [[ $got == "$want" ]] || fail "gio: $name holding $(basename "$content") is '$got', not $want"
  got=$(xdg-mime query filetype "$file")
  [[ $got == "$want" ]] || fail "xdg-mime: $name holding $(basename "$content") is '$got', not $want"
done

# Each type has a comment, which the file managers show as the type's name.
for type in $pc $xbox; do
  description=$(sed -n "/<mime-type type=\"${type//\//\\/}\">/,/<\/mime-type>/s/.*<comment>\(.*\)<\/comment>.*/\1/p" "$xml")
  [[ -n $description ]] || fail "$type has no comment"
  grep -q "<comment>$description</comment>" "$work/share/mime/${type}.xml" ||
    fail "update-mime-database lost the comment of $type"
done

# The thumbnailer: texbatch, the types the XML defines, and nothing else.
grep -qx 'TryExec=texbatch' "$thumbnailer" || fail "the thumbnailer does not try texbatch"
grep -qx 'Exec=texbatch thumbnail %i %o %s' "$thumbnailer" || fail "the thumbnailer's Exec line"
listed=$(sed -n 's/^MimeType=//p' "$thumbnailer" | tr ';' '\n' | sed '/^$/d' | sort)
defined=$(sed -n 's/.*<mime-type type="\([^"]*\)".*/\1/p' "$xml" | sort)
[[ $listed == "$defined" ]] || fail "the thumbnailer lists '$listed', the XML defines '$defined'"
echo "the two types are named by glob and by signature; the thumbnailer asks for both"
