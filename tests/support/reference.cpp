/*
 * Computes a canvas, tile positions and an origin flip by plain arithmetic, with no state kept
 * between calls. referenceCanvas fixes the block side, which referencePosition then divides by, so
 * the same canvas has to be passed on. referenceBottomLeft stands apart and handles pixels of four
 * bytes.
 */
#include "tests/support/reference.h"

#include <algorithm>

namespace testsupport {
namespace {

constexpr std::size_t kPixelBytes = 4;

}  // namespace

ReferenceCanvas referenceCanvas(uint64_t imageWidth, uint64_t imageHeight) {
  const auto round = [](uint64_t side) {
    if (side < 5 || side > 1024) return side;
    uint64_t rounded = 8;
    while (rounded < side) rounded *= 2;
    return rounded;
  };
  ReferenceCanvas canvas;
  canvas.width = round(imageWidth);
  canvas.height = round(imageHeight);
  canvas.side = std::min(canvas.width, canvas.height);
  const uint64_t longer = std::max(canvas.width, canvas.height);
  bool powerOfTwo = false;
  // The side must be a power of two up to 1024: 3 x 3 is not tileable, while 4 x 8 is two blocks
  // of side 4.
  for (uint64_t side = 1; side <= 1024; side *= 2) powerOfTwo |= canvas.side == side;
  canvas.tileable = canvas.side == 0 || (powerOfTwo && longer % canvas.side == 0);
  return canvas;
}

uint64_t referencePosition(const ReferenceCanvas& canvas, uint64_t column, uint64_t row) {
  const uint64_t side = canvas.side;
  // Needs a non-empty canvas, as side is a divisor. On a 16 x 8 canvas, column 9, row 2 lies in
  // block 1 at step 1 + 8, giving 64 + 9 = 73.
  const uint64_t block = canvas.width <= canvas.height ? row / side : column / side;
  uint64_t step = 0;
  for (uint64_t bit = 0; bit < 10; ++bit) {
    step |= ((column % side >> bit) & 1) << (2 * bit);
    step |= ((row % side >> bit) & 1) << (2 * bit + 1);
  }
  return block * side * side + step;
}

std::vector<uint8_t> referenceBottomLeft(std::size_t width, std::size_t height,
                                         uint8_t descriptor, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> flipped(pixels.size());
  const bool top = (descriptor & 0x20) != 0;
  const bool right = (descriptor & 0x10) != 0;
  for (std::size_t row = 0; row < height; ++row) {
    for (std::size_t column = 0; column < width; ++column) {
      const std::size_t from =
          (top ? height - 1 - row : row) * width + (right ? width - 1 - column : column);
      std::copy_n(
          pixels.begin() + static_cast<std::ptrdiff_t>(from * kPixelBytes), kPixelBytes,
          flipped.begin() + static_cast<std::ptrdiff_t>((row * width + column) * kPixelBytes));
    }
  }
  return flipped;
}

}  // namespace testsupport
