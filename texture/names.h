// The names the library's front ends give their outputs, and the names they recognise inputs
// by: texout's and texin's rules beside an input, the game's own names in an output folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "texture/kinds.h"

namespace texture {

// Endings compared without regard to ASCII case.
bool endsWithNoCase(std::string_view name, std::string_view ending);

// The name with its ASCII letters in lower case, every other byte as it is: the form in which
// names that differ only in ASCII case (as the game tells them apart) are one.
std::string lowerAscii(std::string_view name);

bool isImgName(std::string_view name);  // *.img.wpc, *.img.xbx
bool isTgaName(std::string_view name);  // *.tga
bool isPngName(std::string_view name);  // *.png
// The pictures an import reads: *.tga and *.png.
bool isPictureName(std::string_view name);

// The kind of file a name stands for: img for *.img.wpc and *.img.xbx, tga for *.tga, png for
// *.png; nothing for any other.
std::optional<InputKind> kindOfName(std::string_view name);

// The kind a file named by its user is read as: its name's, else an IMG file's (read by its
// signature).
InputKind kindToRead(std::string_view name);

// sky.img.wpc -> sky.img.tga, as texout names it: a final ".wpc" or ".xbx" becomes ".tga"; any
// other name has ".tga" added, rather than losing its last three characters. keepExtension
// (-k): sky.img.wpc -> sky.img.wpc.tga, so that both variants of a texture have a TGA each. A
// PNG is named so with ".png": sky.img.png, sky.img.wpc.png.
std::string exportFileName(std::string_view input, bool keepExtension = false,
                           PictureFormat format = PictureFormat::tga);

// The names the export of the IMG file `input` would give its texture under the other naming:
// for sky.img.wpc without -k, sky.img.wpc.tga and sky.img.xbx.tga (the endings' case as the
// input's); with -k, sky.img.tga (.png for a PNG export). A folder holding one of them beside
// this export's picture would feed one game file from two pictures. Empty for a name that is
// not an IMG file's.
std::vector<std::string> otherExportNames(std::string_view input, bool keepExtension,
                                          PictureFormat format = PictureFormat::tga);

// The picture's own name: a final ".tga" or ".png" dropped, then a final ".img.wpc" or
// ".img.xbx" (a name that export -k gave), else a final ".img".
std::string importStem(std::string_view input);

// The platform that a picture's name keeps: sky.img.wpc.tga and sky.img.wpc.png are PC,
// sky.img.xbx.tga and sky.img.xbx.png Xbox.
std::optional<Variant> pictureNameVariant(std::string_view input);

// The texture a file holds, by its name, for pairing files across forms: a final ".tga" or
// ".png" dropped, then a final ".wpc" or ".xbx", in ASCII lower case. x.img.wpc, x.img.tga,
// x.img.png and x.img.wpc.tga are all "x.img".
std::string textureKey(std::string_view name);

// texin's name beside the input, to the letter (sky.img.tga -> sky.im2.wpc, SKY.IMG.TGA ->
// SKY.IM2.wpc; sky.img.png -> sky.im2.wpc the same way), so the original is never replaced;
// sky.tga, which texin would make sk2.wpc, becomes sky.im2.wpc. Inside an output folder the
// game's own name (sky.img.wpc).
std::string importFileName(std::string_view input, Variant variant, bool beside);

}  // namespace texture
