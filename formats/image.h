// The image model both file formats share: 4-byte colours (blue, green, red, alpha), sides held
// as signed 16-bit numbers and byte counts as signed 32-bit numbers.
#pragma once

#include <cstdint>
#include <limits>

namespace formats {

inline constexpr int kBytesPerPixel = 4;
// Sides are signed 16-bit numbers in both headers and in the tools.
inline constexpr int32_t kMaxSide = std::numeric_limits<int16_t>::max();
// The image size (width x height x 4) is a signed 32-bit number.
inline constexpr int64_t kMaxImageBytes = std::numeric_limits<int32_t>::max();

// Width x height x 4 in a type wide enough for any pair of 16-bit sides.
inline int64_t imageBytes(int64_t width, int64_t height) {
  return width * height * kBytesPerPixel;
}

// Whether a pair of header sides lies inside the model: each side at most 32767 and the image
// size within a signed 32-bit number.
inline bool imageFits(uint32_t width, uint32_t height) {
  return width <= kMaxSide && height <= kMaxSide && imageBytes(width, height) <= kMaxImageBytes;
}

}  // namespace formats
