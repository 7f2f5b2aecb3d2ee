// How two pictures of one size differ: the counts texbatch diff prints and the compare page's
// difference picture, a heat map of each pixel's difference over a greyed copy.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "webpage/thumbnail.h"

namespace webpage {

// Two pixels (4 bytes: blue, green, red, alpha) differ when any byte does, unless both are fully
// transparent: their colours cannot be seen, as quantize::rootMeanSquareError counts them.
inline bool pixelsDiffer(const uint8_t* a, const uint8_t* b) {
  if (a[3] == 0 && b[3] == 0) return false;
  return a[0] != b[0] || a[1] != b[1] || a[2] != b[2] || a[3] != b[3];
}

struct Difference {
  uint64_t pixels = 0;        // compared
  uint64_t differing = 0;     // pixels that differ
  uint64_t alphaChanged = 0;  // pixels whose alpha differs
  uint32_t largest = 0;       // the largest difference of one channel of a differing pixel
};

// Over the shorter of the two spans.
Difference comparePixels(std::span<const uint8_t> before, std::span<const uint8_t> after);

// How much two pixels differ: the largest difference of one channel, 0 when they do not differ
// (pixelsDiffer).
uint32_t differenceSize(const uint8_t* a, const uint8_t* b);

// The heat map's scale: a colour (red, green, blue) at each of these sizes, powers of four, and
// in between mixed along the powers of two, so that a dither's 1 and a flattened alpha's 255
// stand apart. Each colour is lighter than the one before.
struct HeatStop {
  uint32_t size;
  uint8_t red, green, blue;
};
inline constexpr HeatStop kHeatStops[] = {
    {1, 20, 0, 170}, {4, 120, 0, 200}, {16, 220, 0, 140}, {64, 255, 50, 0}, {256, 255, 190, 0}};

// The heat map's colour of a difference of `size` (1 to 255), blue first, opaque.
void heatColor(uint32_t size, uint8_t* bgra);

// The difference picture of two pictures with `image`'s sides, made at the sides `to` (the
// image's own, or its thumbnail's from thumbnailSides): the after picture greyed, opaque, and
// lighter where it is transparent; where pixels differ, the heat colour of the largest
// difference among the source pixels in the box of a pixel (the boxes of reduce), so that one
// changed pixel still shows in the thumbnail of a large texture. False when the spans do not
// fit the sides or memory runs out.
bool differencePicture(Sides image, std::span<const uint8_t> before, std::span<const uint8_t> after,
                       Sides to, std::vector<uint8_t>& out);

}  // namespace webpage
