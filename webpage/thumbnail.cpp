#include "webpage/thumbnail.h"

#include <algorithm>
#include <array>
#include <new>

#include "formats/image.h"

namespace webpage {
namespace {

constexpr int kChannels = formats::kBytesPerPixel;
constexpr int kAlpha = 3;

// One output pixel's sums over its box.
struct Box {
  std::array<uint64_t, 3> weighted{};  // colour x alpha
  std::array<uint64_t, 3> plain{};     // colour, for a box with no alpha at all
  uint64_t alpha = 0;
  uint64_t count = 0;
};

uint8_t rounded(uint64_t sum, uint64_t count) {
  return static_cast<uint8_t>((sum + count / 2) / count);
}

}  // namespace

Sides thumbnailSides(Sides image) {
  const uint64_t longest = std::max(image.width, image.height);
  if (longest <= kThumbSide || image.width == 0 || image.height == 0) return image;
  const auto scaled = [&](uint64_t side) {
    return static_cast<uint32_t>(
        std::max<uint64_t>(1, (side * kThumbSide + longest / 2) / longest));
  };
  return {scaled(image.width), scaled(image.height)};
}

bool reduce(Sides image, std::span<const uint8_t> pixels, Sides to, std::vector<uint8_t>& out) {
  // Every box must hold at least one source pixel.
  const bool fits = to.width >= 1 && to.height >= 1 && to.width <= image.width &&
                    to.height <= image.height &&
                    pixels.size() == std::size_t{image.width} * image.height * kChannels;
  if (!fits) return false;
  try {
    std::vector<uint32_t> column(image.width);
    for (uint32_t x = 0; x < image.width; ++x) column[x] = boxOf(x, image.width, to.width);
    out.resize(std::size_t{to.width} * to.height * kChannels);
    std::vector<Box> boxes(to.width);
    uint32_t y = 0;
    for (uint32_t outY = 0; outY < to.height; ++outY) {
      std::fill(boxes.begin(), boxes.end(), Box{});
      for (; y < image.height && boxOf(y, image.height, to.height) == outY; ++y) {
        const uint8_t* row = pixels.data() + std::size_t{y} * image.width * kChannels;
        for (uint32_t x = 0; x < image.width; ++x) {
          const uint8_t* pixel = row + std::size_t{x} * kChannels;
          Box& box = boxes[column[x]];
          for (std::size_t c = 0; c < 3; ++c) {
            box.weighted[c] += uint64_t{pixel[c]} * pixel[kAlpha];
            box.plain[c] += pixel[c];
          }
          box.alpha += pixel[kAlpha];
          ++box.count;
        }
      }
      uint8_t* target = out.data() + std::size_t{outY} * to.width * kChannels;
      for (const Box& box : boxes) {
        for (std::size_t c = 0; c < 3; ++c) {
          target[c] = box.alpha != 0 ? rounded(box.weighted[c], box.alpha)
                                     : rounded(box.plain[c], box.count);
        }
        target[kAlpha] = rounded(box.alpha, box.count);
        target += kChannels;
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace webpage
