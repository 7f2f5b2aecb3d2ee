#include "texture/thumbnail.h"

#include <algorithm>
#include <new>

#include "texture/decode.h"
#include "texture/words.h"

namespace texture {
namespace {

// What a decoding's problem means for a file judged by its content: one without an IMG
// signature was tried as a TGA, and failing that is neither.
Problem judgedByContent(std::span<const uint8_t> file, const Decoded& decoded) {
  if (decoded.kind != InputKind::tga) return decoded.problem;
  switch (decoded.problem.why) {
    case Why::shorterThanTga:
      return tooShort(file.size(), InputKind::img);
    case Why::tgaForm:
      return unreadableTga(file, decoded.problem.form, decoded.problem.tga, Why::neitherImgNorTga);
    default:
      return decoded.problem;
  }
}

}  // namespace

Thumbnail thumbnailOf(std::span<const uint8_t> file, uint32_t longest) {
  Thumbnail thumbnail;
  Decoded decoded = decodeFile(file, kindOfContent(file), PlatformChoice::automatic);
  if (decoded.failed()) {
    thumbnail.problem = judgedByContent(file, decoded);
    return thumbnail;
  }
  if (decoded.pixels.empty()) {
    thumbnail.problem = {.why = Why::noPixels,
                         .facts = sidesOf(decoded.sides.width, decoded.sides.height)};
    return thumbnail;
  }
  thumbnail.sides = webpage::thumbnailSides(decoded.sides, std::max<uint32_t>(longest, 1));
  if (thumbnail.sides == decoded.sides) {
    thumbnail.pixels = std::move(decoded.pixels);
  } else if (!webpage::reduce(decoded.sides, decoded.pixels, thumbnail.sides, thumbnail.pixels)) {
    thumbnail.problem =
        refusal(convert::Result::noMemory, sidesOf(thumbnail.sides.width, thumbnail.sides.height));
  }
  return thumbnail;
}

}  // namespace texture
