// The quantiser's pieces: the colour histogram, the variance split that seeds the palette, the
// nearest-colour index, the Lloyd refinement and the error diffusion. All arithmetic that
// decides a colour is integer, or double in one fixed order, so results match across compilers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quantize::detail {

// Channels in the pixels' own order: blue, green, red, alpha.
using Color = std::array<int32_t, 4>;
inline constexpr std::size_t kAlpha = 3;

// Pixels of alpha 0 and 255 keep that alpha: a colour never moves between these classes.
enum class AlphaClass : uint8_t { transparent, translucent, opaque };
inline constexpr int kClassCount = 3;

inline AlphaClass classOf(int32_t alpha) {
  if (alpha == 0) return AlphaClass::transparent;
  return alpha == 255 ? AlphaClass::opaque : AlphaClass::translucent;
}

inline int32_t distance(const Color& a, const Color& b) {
  int32_t sum = 0;
  for (std::size_t k = 0; k < 4; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return sum;
}

Color colorAt(std::span<const uint8_t> pixels, size_t i);

// One distinct colour and how many pixels hold it. Every fully transparent pixel shares one
// entry, entry 0, whose colour is their mean.
struct Entry {
  Color color{};
  uint32_t count = 0;
};

struct Histogram {
  std::vector<Entry> entries;        // by class: transparent, translucent, opaque
  std::vector<uint32_t> entryOf;     // per pixel
  uint64_t distinct = 0;             // distinct colours before transparent ones are merged
  uint64_t transparentDistinct = 0;  // of those, the colours of fully transparent pixels
};

// Counts distinct colours up to limit + 1: cheap, for the images that need no reduction.
uint64_t countColorsUpTo(std::span<const uint8_t> pixels, uint32_t limit);
Histogram buildHistogram(std::span<const uint8_t> pixels);

struct Cluster {
  Color color{};
  AlphaClass alphaClass = AlphaClass::opaque;
};

// Splits the histogram into at most count boxes, each time the box of largest squared error at
// the cut that lowers it most; returns each box's mean.
// boxOf receives each entry's box.
std::vector<Cluster> splitBoxes(std::span<const Entry> entries, uint32_t count,
                                std::vector<uint16_t>& boxOf);

// For every cluster, the nearest other clusters of its alpha class by distance from it. A search
// starts at a cluster near the query (its hint) and stops where the list passes twice the
// query's distance from the hint: by the triangle inequality nothing farther can be nearer. A
// query that runs off the end of a shortened list looks at every cluster.
struct NearestIndex {
  std::vector<Color> colors;
  std::vector<AlphaClass> classes;
  std::vector<uint32_t> first;       // per cluster, into neighbours; one more at the end
  std::vector<uint32_t> neighbours;  // squared distance << 8 | cluster, ascending
  std::vector<uint8_t> shortened;    // per cluster: its list leaves out farther clusters
};
NearestIndex buildIndex(std::span<const Cluster> clusters);
// The nearest cluster of the query's alpha class, equal distances to the lower number. hint is
// a cluster of that class, or any other value when there is none.
uint16_t nearest(const NearestIndex& index, const Color& query, uint16_t hint);

// Lloyd passes over the histogram: each entry to its nearest cluster, each cluster to the mean
// of its entries. owner holds each entry's cluster, first as the split left it, at the end for
// the final clusters.
void refine(std::span<const Entry> entries, std::vector<Cluster>& clusters,
            std::vector<uint16_t>& owner, int maxPasses);

// Floyd-Steinberg in serpentine order: the error of colour channels is weighed by alpha, alpha
// error moves only between partly transparent pixels, transparent pixels take and give none.
void diffuse(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
             std::span<const Cluster> clusters, std::span<const uint32_t> entryOf,
             std::span<const uint16_t> owner, std::span<uint8_t> out);

}  // namespace quantize::detail
