/*
 * Compares two pictures of four-byte pixels, either as counts or as a picture. Both ways use
 * pixelsDiffer, so a change hidden under full transparency is neither counted nor marked. The
 * picture is greyed at the target size first and then marked from the full-size sources.
 */
#include "webpage/difference.h"

#include <algorithm>
#include <new>

namespace webpage {
namespace {

constexpr std::size_t kChannels = 4;

// A greyed pixel: its luminance over white by its alpha, into the light half of the scale so
// that the marks stand out.
void grey(const uint8_t* from, uint8_t* to) {
  // The weights follow the byte order blue, green, red and add up to 10000, so white gives 255 and
  // the result fits a byte.
  const uint32_t luma = (722u * from[0] + 7152u * from[1] + 2126u * from[2]) / 10000u;
  const uint32_t alpha = from[3];
  // Opaque black gives 0 here and 128 below; a fully transparent pixel gives 255 whatever its
  // colour, and 255 below.
  const uint32_t over = (luma * alpha + 255u * (255u - alpha)) / 255u;
  const auto value = static_cast<uint8_t>(128u + over / 2u);
  to[0] = to[1] = to[2] = value;
  to[3] = 255;
}

}  // namespace

Difference comparePixels(std::span<const uint8_t> before, std::span<const uint8_t> after) {
  Difference d;
  // Rounded down to whole pixels, so a trailing part of a pixel is never read.
  const std::size_t size = std::min(before.size(), after.size()) / kChannels * kChannels;
  d.pixels = size / kChannels;
  for (std::size_t i = 0; i < size; i += kChannels) {
    const uint8_t* a = before.data() + i;
    const uint8_t* b = after.data() + i;
    if (!pixelsDiffer(a, b)) continue;
    ++d.differing;
    if (a[3] != b[3]) ++d.alphaChanged;
    for (std::size_t c = 0; c < kChannels; ++c) {
      d.largest = std::max<uint32_t>(d.largest, a[c] > b[c] ? a[c] - b[c] : b[c] - a[c]);
    }
  }
  return d;
}

bool differencePicture(Sides image, std::span<const uint8_t> before, std::span<const uint8_t> after,
                       Sides to, std::vector<uint8_t>& out) {
  const std::size_t bytes = std::size_t{image.width} * image.height * kChannels;
  if (before.size() != bytes || after.size() != bytes) return false;
  try {
    std::vector<uint8_t> reduced;
    std::span<const uint8_t> shown = after;
    if (!(to == image)) {
      if (!reduce(image, after, to, reduced)) return false;
      shown = reduced;
    }
    out.resize(shown.size());
    for (std::size_t i = 0; i < shown.size(); i += kChannels) grey(&shown[i], &out[i]);
    std::vector<uint32_t> column(image.width);
    // Worked out once per column, since the same boxes serve each row.
    for (uint32_t x = 0; x < image.width; ++x) column[x] = boxOf(x, image.width, to.width);
    for (uint32_t y = 0; y < image.height; ++y) {
      const std::size_t row = std::size_t{y} * image.width;
      const std::size_t toRow = std::size_t{boxOf(y, image.height, to.height)} * to.width;
      for (uint32_t x = 0; x < image.width; ++x) {
        const std::size_t at = (row + x) * kChannels;
        // Compared at full size, as averaging could hide a single changed pixel. Several source
        // pixels may mark the same target pixel, which does no harm.
        if (pixelsDiffer(&before[at], &after[at])) {
          std::copy_n(kMarked, kChannels, &out[(toRow + column[x]) * kChannels]);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace webpage
