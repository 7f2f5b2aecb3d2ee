// The gallery's thumbnails: their sides, and the box filter against a plain reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "webpage/thumbnail.h"

namespace {

using webpage::Sides;
using Bytes = std::vector<uint8_t>;

TEST(Thumbnail, SidesKeepTheLongestAt160AndTheShapeRounded) {
  const struct {
    Sides image, want;
  } cases[] = {
      {{64, 48}, {64, 48}},      // small ones are left as they are
      {{160, 160}, {160, 160}},  // exactly the limit
      {{1, 1}, {1, 1}},         {{161, 1}, {160, 1}},
      {{256, 256}, {160, 160}}, {{320, 160}, {160, 80}},
      {{333, 200}, {160, 96}},                             // 96.1 rounds down
      {{200, 333}, {96, 160}},  {{300, 203}, {160, 108}},  // 108.27
      {{300, 205}, {160, 109}},                            // 109.33
      {{1000, 3}, {160, 1}},                               // a side never rounds to 0
      {{1, 32767}, {1, 160}},   {{32767, 32767}, {160, 160}},
      {{0, 500}, {0, 500}},  // no pixels, nothing to reduce
  };
  for (const auto& c : cases) {
    EXPECT_EQ(webpage::thumbnailSides(c.image), c.want) << c.image.width << " x " << c.image.height;
  }
}

// Pixels are blue, green, red, alpha.
TEST(Thumbnail, BoxesAverageWithColoursWeightedByAlpha) {
  // 4 x 2 into 2 x 1: the left box mixes an opaque red with three transparent greens, so stays
  // red with a quarter of the alpha; the right box is all transparent, so keeps the plain mean.
  const Bytes pixels = {
      0, 0,   255, 255, 0, 255, 0, 0, /**/ 10, 20, 30, 0, 20, 40, 60,  0,  // bottom row
      0, 255, 0,   0,   0, 255, 0, 0, /**/ 30, 60, 90, 0, 40, 80, 122, 0,  // top row
  };
  Bytes out;
  ASSERT_TRUE(webpage::reduce({4, 2}, pixels, {2, 1}, out));
  EXPECT_EQ(out, (Bytes{0, 0, 255, 64, 25, 50, 76, 0}));

  // Opaque pixels give their rounded mean: (1 + 2 + 2 + 2) / 4 = 1.75.
  const Bytes grey = {1, 1, 1, 255, 2, 2, 2, 255, 2, 2, 2, 255, 2, 2, 2, 255};
  ASSERT_TRUE(webpage::reduce({2, 2}, grey, {1, 1}, out));
  EXPECT_EQ(out, (Bytes{2, 2, 2, 255}));
}

// Output pixel (i, j) is the mean of the source pixels whose centres lie inside it, found by
// testing every source column and row against every output one.
std::vector<std::vector<uint32_t>> boxesAlong(uint32_t side, uint32_t toSide) {
  std::vector<std::vector<uint32_t>> boxes(toSide);
  for (uint32_t k = 0; k < toSide; ++k) {
    for (uint32_t x = 0; x < side; ++x) {
      const double centre = (x + 0.5) * toSide / side;
      if (centre >= k && centre < k + 1) boxes[k].push_back(x);
    }
  }
  return boxes;
}

Bytes referenceReduce(Sides image, const Bytes& pixels, Sides to) {
  const auto columns = boxesAlong(image.width, to.width);
  const auto rows = boxesAlong(image.height, to.height);
  Bytes out;
  for (const auto& boxRows : rows) {
    for (const auto& boxColumns : columns) {
      uint64_t weighted[3] = {}, plain[3] = {}, alpha = 0, count = 0;
      for (const uint32_t y : boxRows) {
        for (const uint32_t x : boxColumns) {
          const uint8_t* p = &pixels[(std::size_t{y} * image.width + x) * 4];
          for (int c = 0; c < 3; ++c) weighted[c] += p[c] * p[3], plain[c] += p[c];
          alpha += p[3];
          ++count;
        }
      }
      for (int c = 0; c < 3; ++c) {
        out.push_back(static_cast<uint8_t>(alpha ? (weighted[c] + alpha / 2) / alpha
                                                 : (plain[c] + count / 2) / count));
      }
      out.push_back(static_cast<uint8_t>((alpha + count / 2) / count));
    }
  }
  return out;
}

TEST(Thumbnail, UnevenBoxesMatchTheReference) {
  std::mt19937 random(18);
  for (const Sides image : {Sides{333, 171}, Sides{7, 500}, Sides{161, 161}, Sides{1000, 3}}) {
    Bytes pixels(std::size_t{image.width} * image.height * 4);
    // Runs of alpha 0 and 255 among the random ones, so both branches of each box are taken.
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = static_cast<uint8_t>(random());
      if (i % 4 == 3 && i / 4 % 97 < 40) pixels[i] = i / 4 % 97 < 20 ? 0 : 255;
    }
    const Sides to = webpage::thumbnailSides(image);
    Bytes out;
    ASSERT_TRUE(webpage::reduce(image, pixels, to, out));
    EXPECT_EQ(out, referenceReduce(image, pixels, to)) << image.width << " x " << image.height;
  }
}

// Boxes whose sums reach 2^32: 257 x 256 pixels of 255 x 255 are the most that 32 bits hold with
// the rounding, one more row or column needs more, and a row of over 66051 pixels more even
// within one row. Both all-white and random pictures must give the reference's bytes.
TEST(Thumbnail, BoxesAtAndPastTheLimitOf32BitSumsMatchTheReference) {
  const struct {
    Sides image, to;
  } cases[] = {
      {{257, 256}, {1, 1}}, {{256, 257}, {1, 1}}, {{514, 256}, {2, 1}},
      {{257, 257}, {1, 1}}, {{32767, 3}, {1, 1}}, {{70000, 1}, {1, 1}},
  };
  std::mt19937 random(28);
  for (const auto& c : cases) {
    for (const bool white : {true, false}) {
      Bytes pixels(std::size_t{c.image.width} * c.image.height * 4, 255);
      if (!white) {
        for (uint8_t& byte : pixels) byte = static_cast<uint8_t>(random());
      }
      Bytes out;
      ASSERT_TRUE(webpage::reduce(c.image, pixels, c.to, out));
      EXPECT_EQ(out, referenceReduce(c.image, pixels, c.to))
          << c.image.width << " x " << c.image.height << (white ? " white" : " random");
    }
  }
}

TEST(Thumbnail, RefusesSidesItCannotFill) {
  const Bytes pixels(4 * 4 * 4);
  Bytes out;
  EXPECT_FALSE(webpage::reduce({4, 4}, pixels, {5, 4}, out));  // larger than the image
  EXPECT_FALSE(webpage::reduce({4, 4}, pixels, {0, 2}, out));
  EXPECT_FALSE(webpage::reduce({4, 5}, pixels, {2, 2}, out));  // pixels of another size
}

}  // namespace
