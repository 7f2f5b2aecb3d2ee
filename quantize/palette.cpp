/*
 * Maps a picture onto a palette the caller supplies, with no histogram, split or refinement. The
 * picture's own alpha and colour count set the weights, which must be known before the palette is
 * weighted, since pixels and palette are compared on the same scale. Each pixel then takes its
 * nearest colour in the class that classesOf allows, written at once or passed to diffuse through
 * owner.
 */
#include <algorithm>
#include <cstring>

#include "quantize/internal.h"
#include "quantize/quantize.h"

namespace quantize {
namespace {

using namespace detail;

// For each class, the class of palette colour its pixels take: their own if the palette has
// it, else translucent, else whichever it has.
ClassMap classesOf(std::span<const Cluster> clusters) {
  std::array<bool, kClassCount> has{};
  for (const Cluster& cluster : clusters) has[static_cast<size_t>(cluster.alphaClass)] = true;
  ClassMap classes = kOwnClass;
  // The list copies taken before it is overwritten. Where a palette has transparent and opaque
  // colours only, translucent pixels go to opaque, which is tried before transparent.
  for (AlphaClass& taken : classes) {
    for (const AlphaClass next :
         {taken, AlphaClass::translucent, AlphaClass::opaque, AlphaClass::transparent}) {
      if (has[static_cast<size_t>(next)]) {
        taken = next;
        break;
      }
    }
  }
  return classes;
}

}  // namespace

Reduction mapToPalette(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                       std::span<const uint8_t> palette, const Options& options) {
  Reduction reduction;
  const uint64_t count = uint64_t{width} * height;
  // Dividing the sizes avoids a product that could overflow, and the limit on count lets a pixel's
  // number serve as its 32-bit entry number. Input that fails returns the reduction as
  // constructed.
  if (count >= (uint64_t{1} << 32) || pixels.size() / 4 != count || pixels.size() % 4 != 0 ||
      palette.empty() || palette.size() % 4 != 0 || palette.size() / 4 > kMaxColors) {
    return reduction;
  }
  Source picture{pixels, width, height, false, Weights{}};
  const Distinct distinct = countDistinct(picture);
  picture.weights = weightsFor(pixels, distinct.all - distinct.transparent);
  std::vector<Cluster> clusters;
  for (size_t e = 0; e < palette.size(); e += 4) {
    Cluster cluster;
    std::memcpy(cluster.straight.data(), palette.data() + e, 4);
    const Straight& s = cluster.straight;
    cluster.color = picture.weights.weighted(s[0], s[1], s[2], s[3]);
    cluster.alphaClass = classOf(cluster.color[kAlpha]);
    clusters.push_back(cluster);
  }
  const ClassMap classes = classesOf(clusters);
  const NearestIndex index = buildIndex(clusters, kNearForPixels);
  reduction.pixels.resize(pixels.size());
  std::vector<uint16_t> owner(count);
  // Neighbours are mostly alike: each search starts at the colour the last pixel took.
  uint16_t hint = 0;
  for (size_t i = 0; i < count; ++i) {
    const Color color = picture.colorAt(i);
    // When the class changes from one pixel to the next, the hint no longer fits and nearest scans
    // the whole palette.
    hint = owner[i] =
        nearest(index, color, classes[static_cast<size_t>(classOf(color[kAlpha]))], hint);
    if (options.dither) {
      // Each pixel is its own entry here, so owner, indexed by entry number, gives the cluster
      // just found for it.
      setEntryNumber(reduction.pixels, i, static_cast<uint32_t>(i));
    } else {
      writeColor(picture, clusters[hint].straight, i, reduction.pixels);
    }
  }
  if (options.dither) diffuse(picture, clusters, owner, reduction.pixels, classes);
  reduction.effect = Effect::reduced;
  reduction.colorsBefore = distinct.all;
  // Counts the colours the output really holds, which may be fewer than the palette offers.
  reduction.colorsAfter = countColorsUpTo(reduction.pixels, kMaxColors);
  reduction.rmse = rootMeanSquareError(pixels, reduction.pixels);
  return reduction;
}

}  // namespace quantize
