#include "quantize/quantize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "quantize/internal.h"

namespace quantize {
namespace {

using namespace detail;

// Lloyd passes after the split; most images settle well before this.
constexpr int kMaxPasses = 12;

// The sum of squared differences over all four channels; colour under pixels transparent in
// both counts only when hidden colour counts.
double squaredError(std::span<const uint8_t> a, std::span<const uint8_t> b, bool hiddenCounts) {
  const size_t size = std::min(a.size(), b.size()) / 4 * 4;
  uint64_t sum = 0;
  for (size_t i = 0; i < size; i += 4) {
    const bool unseen = !hiddenCounts && a[i + 3] == 0 && b[i + 3] == 0;
    for (size_t k = unseen ? 3 : 0; k < 4; ++k) {
      const int32_t d = int32_t{a[i + k]} - int32_t{b[i + k]};
      sum += uint64_t(d * d);
    }
  }
  return static_cast<double>(sum);
}

// A picture whose visible colours fit the palette once the hidden ones are one: those take
// their mean, the rest stays.
Reduction mergeTransparent(std::span<const uint8_t> pixels, uint64_t colorsAfter) {
  Reduction reduction;
  reduction.effect = Effect::transparentMerged;
  const Distinct distinct = countDistinct({pixels, 0, 0, false, Weights{}});
  reduction.colorsBefore = distinct.all;
  reduction.transparentColorsMerged = distinct.transparent;
  reduction.colorsAfter = colorsAfter;
  std::array<uint64_t, 4> sum{};
  for (size_t i = 0; i < pixels.size(); i += 4) {
    if (pixels[i + kAlpha] != 0) continue;
    for (size_t k = 0; k < 3; ++k) sum[k] += pixels[i + k];
    ++sum[kAlpha];
  }
  Straight hidden{};
  for (size_t k = 0; k < 3; ++k) {
    hidden[k] = static_cast<uint8_t>((sum[k] + sum[kAlpha] / 2) / sum[kAlpha]);
  }
  reduction.pixels.assign(pixels.begin(), pixels.end());
  for (size_t i = 0; i < pixels.size(); i += 4) {
    if (pixels[i + kAlpha] == 0) std::memcpy(reduction.pixels.data() + i, hidden.data(), 4);
  }
  return reduction;
}

// The reduction of a picture of more than 256 colours, as the alpha of each pixel shows it.
Reduction reduceShown(Source picture, const Options& options) {
  Reduction reduction;

  reduction.pixels.resize(picture.pixels.size());
  const Distinct distinct = countDistinct(picture);
  picture.weights = weightsFor(picture.pixels, distinct.all - distinct.transparent);
  const Histogram histogram = buildHistogram(picture, distinct, reduction.pixels);
  std::vector<uint16_t> owner;
  std::vector<Cluster> clusters = splitBoxes(histogram.entries, kMaxColors, picture.weights, owner);
  refine(histogram.entries, picture.weights, clusters, owner, kMaxPasses);
  for (Cluster& cluster : clusters) {
    if (cluster.alphaClass == AlphaClass::transparent)
      cluster.straight = histogram.transparentColor;
  }

  reduction.effect = Effect::reduced;
  reduction.colorsBefore = histogram.distinct;
  if (histogram.transparentDistinct > 1 && !picture.colourOnly) {
    reduction.transparentColorsMerged = histogram.transparentDistinct;
  }
  if (options.dither) {
    diffuse(picture, clusters, owner, reduction.pixels);
  } else {
    // On a coarse grid a cell's cluster is where the search for the pixel's own nearest starts.
    const NearestIndex index =
        buildIndex(histogram.step > 1 ? clusters : std::span<Cluster>{}, kNearForPixels);
    for (size_t i = 0; i < picture.pixels.size() / 4; ++i) {
      const uint32_t key = picture.keyAt(i);
      uint16_t id = owner[entryNumber(reduction.pixels, i)];
      if (histogram.step > 1 && key >> 24 != 0) id = nearest(index, picture.colorAt(i), id);
      writeColor(picture, clusters[id].straight, i, reduction.pixels);
    }
  }
  reduction.colorsAfter = countColorsUpTo(reduction.pixels, kMaxColors);
  const double size = static_cast<double>(std::max<size_t>(picture.pixels.size(), 1));
  reduction.rmse =
      std::sqrt(squaredError(picture.pixels, reduction.pixels, picture.colourOnly) / size);
  return reduction;
}

}  // namespace

Reduction reduceColors(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                       const Options& options) {
  Reduction reduction;
  const uint64_t count = uint64_t{width} * height;
  // Pixel numbers are 32-bit inside.
  if (count >= (uint64_t{1} << 32) || pixels.size() / 4 != count || pixels.size() % 4 != 0) {
    return reduction;
  }
  const uint64_t few = countColorsUpTo(pixels, kMaxColors);
  if (few <= kMaxColors) {
    reduction.effect = Effect::unchanged;
    reduction.pixels.assign(pixels.begin(), pixels.end());
    reduction.colorsBefore = reduction.colorsAfter = few;
    return reduction;
  }
  bool shows = false;
  for (size_t i = 3; i < pixels.size() && !shows; i += 4) shows = pixels[i] != 0;
  if (shows) {
    const uint64_t shown = countColorsUpTo(pixels, kMaxColors, Hidden::asOne);
    if (shown <= kMaxColors) return mergeTransparent(pixels, shown);
  }
  return reduceShown({pixels, width, height, !shows, Weights{}}, options);
}

uint64_t countColors(std::span<const uint8_t> pixels, uint32_t limit) {
  return detail::countColorsUpTo(pixels, limit);
}

double rootMeanSquareError(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t size = std::min(a.size(), b.size()) / 4 * 4;
  return size == 0 ? 0.0 : std::sqrt(squaredError(a, b, false) / static_cast<double>(size));
}

double alphaWeightedError(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t size = std::min(a.size(), b.size()) / 4 * 4;
  // A pixel's sum passes 32 bits, a picture's may pass 64: each pixel's exact sum adds in double.
  double sum = 0;
  for (size_t i = 0; i < size; i += 4) {
    const int64_t alphaA = a[i + 3], alphaB = b[i + 3];
    int64_t pixel = (alphaA - alphaB) * (alphaA - alphaB) * 255 * 255;
    for (size_t k = 0; k < 3; ++k) {
      const int64_t d = int64_t{a[i + k]} * alphaA - int64_t{b[i + k]} * alphaB;
      pixel += d * d;
    }
    sum += static_cast<double>(pixel);
  }
  return size == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(size)) / 255;
}

}  // namespace quantize
