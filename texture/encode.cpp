#include "texture/encode.h"

#include "formats/png.h"
#include "webpage/page.h"

namespace texture {

bool encodePng(webpage::Sides sides, std::span<const uint8_t> pixels, std::vector<uint8_t>& png,
               uint32_t* colors) {
  static_assert(formats::kPngPaletteEntries == webpage::kCountedColors);
  return formats::encodePng(sides.width, sides.height, pixels, png, colors);
}

}  // namespace texture
