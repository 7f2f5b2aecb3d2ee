/*
 * Writes pictures as PNG, either from pixels already decoded or straight from an IMG file.
 * pngOfImg decodes the file to indices first, then takes one of two paths: an unpaletted body is
 * encoded from the file's own bytes, a paletted one from its indices and a palette fitted to them.
 */
#include "texture/encode.h"

#include <algorithm>

#include "convert/convert.h"
#include "formats/image.h"
#include "formats/png.h"
#include "webpage/page.h"

namespace texture {

bool encodePng(webpage::Sides sides, std::span<const uint8_t> pixels, std::vector<uint8_t>& png,
               uint32_t* colors) {
  // The encoder's palette limit and the page's counting limit have to agree, or the count passed
  // back in colors would stop at another number than the page expects.
  static_assert(formats::kPngPaletteEntries == webpage::kCountedColors);
  return formats::encodePng(sides.width, sides.height, pixels, png, colors);
}

ImgPng pngOfImg(std::span<const uint8_t> file, Variant variant) {
  ImgPng out;
  convert::DecodedIndices indexed = convert::decodeImgIndices(file, variant);
  // Copied before any return, so the caller sees the report in every outcome.
  out.report = indexed.report;
  if (out.report.result != convert::Result::converted) return out;
  const Facts sides{out.report.details.width, out.report.details.height, 0, {}};
  if (sides.width == 0 || sides.height == 0) {
    out.problem = {.why = Why::noPixels, .facts = sides};
    return out;
  }
  bool written = false;
  if (out.report.details.paletteCount == 0) {
    // The body is the picture as it stands, bottom row first; zeros for what a short file lacks.
    const auto width = static_cast<uint32_t>(sides.width);
    const auto height = static_cast<uint32_t>(sides.height);
    const auto bytes = static_cast<std::size_t>(formats::imageBytes(width, height));
    // The min keeps the offset inside the file: one shorter than the header gives an empty body.
    std::span<const uint8_t> body = file.subspan(std::min(file.size(), formats::kImgHeaderSize));
    // Declared outside the branch because body may point into it until the encoder has run.
    std::vector<uint8_t> whole;
    if (body.size() < bytes) {
      whole.assign(body.begin(), body.end());
      whole.resize(bytes, 0);
      body = whole;
    }
    written = formats::encodeRgbaPng(width, height, body.first(bytes), out.png);
  } else {
    convert::IndexedPicture& picture = indexed.picture;
    constexpr std::size_t kEntryBytes = formats::kBytesPerPixel;
    const std::size_t most = formats::kPngPaletteEntries * kEntryBytes;
    if (picture.palette.size() > most) picture.palette.resize(most);
    // The guard matters because max_element on an empty range returns its end, which must not be
    // read.
    const uint8_t largest = picture.indices.empty()
                                ? 0
                                : *std::max_element(picture.indices.begin(), picture.indices.end());
    // With 16 entries (64 bytes) and a largest index of 20, 64 <= 80 holds and the palette grows
    // to 84 bytes, 21 entries. An 8-bit index never pushes it beyond 256.
    if (picture.palette.size() <= std::size_t{largest} * kEntryBytes) {
      picture.palette.resize((std::size_t{largest} + 1) * kEntryBytes, 0);
    }
    written = formats::encodeIndexedPng(picture.width, picture.height, picture.palette,
                                        picture.indices, out.png);
  }
  if (!written) out.problem = refusal(convert::Result::noMemory, sides);
  return out;
}

}  // namespace texture
