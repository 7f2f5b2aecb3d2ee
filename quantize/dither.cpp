#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "quantize/internal.h"

namespace quantize::detail {
namespace {

// Error carried into one pixel is capped, so that a run of far-off colours does not smear.
constexpr int32_t kLimit = 32 * kUnit;
// Dithering is selective, so as to add no more noise than it must. Where the picture is busy
// (a neighbour differs by kBusy or more on some channel) texture hides banding and no error
// moves; where it is smooth (kSmooth or less) the error moves at kDamping / 16 of full strength;
// between, less in proportion. Where the palette is dense (the colour taken lies within kDense
// of another), its steps are too fine to band and no error moves either; from kSparse apart, it
// moves in full. A pixel whose own nearest colour lies within kClose on every channel takes it
// and no error carried to it: flat areas the palette matches stay clean.
constexpr int32_t kSmooth = 1 * kUnit, kBusy = 8 * kUnit;
constexpr int32_t kDense = 1 * kUnit, kSparse = 4 * kUnit;
constexpr int32_t kDamping = 12;
constexpr int32_t kClose = kUnit / 2;

// The most two colours differ on one channel.
int32_t apartMost(const Color& a, const Color& b) {
  int32_t most = 0;
  for (std::size_t k = 0; k < 4; ++k) most = std::max(most, std::abs(a[k] - b[k]));
  return most;
}

}  // namespace

void diffuse(Source picture, std::span<const Cluster> clusters, std::span<const uint16_t> owner,
             std::span<uint8_t> out, const ClassMap& classes) {
  const uint32_t width = picture.width, height = picture.height;
  const NearestIndex index = buildIndex(clusters);
  // Each palette colour's distance to its nearest other one of its class, as the share of the
  // error it lets move, in sixteenths.
  std::vector<int32_t> spacing(clusters.size(), 16);
  for (size_t c = 0; c < clusters.size(); ++c) {
    if (index.first[c] == index.first[c + 1]) continue;
    const auto gap =
        static_cast<int32_t>(std::sqrt(static_cast<double>(index.neighbours[index.first[c]] >> 8)));
    spacing[c] = std::clamp((gap - kDense) * 16 / (kSparse - kDense), 0, 16);
  }
  // Two rows of carried error (sum of error x weight in sixteenths), a pixel of margin on
  // either side.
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
        // How busy the picture is here: the most any neighbour differs.
        int32_t busy = 0;
        if (x > 0) busy = std::max(busy, apartMost(original, picture.colorAt(i - 1)));
        if (x + 1 < width) busy = std::max(busy, apartMost(original, picture.colorAt(i + 1)));
        if (y > 0) busy = std::max(busy, apartMost(original, picture.colorAt(i - width)));
        if (y + 1 < height) busy = std::max(busy, apartMost(original, picture.colorAt(i + width)));
        const int32_t strength = busy <= kSmooth ? kDamping
                                 : busy >= kBusy ? 0
                                                 : kDamping * (kBusy - busy) / (kBusy - kSmooth);
        const bool matched = apartMost(original, clusters[id].color) <= kClose;
        Color target{};
        for (std::size_t k = 0; k < 4; ++k) {
          const int32_t carried = matched ? 0 : std::clamp(here[slot][k] / 16, -kLimit, kLimit);
          target[k] = original[k] + carried;
        }
        if (alphaClass == AlphaClass::opaque) {
          target[kAlpha] = kFull;
        } else {
          target[kAlpha] = std::clamp(target[kAlpha], kUnit, 254 * kUnit);
        }
        // A colour channel's most at this alpha.
        const int32_t most = picture.weights.weighted(
            255, 255, 255, static_cast<uint32_t>((target[kAlpha] + kUnit / 2) / kUnit))[0];
        for (std::size_t k = 0; k < kAlpha; ++k) target[k] = std::clamp(target[k], 0, most);
        id = nearest(index, target, classes[static_cast<size_t>(alphaClass)], id);
        const int32_t share = strength * spacing[id];
        std::array<int32_t, 4> error{};
        for (std::size_t k = 0; k < 4; ++k) {
          error[k] = (target[k] - clusters[id].color[k]) * share / 256;
        }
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
      writeColor(picture, clusters[id].straight, i, out);
    }
    here.swap(below);
    std::fill(below.begin(), below.end(), std::array<int32_t, 4>{});
  }
}

}  // namespace quantize::detail
