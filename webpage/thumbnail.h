// Thumbnails for the gallery: a texture whose longest side is over 160 pixels is reduced with a
// box filter to a longest side of 160; a smaller one is kept as it is (the page scales it up
// with crisp pixels).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace webpage {

inline constexpr uint32_t kThumbSide = 160;

struct Sides {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Sides&) const = default;
};

// The thumbnail's sides: the longest side `longest` (the gallery's 160 by default) and the other
// in proportion, rounded, at least 1; sides of at most `longest`, and empty images, unchanged.
Sides thumbnailSides(Sides image, uint32_t longest = kThumbSide);

// The thumbnail pixel (column or row) that a source pixel falls in: the one its centre lies in,
// so that a mirrored image gives the mirrored thumbnail.
inline uint32_t boxOf(uint64_t at, uint64_t side, uint64_t toSide) {
  return static_cast<uint32_t>((2 * at + 1) * toSide / (2 * side));
}

// Reduces pixels (4-byte colours, blue, green, red, alpha, bottom row first) of `image` to `to`,
// at least 1 and at most the image's on each side (false otherwise). Each output pixel is the mean
// of a box of whole source pixels (those whose centres lie in it), the boxes tiling the image;
// colours are weighted by alpha, so a transparent pixel's colour does not bleed into its opaque
// neighbours. False when memory runs out.
bool reduce(Sides image, std::span<const uint8_t> pixels, Sides to, std::vector<uint8_t>& out);

}  // namespace webpage
