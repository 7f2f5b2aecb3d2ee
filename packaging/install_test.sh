#!/usr/bin/env bash
# Installs the Debian package from build/package the way a user would (apt install ./file.deb),
# checks that the programs and their manual pages are found and that the installed texout
# exports the bundled sample to the picture make_sample draws, and that GNOME's thumbnail factory
# draws its textures (packaging/gnome_test.py), then removes the package again.
# Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(texconv VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=build/package/texconv_${version}_amd64.deb
programs=(texout texin)
[[ -d tools/texbatch ]] && programs+=(texbatch)
if dpkg -s texconv >/dev/null 2>&1; then
  echo "texconv is installed already; remove it first (apt remove texconv)" >&2
  exit 1
fi
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o DPkg::Lock::Timeout=300 texconv >/dev/null 2>&1 || true
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 "./$deb" >/dev/null
for program in "${programs[@]}"; do
  [[ $(command -v "$program") == /usr/bin/$program ]] || { echo "$program is not on PATH" >&2; exit 1; }
  [[ $(man -w "$program") == /usr/share/man/man1/$program.1.gz ]]
done
cp examples/sample.img.wpc "$work/"
(cd "$work" && texout sample.img.wpc 1 </dev/null >/dev/null)
build/package/linux/make_sample "$work/want.tga"
cmp "$work/sample.img.tga" "$work/want.tga"
echo "installed $deb: ${programs[*]} on PATH with manual pages; the installed texout exports the sample"
# GNOME's thumbnail factory finds the file types and the thumbnailer, and runs it in its sandbox.
if [[ " ${programs[*]} " == *" texbatch "* ]]; then
  /usr/bin/python3 packaging/gnome_test.py --samples examples ${TEX_GNOME_KEEP:+--keep "$TEX_GNOME_KEEP"}
fi
