// The quantiser's pieces: the colour histogram, the variance split that seeds the palette, the
// nearest-colour index, the Lloyd refinement and the error diffusion. All arithmetic that
// decides a colour is integer, or double in one fixed order, so results match across compilers.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace quantize::detail {

// Colours are chosen and compared weighted by what shows: each colour channel times alpha
// (premultiplied), alpha itself at full weight, all in sixteenths of a level, so that opaque
// colours are exact. Colour keeps a floor of weight, so that the faintest pixels keep some
// likeness of colour too (the plain error counts it in full). The floor is the picture's own:
// a share of its typical alpha, so that a faint haze is weighted as a bright sprite is, not
// flattened by a floor that outweighs all its colours; and the share grows with the colours to
// merge, so that where the palette holds nearly all of them the few merges fall where they
// show least. Channels in the pixels' own order: blue, green, red, alpha.
using Color = std::array<int32_t, 4>;
inline constexpr std::size_t kAlpha = 3;
inline constexpr int32_t kUnit = 16;  // one level
inline constexpr int32_t kFull = 255 * kUnit;
// A colour as written: blue, green, red, alpha, 0-255.
using Straight = std::array<uint8_t, 4>;

// A colour channel's weight at each alpha, in 255 x 256ths (255 x 256 at alpha 255): the root of
// alpha's square plus the floor's, so that the floor matters only where little shows.
struct Weights {
  std::array<uint32_t, 256> colour{};

  // meanSquare: the mean square alpha of the pixels that show (255 x 255 for an opaque picture);
  // colours: the distinct colours that show. Weights() serve a picture read as opaque, whose
  // colours weigh the same at alpha 255 whatever the floor.
  Weights(uint64_t meanSquare, uint64_t colours);
  Weights() : Weights(255 * 255, 0) {}

  Color weighted(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) const {
    const uint32_t weight = colour[alpha];
    const auto times = [weight](uint32_t v) {
      return static_cast<int32_t>((v * weight * kUnit + 255 * 128) / (255 * 256));
    };
    return {times(blue), times(green), times(red), static_cast<int32_t>(alpha) * kUnit};
  }
};

// Pixels of alpha 0 and 255 keep that alpha: a colour never moves between these classes.
enum class AlphaClass : uint8_t { transparent, translucent, opaque };
inline constexpr int kClassCount = 3;

// The class of a weighted alpha.
inline AlphaClass classOf(int32_t alpha) {
  if (alpha == 0) return AlphaClass::transparent;
  return alpha == kFull ? AlphaClass::opaque : AlphaClass::translucent;
}

inline int32_t distance(const Color& a, const Color& b) {
  int32_t sum = 0;
  for (std::size_t k = 0; k < 4; ++k) sum += (a[k] - b[k]) * (a[k] - b[k]);
  return sum;
}

// The weights for a picture of the given distinct colours that show: the floor follows the
// alpha of its pixels that show (as if opaque where none does).
Weights weightsFor(std::span<const uint8_t> pixels, uint64_t colours);

// The picture being reduced. Where no pixel shows, its colour is reduced alone: every alpha
// reads as 255 (and is written back as 0).
struct Source {
  std::span<const uint8_t> pixels;
  uint32_t width = 0, height = 0;
  bool colourOnly = false;
  Weights weights;

  uint32_t keyAt(size_t i) const;  // blue | green << 8 | red << 16 | alpha << 24
  Color colorAt(size_t i) const;   // weighted
};

// Pixel i of out takes the colour, and where only colour was reduced, the picture's alpha.
inline void writeColor(const Source& picture, const Straight& color, size_t i,
                       std::span<uint8_t> out) {
  std::memcpy(out.data() + i * 4, color.data(), 4);
  if (picture.colourOnly) out[i * 4 + kAlpha] = picture.pixels[i * 4 + kAlpha];
}

// The cell of a colour on a grid of some step: each channel / step, alpha's class kept (0 and
// 255 are cells of their own). Every transparent colour shares one cell, key 0.
struct Grid {
  std::array<uint8_t, 256> cell{}, alphaCell{};

  explicit Grid(uint32_t step = 1);
  uint32_t keyOf(uint32_t key) const {
    if (key >> 24 == 0) return 0;
    return uint32_t{cell[key & 0xFF]} | uint32_t{cell[key >> 8 & 0xFF]} << 8 |
           uint32_t{cell[key >> 16 & 0xFF]} << 16 | uint32_t{alphaCell[key >> 24]} << 24;
  }
};

// One distinct colour, weighted, and how many pixels hold it, or on a coarse grid the mean of a
// cell's colours. Every fully transparent pixel shares one entry, the first (weighted, all 0).
struct Entry {
  Color color{};
  uint32_t count = 0;
};

// The histogram holds no per-pixel array: each pixel's entry number waits in the output's own
// four bytes until its colour replaces it.
struct Histogram {
  std::vector<Entry> entries;        // in order of key: transparent, translucent, opaque
  uint32_t step = 1;                 // 1: every entry an exact colour
  uint64_t distinct = 0;             // distinct colours of the picture
  uint64_t transparentDistinct = 0;  // of those, the colours of transparent pixels
  Straight transparentColor{};       // the mean colour under the transparent pixels
};

// Counts distinct colours up to limit + 1: cheap, for the images that need no reduction. With
// hiddenAsOne every fully transparent pixel counts as one colour.
enum class Hidden : uint8_t { distinct, asOne };
uint64_t countColorsUpTo(std::span<const uint8_t> pixels, uint32_t limit,
                         Hidden hidden = Hidden::distinct);
// The distinct colours of the picture, and of them those of fully transparent pixels; exact
// whatever their number, in bounded memory.
struct Distinct {
  uint64_t all = 0, transparent = 0;
};
Distinct countDistinct(Source picture);
Histogram buildHistogram(Source picture, const Distinct& distinct, std::span<uint8_t> scratch);
inline uint32_t entryNumber(std::span<const uint8_t> scratch, size_t i) {
  uint32_t entry = 0;
  std::memcpy(&entry, scratch.data() + i * 4, 4);
  return entry;
}
inline void setEntryNumber(std::span<uint8_t> scratch, size_t i, uint32_t entry) {
  std::memcpy(scratch.data() + i * 4, &entry, 4);
}

// A palette colour: weighted as compared, and as written.
struct Cluster {
  Color color{};
  AlphaClass alphaClass = AlphaClass::opaque;
  Straight straight{};
};
// The palette colour nearest a weighted mean, within its class: alpha rounded, colour divided
// by it. A transparent one is black here; its caller gives it the hidden pixels' colour.
Cluster clusterAt(const Color& mean, AlphaClass alphaClass, const Weights& weights);

// Splits the histogram into at most count boxes, each time at the cut, of any box, that lowers
// the squared error most; returns each box's mean.
// boxOf receives each entry's box.
std::vector<Cluster> splitBoxes(std::span<const Entry> entries, uint32_t count,
                                const Weights& weights, std::vector<uint16_t>& boxOf);

// For every cluster, the nearest other clusters of its alpha class by distance from it. A search
// starts at a cluster near the query (its hint) and stops where the list passes twice the
// query's distance from the hint: by the triangle inequality nothing farther can be nearer. A
// query that runs off the end of a shortened list goes on from the nearest cluster it found
// there, and looks at every cluster only when that is where it started.
struct NearestIndex {
  std::vector<Color> colors;
  std::vector<AlphaClass> classes;
  std::vector<uint32_t> first;       // per cluster, into neighbours; one more at the end
  std::vector<uint64_t> neighbours;  // squared distance << 8 | cluster, ascending
  std::vector<uint8_t> shortened;    // per cluster: its list leaves out farther clusters
};
// rows, when not empty, says which clusters get a list; a search from any other looks at every
// cluster.
// kept: the most neighbours a list holds. Few serve the histogram's entries, each near its
// cluster; a pixel with error carried to it lands farther from any, and its search would run off
// a short list.
inline constexpr size_t kNearForEntries = 16, kNearForPixels = 64;
NearestIndex buildIndex(std::span<const Cluster> clusters, size_t kept,
                        std::span<const uint8_t> rows = {});
// The nearest cluster of the query's alpha class (or of the one given), equal distances to the
// lower number. hint is a cluster of that class, or any other value when there is none.
uint16_t nearest(const NearestIndex& index, const Color& query, AlphaClass alphaClass,
                 uint16_t hint);
inline uint16_t nearest(const NearestIndex& index, const Color& query, uint16_t hint) {
  return nearest(index, query, classOf(query[kAlpha]), hint);
}

// The class of palette colour a pixel of each class takes: its own in a reduction; a fixed
// palette may lack a class.
using ClassMap = std::array<AlphaClass, kClassCount>;
inline constexpr ClassMap kOwnClass = {AlphaClass::transparent, AlphaClass::translucent,
                                       AlphaClass::opaque};

// Lloyd passes over the histogram: each entry to its nearest cluster, each cluster to the mean
// of its entries; then, where the histogram is small enough for it to be cheap, moves that
// leave Lloyd's local best: the cluster that costs least to lose restarts at the worst served
// entry, kept if the error falls after a few passes more. owner holds each entry's cluster,
// first as the split left it, at the end for the final clusters.
void refine(std::span<const Entry> entries, const Weights& weights, std::vector<Cluster>& clusters,
            std::vector<uint16_t>& owner, int maxPasses);

// Floyd-Steinberg in serpentine order on weighted colours, selective (see dither.cpp): alpha
// error moves only between partly transparent pixels, transparent pixels take and give none.
// out holds each pixel's entry number, as the histogram left it.
void diffuse(Source picture, std::span<const Cluster> clusters, std::span<const uint16_t> owner,
             std::span<uint8_t> out, const ClassMap& classes = kOwnClass);

}  // namespace quantize::detail
