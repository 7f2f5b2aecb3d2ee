#include <algorithm>

#include "quantize/internal.h"

namespace quantize::detail {
namespace {

// Error is kept in sixteenths of a level; the weights below are sixteenths too.
constexpr int32_t kScale = 16;
// Error carried into one pixel is capped, so that a run of far-off colours does not smear.
constexpr int32_t kLimit = 32 * kScale;

}  // namespace

void diffuse(Picture picture, std::span<const Cluster> clusters, std::span<const uint16_t> owner,
             std::span<uint8_t> out) {
  const uint32_t width = picture.width, height = picture.height;
  const NearestIndex index = buildIndex(clusters);
  // Two rows of carried error (sum of error x weight), a pixel of margin on either side.
  std::vector<std::array<int32_t, 4>> here(size_t{width} + 2), below(size_t{width} + 2);
  for (uint32_t y = 0; y < height; ++y) {
    const bool forward = y % 2 == 0;
    for (uint32_t step = 0; step < width; ++step) {
      const uint32_t x = forward ? step : width - 1 - step;
      const size_t i = size_t{y} * width + x;
      const size_t slot = size_t{x} + 1;
      const Color original = picture.colorAt(i);
      const AlphaClass alphaClass = classOf(original[kAlpha]);
      // The pixel's own nearest colour is where the search starts.
      uint16_t id = owner[entryNumber(out, i)];
      if (alphaClass != AlphaClass::transparent) {
        Color target{}, query{};
        for (std::size_t k = 0; k < 4; ++k) {
          const int32_t carried = std::clamp(here[slot][k] / kScale, -kLimit, kLimit);
          target[k] = std::clamp(original[k] * kScale + carried, 0, 255 * kScale);
        }
        if (alphaClass == AlphaClass::opaque) {
          target[kAlpha] = 255 * kScale;
        } else {
          target[kAlpha] = std::clamp(target[kAlpha], kScale, 254 * kScale);
        }
        for (std::size_t k = 0; k < 4; ++k) query[k] = (target[k] + kScale / 2) / kScale;
        id = nearest(index, query, id);
        std::array<int32_t, 4> error{};
        for (std::size_t k = 0; k < 4; ++k) error[k] = target[k] - clusters[id].color[k] * kScale;
        // Colour error counts as much as the pixel is seen.
        for (std::size_t k = 0; k < kAlpha; ++k) error[k] = error[k] * original[kAlpha] / 255;
        if (alphaClass == AlphaClass::opaque) error[kAlpha] = 0;
        const size_t ahead = forward ? slot + 1 : slot - 1;
        const size_t behind = forward ? slot - 1 : slot + 1;
        for (std::size_t k = 0; k < 4; ++k) {
          here[ahead][k] += error[k] * 7;
          below[behind][k] += error[k] * 3;
          below[slot][k] += error[k] * 5;
          below[ahead][k] += error[k] * 1;
        }
      }
      writeColor(picture, clusters[id].color, i, out);
    }
    here.swap(below);
    std::fill(below.begin(), below.end(), std::array<int32_t, 4>{});
  }
}

}  // namespace quantize::detail
