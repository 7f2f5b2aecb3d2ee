/*
 * Measures how far two pictures differ and draws where. differenceSize gives one pixel's
 * difference, which comparePixels sums up into figures and differencePicture turns into marks over
 * a greyed copy of the newer picture. heatColor maps a size to its mark's colour. Pixels are four
 * bytes, blue first and alpha last.
 */
#include "webpage/difference.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace webpage {
namespace {

constexpr std::size_t kChannels = 4;

// A greyed pixel: its luminance over white by its alpha, into the light half of the scale so
// that the marks stand out.
void grey(const uint8_t* from, uint8_t* to) {
  // The weights add up to 10000, so the result stays within 0 to 255. Opaque black ends as 128,
  // while white or a fully transparent pixel ends as 255.
  const uint32_t luma = (722u * from[0] + 7152u * from[1] + 2126u * from[2]) / 10000u;
  const uint32_t alpha = from[3];
  const uint32_t over = (luma * alpha + 255u * (255u - alpha)) / 255u;
  const auto value = static_cast<uint8_t>(128u + over / 2u);
  to[0] = to[1] = to[2] = value;
  to[3] = 255;
}

}  // namespace

uint32_t differenceSize(const uint8_t* a, const uint8_t* b) {
  // What pixelsDiffer counts as equal has size 0 here, so the figures and the marks agree on which
  // pixels changed.
  if (!pixelsDiffer(a, b)) return 0;
  uint32_t largest = 0;
  for (std::size_t c = 0; c < kChannels; ++c) {
    largest = std::max<uint32_t>(largest, a[c] > b[c] ? a[c] - b[c] : b[c] - a[c]);
  }
  return largest;
}

void heatColor(uint32_t size, uint8_t* bgra) {
  size = std::clamp<uint32_t>(size, 1, 255);
  // Where size lies between two powers of two, in 256ths of the way.
  uint32_t octave = 0;
  while ((2u << octave) <= size) ++octave;
  // Size 12 lies in octave 3, halfway from 8 to 16: 3 * 256 + 128 = 896. That is stop 1 with 384
  // of 512 along, a quarter of the lower colour and three quarters of the higher.
  const uint32_t position = octave * 256 + ((size - (1u << octave)) << 8 >> octave);
  // Stops lie two octaves apart.
  const std::size_t stop = std::min<std::size_t>(position / 512, std::size(kHeatStops) - 2);
  const HeatStop& low = kHeatStops[stop];
  const HeatStop& high = kHeatStops[stop + 1];
  const uint32_t along = position - static_cast<uint32_t>(stop) * 512;
  const auto mix = [along](uint8_t from, uint8_t to) {
    return static_cast<uint8_t>((from * (512 - along) + to * along + 256) / 512);
  };
  bgra[0] = mix(low.blue, high.blue);
  bgra[1] = mix(low.green, high.green);
  bgra[2] = mix(low.red, high.red);
  bgra[3] = 255;
}

Difference comparePixels(std::span<const uint8_t> before, std::span<const uint8_t> after) {
  Difference d;
  // Pictures of unequal length are compared over their common whole pixels.
  const std::size_t size = std::min(before.size(), after.size()) / kChannels * kChannels;
  d.pixels = size / kChannels;
  for (std::size_t i = 0; i < size; i += kChannels) {
    const uint8_t* a = before.data() + i;
    const uint8_t* b = after.data() + i;
    const uint32_t by = differenceSize(a, b);
    if (by == 0) continue;
    ++d.differing;
    if (a[3] != b[3]) ++d.alphaChanged;
    d.largest = std::max(d.largest, by);
  }
  return d;
}

bool differencePicture(Sides image, std::span<const uint8_t> before, std::span<const uint8_t> after,
                       Sides to, std::vector<uint8_t>& out) {
  const std::size_t bytes = std::size_t{image.width} * image.height * kChannels;
  // Both pictures must fill `image` exactly, as the loops below index them without further checks.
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
    // The largest difference in each box first, then its colour.
    std::vector<uint8_t> largest(std::size_t{to.width} * to.height, 0);
    std::vector<uint32_t> column(image.width);
    for (uint32_t x = 0; x < image.width; ++x) column[x] = boxOf(x, image.width, to.width);
    for (uint32_t y = 0; y < image.height; ++y) {
      const std::size_t row = std::size_t{y} * image.width;
      const std::size_t toRow = std::size_t{boxOf(y, image.height, to.height)} * to.width;
      for (uint32_t x = 0; x < image.width; ++x) {
        const std::size_t at = (row + x) * kChannels;
        const uint32_t size = differenceSize(&before[at], &after[at]);
        // The largest difference is kept, not the mean, so a single changed pixel still marks its
        // box in a much reduced picture.
        uint8_t& box = largest[toRow + column[x]];
        if (size > box) box = static_cast<uint8_t>(size);
      }
    }
    for (std::size_t i = 0; i < largest.size(); ++i) {
      // The mark replaces the grey completely; boxes without a difference keep it.
      if (largest[i] != 0) heatColor(largest[i], &out[i * kChannels]);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace webpage
