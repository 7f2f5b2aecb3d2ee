#include "quantize/quantize.h"

#include <algorithm>
#include <cmath>

#include "quantize/internal.h"

namespace quantize {
namespace {

using namespace detail;

// Lloyd passes after the split; most images settle well before this.
constexpr int kMaxPasses = 12;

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
    reduction.outcome = Outcome::unchanged;
    reduction.pixels.assign(pixels.begin(), pixels.end());
    reduction.colorsBefore = reduction.colorsAfter = few;
    return reduction;
  }

  const Histogram histogram = buildHistogram(pixels);
  std::vector<uint16_t> owner;
  std::vector<Cluster> clusters = splitBoxes(histogram.entries, kMaxColors, owner);
  refine(histogram.entries, clusters, owner, kMaxPasses);

  reduction.outcome = Outcome::reduced;
  reduction.colorsBefore = histogram.distinct;
  reduction.pixels.resize(pixels.size());
  if (options.dither) {
    diffuse(pixels, width, height, clusters, histogram.entryOf, owner, reduction.pixels);
  } else {
    for (size_t i = 0; i < count; ++i) {
      const Color& color = clusters[owner[histogram.entryOf[i]]].color;
      for (std::size_t k = 0; k < 4; ++k) reduction.pixels[i * 4 + k] = static_cast<uint8_t>(color[k]);
    }
  }
  reduction.colorsAfter = countColorsUpTo(reduction.pixels, kMaxColors);
  reduction.rmse = rootMeanSquareError(pixels, reduction.pixels);
  return reduction;
}

uint64_t countColors(std::span<const uint8_t> pixels, uint32_t limit) {
  return detail::countColorsUpTo(pixels, limit);
}

double rootMeanSquareError(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  const size_t size = std::min(a.size(), b.size()) / 4 * 4;
  uint64_t sum = 0;
  for (size_t i = 0; i < size; i += 4) {
    const bool unseen = a[i + 3] == 0 && b[i + 3] == 0;
    for (size_t k = unseen ? 3 : 0; k < 4; ++k) {
      const int32_t d = int32_t{a[i + k]} - int32_t{b[i + k]};
      sum += uint64_t(d * d);
    }
  }
  return size == 0 ? 0.0 : std::sqrt(static_cast<double>(sum) / static_cast<double>(size));
}

}  // namespace quantize
