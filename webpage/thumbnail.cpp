#include "webpage/thumbnail.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <type_traits>

#include "formats/image.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace webpage {
namespace {

constexpr int kChannels = formats::kBytesPerPixel;
constexpr std::size_t kAlpha = 3;

// The sums of one box, or of one row's part of it: colour x alpha (blue, green, red) and alpha,
// then the plain colours for a box with no alpha at all (and alpha again, unused).
constexpr std::size_t kSums = 8;
constexpr std::size_t kPlain = 4;

// A row's part of a box is summed in 32 bits, which hold this many pixels of 255 x 255.
constexpr uint32_t kMostInRow = UINT32_MAX / (255 * 255);
using RowSums = std::array<uint32_t, kSums>;

#ifdef __SSE2__
// Two pixels at a time: their colours and alpha widened to 16 bits, multiplied by their alpha
// (and alpha by 1), whose products of at most 255 x 255 fit 16 bits, then widened and added.
RowSums sumRow(const uint8_t* pixel, uint32_t count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colours = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
  const __m128i ones = _mm_set_epi16(1, 0, 0, 0, 1, 0, 0, 0);
  __m128i weighted = zero;
  __m128i plain = zero;
  const auto add = [&](__m128i bytes) {
    const __m128i wide = _mm_unpacklo_epi8(bytes, zero);
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, 0xff), 0xff);
    const __m128i product =
        _mm_mullo_epi16(wide, _mm_or_si128(_mm_and_si128(alpha, colours), ones));
    weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_unpacklo_epi16(product, zero),
                                                     _mm_unpackhi_epi16(product, zero)));
    plain = _mm_add_epi32(
        plain, _mm_add_epi32(_mm_unpacklo_epi16(wide, zero), _mm_unpackhi_epi16(wide, zero)));
  };
  const uint8_t* end = pixel + std::size_t{count} * kChannels;
  for (; end - pixel >= 2 * kChannels; pixel += 2 * kChannels) {
    add(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel)));
  }
  if (pixel != end) {
    int32_t last;
    std::memcpy(&last, pixel, sizeof last);
    add(_mm_cvtsi32_si128(last));
  }
  RowSums sums;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sums.data()), weighted);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(sums.data() + kPlain), plain);
  return sums;
}
#else
RowSums sumRow(const uint8_t* pixel, uint32_t count) {
  RowSums sums{};
  for (const uint8_t* end = pixel + std::size_t{count} * kChannels; pixel != end;
       pixel += kChannels) {
    const uint32_t alpha = pixel[kAlpha];
    for (std::size_t c = 0; c < 3; ++c) {
      sums[c] += pixel[c] * alpha;
      sums[kPlain + c] += pixel[c];
    }
    sums[kAlpha] += alpha;
  }
  return sums;
}
#endif

uint8_t rounded(uint64_t sum, uint64_t count) {
  return static_cast<uint8_t>((sum + count / 2) / count);
}

// The rounded mean (sum + count / 2) / count of 32-bit sums, found as (sum + count / 2 + 0.5)
// times the reciprocal of count in double, which the processor finds faster than an integer
// quotient and without a division for each channel. The product is exact to far better than
// 2^-40, while the true quotient lies at least 0.5 / count (over 2^-27 here) from a whole number.
uint8_t rounded(uint32_t sum, uint32_t count, double reciprocal) {
  return static_cast<uint8_t>((static_cast<double>(sum + count / 2) + 0.5) * reciprocal);
}

// Reduces with the boxes' sums in Sum, which must hold the largest box's sums plus half its
// alpha (the rounding). `starts` holds each output column's first source column, then the width.
template <typename Sum>
void reduceIn(Sides image, const uint8_t* pixels, Sides to, const std::vector<uint32_t>& starts,
              std::vector<Sum>& sums, uint8_t* out) {
  const std::size_t stride = std::size_t{image.width} * kChannels;
  uint32_t y = 0;
  for (uint32_t outY = 0; outY < to.height; ++outY) {
    const uint32_t firstY = y;
    for (; y < image.height && boxOf(y, image.height, to.height) == outY; ++y) {
      const uint8_t* row = pixels + y * stride;
      Sum* box = sums.data();
      for (uint32_t outX = 0; outX < to.width; ++outX, box += kSums) {
        const uint32_t x = starts[outX];
        const uint32_t width = starts[outX + 1] - x;
        if constexpr (std::is_same_v<Sum, uint32_t>) {
          // The box's first row sets its sums, so they need no clearing.
          const RowSums part = sumRow(row + std::size_t{x} * kChannels, width);
          if (y == firstY) {
            std::copy(part.begin(), part.end(), box);
          } else {
            for (std::size_t i = 0; i < kSums; ++i) box[i] += part[i];
          }
        } else {
          if (y == firstY) std::fill(box, box + kSums, 0);
          for (uint32_t done = 0; done < width; done += kMostInRow) {
            const RowSums part = sumRow(row + (std::size_t{x} + done) * kChannels,
                                        std::min(kMostInRow, width - done));
            for (std::size_t i = 0; i < kSums; ++i) box[i] += part[i];
          }
        }
      }
    }
    const Sum rows = y - firstY;
    const Sum* box = sums.data();
    for (uint32_t outX = 0; outX < to.width; ++outX, box += kSums) {
      const Sum count = rows * (starts[outX + 1] - starts[outX]);
      const Sum alpha = box[kAlpha];
      if constexpr (std::is_same_v<Sum, uint32_t>) {
        const double perCount = 1.0 / count;
        if (alpha != 0) {
          const double perAlpha = 1.0 / alpha;
          for (std::size_t c = 0; c < 3; ++c) out[c] = rounded(box[c], alpha, perAlpha);
        } else {
          for (std::size_t c = 0; c < 3; ++c) out[c] = rounded(box[kPlain + c], count, perCount);
        }
        out[kAlpha] = rounded(alpha, count, perCount);
      } else {
        for (std::size_t c = 0; c < 3; ++c) {
          out[c] = alpha != 0 ? rounded(box[c], alpha) : rounded(box[kPlain + c], count);
        }
        out[kAlpha] = rounded(alpha, count);
      }
      out += kChannels;
    }
  }
}

}  // namespace

Sides thumbnailSides(Sides image, uint32_t longest) {
  const uint64_t side = std::max(image.width, image.height);
  if (side <= longest || image.width == 0 || image.height == 0) return image;
  const auto scaled = [&](uint64_t length) {
    return static_cast<uint32_t>(std::max<uint64_t>(1, (length * longest + side / 2) / side));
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
    std::vector<uint32_t> starts(to.width + 1, image.width);
    for (uint32_t x = image.width; x-- > 0;) starts[boxOf(x, image.width, to.width)] = x;
    out.resize(std::size_t{to.width} * to.height * kChannels);
    // A box holds at most ceil(side / toSide) source pixels along each side: 32 bits hold the
    // sums of the thumbnails' boxes, and 64 those of any.
    const auto most = [](uint64_t side, uint64_t toSide) { return (side + toSide - 1) / toSide; };
    const uint64_t largest = most(image.width, to.width) * most(image.height, to.height);
    if (largest * (255 * 255 + 255) <= UINT32_MAX) {
      std::vector<uint32_t> sums(std::size_t{to.width} * kSums);
      reduceIn(image, pixels.data(), to, starts, sums, out.data());
    } else {
      std::vector<uint64_t> sums(std::size_t{to.width} * kSums);
      reduceIn(image, pixels.data(), to, starts, sums, out.data());
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace webpage
