#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "quantize/internal.h"

namespace quantize::detail {
namespace {

// Dithering is selective, so as to add no more noise than it must, and where it works, it works
// in full, so that a smooth ramp keeps its tone. All is measured against the gap between the
// pixel's own nearest palette colour and the nearest other one of its class: the palette's step
// there.
//  - Where the picture is smooth (no neighbour differs by more than kSmooth on any channel) the
//    error moves in full. Where it is busy (a neighbour differs by kBusyGaps gaps, and kBusy at
//    least) texture hides banding and no error moves; between, less in proportion.
//  - Where the palette is dense (a gap of kDense or less), its steps are too fine to band and no
//    error moves either; from kSparse, it moves in full.
//  - The error carried into a pixel is at most kReachGaps gaps long (and kLimit on a channel):
//    what lies farther the palette cannot show near the colour but by far-off specks.
//  - A pixel whose own nearest colour lies within kClose on every channel takes it and no error
//    carried to it: flat areas the palette matches stay clean.
constexpr int32_t kSmooth = 1 * kUnit, kBusy = 8 * kUnit, kBusyGaps = 2;
constexpr int32_t kDense = 1 * kUnit, kSparse = 4 * kUnit;
constexpr int32_t kReachGaps = 2, kLimit = 32 * kUnit;
constexpr int32_t kClose = kUnit / 2;
// The gap of a colour alone in its class.
constexpr int32_t kNoGap = 2 * kFull;

// The largest r with r * r <= n: the double root is correctly rounded on every platform, the
// steps after make it exact.
int64_t rootOf(int64_t n) {
  auto root = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (root * root > n) --root;
  while ((root + 1) * (root + 1) <= n) ++root;
  return root;
}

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
  const NearestIndex index = buildIndex(clusters, kNearForPixels);
  // Each palette colour's gap (an equal entry of a given palette is no step), and the share of
  // the error it lets move, in sixteenths.
  std::vector<int32_t> gaps(clusters.size(), kNoGap), spacing(clusters.size(), 16);
  for (size_t c = 0; c < clusters.size(); ++c) {
    for (uint32_t n = index.first[c]; n < index.first[c + 1]; ++n) {
      const auto apart = static_cast<int64_t>(index.neighbours[n] >> 8);
      if (apart == 0) continue;
      gaps[c] = static_cast<int32_t>(rootOf(apart));
      break;
    }
    spacing[c] = std::clamp((gaps[c] - kDense) * 16 / (kSparse - kDense), 0, 16);
  }
  // Two rows of carried error (sum of error x weight in sixteenths), a pixel of margin on
  // either side.
  std::vector<std::array<int32_t, 4>> here(size_t{width} + 2), below(size_t{width} + 2);
  // The weighted colours of the rows above, here and below, each worked out once.
  std::vector<Color> above(width), row(width), next(width);
  const auto weighRow = [&](uint32_t y, std::vector<Color>& colors) {
    for (uint32_t x = 0; x < width; ++x) colors[x] = picture.colorAt(size_t{y} * width + x);
  };
  if (height > 0) weighRow(0, next);
  for (uint32_t y = 0; y < height; ++y) {
    above.swap(row);
    row.swap(next);
    if (y + 1 < height) weighRow(y + 1, next);
    const bool forward = y % 2 == 0;
    for (uint32_t step = 0; step < width; ++step) {
      const uint32_t x = forward ? step : width - 1 - step;
      const size_t i = size_t{y} * width + x;
      const size_t slot = size_t{x} + 1;
      const Color& original = row[x];
      const AlphaClass alphaClass = classOf(original[kAlpha]);
      // The pixel's own nearest colour is where the search starts.
      uint16_t id = owner[entryNumber(out, i)];
      if (alphaClass != AlphaClass::transparent) {
        // How busy the picture is here: the most any neighbour differs.
        int32_t busy = 0;
        if (x > 0) busy = std::max(busy, apartMost(original, row[x - 1]));
        if (x + 1 < width) busy = std::max(busy, apartMost(original, row[x + 1]));
        if (y > 0) busy = std::max(busy, apartMost(original, above[x]));
        if (y + 1 < height) busy = std::max(busy, apartMost(original, next[x]));
        const int32_t gap = gaps[id];
        const int32_t busyAt = std::max(kBusy, gap * kBusyGaps);
        const int32_t strength = busy <= kSmooth  ? 16
                                 : busy >= busyAt ? 0
                                                  : 16 * (busyAt - busy) / (busyAt - kSmooth);
        const bool matched = apartMost(original, clusters[id].color) <= kClose;
        std::array<int32_t, 4> carried{};
        int64_t length = 0;
        for (std::size_t k = 0; k < 4; ++k) {
          if (matched || (k == kAlpha && alphaClass == AlphaClass::opaque)) continue;
          carried[k] = std::clamp(here[slot][k] / 16, -kLimit, kLimit);
          length += int64_t{carried[k]} * carried[k];
        }
        const int64_t reach = int64_t{gap} * kReachGaps;
        if (length > reach * reach) {
          length = rootOf(length);
          for (int32_t& error : carried) error = static_cast<int32_t>(error * reach / length);
        }
        Color target{};
        for (std::size_t k = 0; k < 4; ++k) target[k] = original[k] + carried[k];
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
