# Sourced by the gallery's benchmarks: draw_mod BUILD FOLDERS SIDE makes drawn/ with 50 textures
# drawn by make_sample (SIDE, twice and four times that a side, 16 to 256 colours) and converted
# by our own texin, a third each PC paletted, Xbox unpaletted and TGA; then mod/ with FOLDERS
# folders of 100 copies of them, in the current folder.
draw_mod() {
  local build=$1 folders=$2 smallest=$3 i f k side colours source
  mkdir drawn mod
  for ((i = 0; i < 50; i++)); do
    side=$((smallest << (i % 3))) colours=$((16 + i * 97 % 241))
    "$build/make_sample" "drawn/t$i.img.tga" "$side" "$side" "$colours"
    case $((i % 3)) in
      0) "$build/texin" "drawn/t$i.img.tga" 1 1 </dev/null >/dev/null && mv "drawn/t$i.im2.wpc" "drawn/t$i.img.wpc" ;;
      1) "$build/texin" "drawn/t$i.img.tga" 2 0 </dev/null >/dev/null && mv "drawn/t$i.im2.xbx" "drawn/t$i.img.xbx" ;;
    esac
    [[ $((i % 3)) == 2 ]] || rm "drawn/t$i.img.tga"
  done
  drawn=(drawn/*)
  for ((f = 0; f < folders; f++)); do
    mkdir "mod/folder_$f"
    for ((k = 0; k < 100; k++)); do
      source=${drawn[$(((f * 7 + k) % ${#drawn[@]}))]}
      cp "$source" "mod/folder_$f/tex_$k.${source#*.}"
    done
  done
}
