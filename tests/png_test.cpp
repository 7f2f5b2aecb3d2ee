// The PNG writer's count of a picture's colours, which the gallery's cards show: the same as the
// colour reducer's count, at and around the palette's 256 entries. The files themselves are
// checked by peer decoders (tests/peer_test.py png-writer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "formats/png.h"
#include "quantize/quantize.h"

namespace {

TEST(PngColors, CountedAsTheReducerCountsThemUpTo257) {
  for (const uint32_t distinct : {1u, 2u, 255u, 256u, 257u, 258u, 1000u}) {
    SCOPED_TRACE(distinct);
    constexpr uint32_t kWidth = 40, kHeight = 30;
    std::vector<uint8_t> pixels(std::size_t{kWidth} * kHeight * 4);
    for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
      // Runs of one colour, then colours that differ only in alpha or only in blue.
      const auto colour = static_cast<uint32_t>((i / 3) % distinct);
      pixels[i * 4] = static_cast<uint8_t>(colour);
      pixels[i * 4 + 1] = 9;
      pixels[i * 4 + 2] = 9;
      pixels[i * 4 + 3] = static_cast<uint8_t>(colour >> 8);
    }
    std::vector<uint8_t> png;
    uint32_t colors = 0;
    ASSERT_TRUE(formats::encodePng(kWidth, kHeight, pixels, png, &colors));
    EXPECT_EQ(colors, quantize::countColors(pixels, formats::kPngPaletteEntries));
    EXPECT_EQ(colors, std::min(distinct, 257u));
  }
}

}  // namespace
