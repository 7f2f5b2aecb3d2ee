// How two pictures of one size differ: the counts texbatch diff prints and the compare page's
// difference picture, the pixels that differ marked over a greyed copy.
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

// The mark: opaque red, blue first as the pixels.
inline constexpr uint8_t kMarked[4] = {0, 0, 255, 255};

// The difference picture of two pictures with `image`'s sides, made at the sides `to` (the
// image's own, or its thumbnail's from thumbnailSides): the after picture greyed, opaque, and
// lighter where it is transparent; red where any source pixel in the box of a pixel differs
// (the boxes of reduce), so that one changed pixel still shows in the thumbnail of a large
// texture. False when the spans do not fit the sides or memory runs out.
bool differencePicture(Sides image, std::span<const uint8_t> before, std::span<const uint8_t> after,
                       Sides to, std::vector<uint8_t>& out);

}  // namespace webpage
