/*
 * Turns a file's bytes into a picture no longer than the asked side, or into the reason it cannot.
 * The content decides the path: bytes that detectVariant recognises go to the img decoder, and
 * others must pass as a TGA by their header. Both paths check the length before decoding and leave
 * one picture, which the last step reduces.
 */
#include "tools/texthumb/picture.h"

#include <algorithm>
#include <new>

#include "convert/convert.h"

namespace texthumb {
namespace {

Thumbnail refused(Refusal why) {
  Thumbnail t;
  t.refusal = why;
  return t;
}

}  // namespace

Thumbnail thumbnailOf(std::span<const uint8_t> file, uint32_t longest) {
  try {
    convert::Picture picture;
    if (const std::optional<formats::Variant> variant = formats::detectVariant(file)) {
      if (file.size() < convert::imgNeededBytes(file, *variant)) return refused(Refusal::damaged);
      convert::DecodedImg decoded = convert::decodeImg(file, *variant);
      if (decoded.report.result != convert::Result::converted) return refused(Refusal::damaged);
      picture = std::move(decoded.picture);
    } else {
      formats::TgaHeader head{};
      if (file.size() < head.size()) return refused(Refusal::notTexture);
      std::copy_n(file.begin(), head.size(), head.begin());
      const formats::TgaInfo info = formats::parseTgaHeader(head);
      // A header that fails here means another kind of file; once it passes, faults in the data
      // count as damage.
      if (formats::checkTgaPicture(info) != formats::TgaProblem::none) {
        return refused(Refusal::notTexture);
      }
      if (file.size() < formats::tgaLeastBytes(info)) return refused(Refusal::damaged);
      convert::DecodedTga decoded = convert::decodeTga(file);
      if (decoded.problem != formats::TgaProblem::none || decoded.extent.endsEarly) {
        return refused(Refusal::damaged);
      }
      if (decoded.noMemory) return refused(Refusal::noMemory);
      picture = std::move(decoded.picture);
    }
    Thumbnail t;
    const webpage::Sides sides{picture.width, picture.height};
    t.sides = webpage::thumbnailSides(sides, longest);
    // A picture already within the limit keeps its sides, so its pixels are moved over, not
    // reduced.
    if (t.sides == sides) {
      t.pixels = std::move(picture.pixels);
    } else if (!webpage::reduce(sides, picture.pixels, t.sides, t.pixels)) {
      return refused(Refusal::noMemory);
    }
    return t;
  } catch (const std::bad_alloc&) {
    return refused(Refusal::noMemory);
  }
}

}  // namespace texthumb
