/*
 * Works out the names that exports and imports write, and the key that pairs a texture's files,
 * from the endings of a name alone; nothing here touches the disk. The case-blind ending test lies
 * beneath the kind tests, and those tests decide how the other functions cut a name. A cut of a
 * fixed 4 characters relies on a test before it having found an ending of that length.
 */
#include "texture/names.h"

#include <algorithm>

#include "convert/files.h"

namespace texture {
namespace {

char lower(char c) {
  // Only A to Z change, whatever the locale, so the bytes of a UTF-8 character outside ASCII pass
  // through untouched.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string_view dropEnding(std::string_view name, std::string_view ending) {
  return endsWithNoCase(name, ending) ? name.substr(0, name.size() - ending.size()) : name;
}

// A final ".tga" or ".png" dropped.
std::string_view dropPictureEnding(std::string_view name) {
  return isPictureName(name) ? name.substr(0, name.size() - 4) : name;
}

}  // namespace

bool endsWithNoCase(std::string_view name, std::string_view ending) {
  // Has to come first: for a name shorter than the ending, the start computed below would lie
  // before the name.
  if (name.size() < ending.size()) return false;
  return std::equal(ending.begin(), ending.end(),
                    name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                    [](char a, char b) { return lower(a) == lower(b); });
}

std::string lowerAscii(std::string_view name) {
  std::string lowered(name);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
  return lowered;
}

bool isImgName(std::string_view name) {
  return endsWithNoCase(name, ".img.wpc") || endsWithNoCase(name, ".img.xbx");
}

bool isTgaName(std::string_view name) {
  return endsWithNoCase(name, pictureEnding(PictureFormat::tga));
}

bool isPngName(std::string_view name) {
  return endsWithNoCase(name, pictureEnding(PictureFormat::png));
}

bool isPictureName(std::string_view name) {
  return isTgaName(name) || isPngName(name);
}

std::optional<InputKind> kindOfName(std::string_view name) {
  if (isImgName(name)) return InputKind::img;
  if (isTgaName(name)) return InputKind::tga;
  if (isPngName(name)) return InputKind::png;
  return std::nullopt;
}

InputKind kindToRead(std::string_view name) {
  return kindOfName(name).value_or(InputKind::img);
}

std::string exportFileName(std::string_view input, bool keepExtension, PictureFormat format) {
  const std::string_view ending = pictureEnding(format);
  // keepExtension counts only for a full IMG ending: sky.wpc falls through to the next test and
  // becomes sky.tga even with it.
  if (keepExtension && isImgName(input)) return std::string(input).append(ending);
  if (endsWithNoCase(input, ".wpc") || endsWithNoCase(input, ".xbx")) {
    return std::string(input.substr(0, input.size() - 4)).append(ending);
  }
  return std::string(input).append(ending);
}

std::vector<std::string> otherExportNames(std::string_view input, bool keepExtension,
                                          PictureFormat format) {
  if (!isImgName(input)) return {};
  if (keepExtension) return {exportFileName(input, false, format)};
  const std::string_view stem = input.substr(0, input.size() - 4);
  // The last letter speaks for the whole ending, so a mixed sky.img.WpC gives .WPC and .XBX.
  const bool upper = input.back() == 'C' || input.back() == 'X';
  const std::string_view ending = pictureEnding(format);
  return {std::string(stem).append(upper ? ".WPC" : ".wpc").append(ending),
          std::string(stem).append(upper ? ".XBX" : ".xbx").append(ending)};
}

std::string importStem(std::string_view input) {
  std::string_view stem = dropPictureEnding(input);
  // A variant is reported only when the stem ends in .img.wpc or .img.xbx, so these 4 characters
  // are there to cut: sky.img.wpc.tga goes to sky.img.wpc, sky.img and then sky. For sky.wpc.tga
  // there is no variant, and the stem stays sky.wpc.
  if (pictureNameVariant(input)) stem = stem.substr(0, stem.size() - 4);  // ".wpc" or ".xbx"
  return std::string(dropEnding(stem, ".img"));
}

std::optional<Variant> pictureNameVariant(std::string_view input) {
  const std::string_view stem = dropPictureEnding(input);
  // An equal length means that no picture ending was dropped: sky.img.wpc is an IMG file's own
  // name and gives nothing here.
  if (stem.size() == input.size()) return std::nullopt;
  if (endsWithNoCase(stem, ".img.wpc")) return Variant::pc;
  if (endsWithNoCase(stem, ".img.xbx")) return Variant::xbox;
  return std::nullopt;
}

std::string textureKey(std::string_view name) {
  std::string_view stem = dropPictureEnding(name);
  // Unlike importStem, this needs no .img before the platform ending and leaves .img in place:
  // sky.wpc.tga has the key sky, while sky.img.tga has sky.img.
  if (endsWithNoCase(stem, ".wpc") || endsWithNoCase(stem, ".xbx")) stem.remove_suffix(4);
  return lowerAscii(stem);
}

std::string importFileName(std::string_view input, Variant variant, bool beside) {
  const bool pc = variant == Variant::pc;
  // texin's own rewrite, which keeps the case of the characters it leaves: SKY.IMG.tga ->
  // SKY.IM2.wpc. A name without ".img" would lose a letter of its stem to it.
  if (beside && isPictureName(input) && endsWithNoCase(dropPictureEnding(input), ".img")) {
    return convert::importName(input, pc);
  }
  // The stem has lost any platform ending, so the variant asked for decides alone: sky.img.xbx.tga
  // imported for PC becomes sky.im2.wpc beside the input and sky.img.wpc in a folder.
  return importStem(input) + (beside ? ".im2" : ".img") + (pc ? ".wpc" : ".xbx");
}

}  // namespace texture
