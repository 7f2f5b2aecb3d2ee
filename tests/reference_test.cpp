// The tests' own reference helpers (tests/support/canvas.h): the whole-canvas fill, crop and
// first-match palette that the product's tests build their expectations with, checked on cases
// made by hand, so that a fault in a reference cannot hide one in the product.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/canvas.h"
#include "tileorder/tileorder.h"

namespace {

using Color = std::array<uint8_t, 4>;
using tileorder::Canvas;

// Flattens the colours into the form the helpers take: four bytes per pixel in list order, so
// pixel p occupies bytes 4p to 4p + 3.
std::vector<uint8_t> pixelsOf(const std::vector<Color>& colors) {
  std::vector<uint8_t> pixels;
  for (const Color& color : colors) pixels.insert(pixels.end(), color.begin(), color.end());
  return pixels;
}

// count distinct colours, varying in every byte so that all four take part.
std::vector<Color> distinctColors(int count) {
  std::vector<Color> colors;
  for (int i = 0; i < count; ++i) {
    // The first two bytes hold the low 16 bits of i, and they alone keep the colours distinct; the
    // other two repeat every 256 steps. Colour 0 is {0, 0, 0, 255} and colour 256 is {0, 1, 0,
    // 255}, so the 257th colour differs from the first in its second byte only.
    colors.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8),
                      static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i)});
  }
  return colors;
}

TEST(ReferencePalette, SingleColour) {
  const std::vector<uint8_t> pixels = pixelsOf(std::vector<Color>(64, Color{9, 8, 7, 6}));
  std::vector<uint8_t> palette = {1, 2, 3, 4, 5, 6, 7, 8};  // replaced, not appended to
  // Filled with a value other than the expected 0, so an index that the call fails to write shows
  // up.
  std::vector<uint8_t> rowIndices(64, 0xEE);
  ASSERT_TRUE(testsupport::buildPalette(pixels, palette, rowIndices));
  EXPECT_EQ(palette, (std::vector<uint8_t>{9, 8, 7, 6}));
  EXPECT_EQ(rowIndices, std::vector<uint8_t>(64, 0));
}

TEST(ReferencePalette, EmptyCanvas) {
  std::vector<uint8_t> palette = {1, 2, 3, 4};
  // No pixels counts as success, and the four bytes already in the palette must still be cleared.
  ASSERT_TRUE(testsupport::buildPalette({}, palette, {}));
  EXPECT_TRUE(palette.empty());
}

TEST(ReferencePalette, ExactlyTwoHundredFiftySixColours) {
  // Each colour first alone, then again in reverse order.
  std::vector<Color> colors = distinctColors(256);
  colors.insert(colors.end(), colors.rbegin(), colors.rend());
  const std::vector<uint8_t> pixels = pixelsOf(colors);
  std::vector<uint8_t> palette;
  std::vector<uint8_t> rowIndices(512);
  ASSERT_TRUE(testsupport::buildPalette(pixels, palette, rowIndices));
  // The first 256 pixels are all different, so the palette must equal their 1024 bytes unchanged;
  // the mirrored half adds no entry.
  EXPECT_EQ(palette, std::vector<uint8_t>(pixels.begin(), pixels.begin() + 1024));
  // The second half runs backwards: pixel 256 repeats colour 255 (511 - 256) and pixel 511 repeats
  // colour 0. Index 255 is also the largest that fits in a byte.
  for (size_t p = 0; p < 512; ++p) EXPECT_EQ(rowIndices[p], p < 256 ? p : 511 - p) << p;
}

TEST(ReferencePalette, TwoHundredFiftySeventhColourIsRefused) {
  const struct {
    size_t pixelCount, firstSeen;  // where the 257th colour first appears
  } cases[] = {{257, 256}, {1024, 1023}, {1024, 600}, {1024, 257}};
  const std::vector<Color> colors = distinctColors(257);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "257th colour at " << c.firstSeen << " of " << c.pixelCount);
    std::vector<Color> canvas(c.pixelCount);
    for (size_t p = 0; p < c.pixelCount; ++p) {
      // The first 256 pixels use up every index, known colours then repeat up to firstSeen, and
      // the extra colour fills the rest. With firstSeen 600, pixel 599 takes colour 87 (599 % 256)
      // and pixels 600 to 1023 take colour 256.
      canvas[p] = p < 256 ? colors[p] : p < c.firstSeen ? colors[p % 256] : colors[256];
    }
    const std::vector<uint8_t> pixels = pixelsOf(canvas);
    std::vector<uint8_t> palette;
    std::vector<uint8_t> rowIndices(c.pixelCount);
    EXPECT_FALSE(testsupport::buildPalette(pixels, palette, rowIndices));
    // A refusal must not leave the 256 colours gathered so far in the palette.
    EXPECT_TRUE(palette.empty());

    // One pixel fewer and the 257th colour is gone (unless it is seen before the end).
    if (c.firstSeen == c.pixelCount - 1) {
      // Four bytes are one pixel. rowIndices keeps its old length, so this call also expects an
      // index span one longer than needed to be accepted.
      const std::vector<uint8_t> shorter(pixels.begin(), pixels.end() - 4);
      EXPECT_TRUE(testsupport::buildPalette(shorter, palette, rowIndices));
      EXPECT_EQ(palette.size(), 256u * 4);
    }
  }
}

TEST(ReferencePalette, EveryByteTellsColoursApart) {
  // Pixels 1, 3, 4 and 5 each differ from pixel 0 in a single byte: the fourth, first, second and
  // third in turn. Pixels 2 and 6 are repeats and must get the earlier indices 0 and 1.
  const std::vector<uint8_t> pixels = pixelsOf({{10, 20, 30, 255},
                                                {10, 20, 30, 0},
                                                {10, 20, 30, 255},
                                                {11, 20, 30, 255},
                                                {10, 21, 30, 255},
                                                {10, 20, 31, 255},
                                                {10, 20, 30, 0}});
  std::vector<uint8_t> palette;
  std::vector<uint8_t> rowIndices(7);
  ASSERT_TRUE(testsupport::buildPalette(pixels, palette, rowIndices));
  EXPECT_EQ(palette.size(), 5u * 4);
  EXPECT_EQ(rowIndices, (std::vector<uint8_t>{0, 1, 0, 2, 3, 4, 1}));
}

TEST(ReferencePalette, OrderOfFirstAppearanceOnTheCanvas) {
  const Color blue = {255, 0, 0, 255};  // B, G, R, A
  const Color green = {0, 255, 0, 255};
  const Color red = {0, 0, 255, 255};
  const Color white = {255, 255, 255, 255};
  std::vector<Color> image = {blue, blue, green, green, red};
  // The five colours above make up the image's top row; the other 20 pixels, rows 1 to 4, are
  // white.
  image.resize(25, white);
  tileorder::Canvas canvas;
  ASSERT_TRUE(tileorder::planCanvas(5, 5, canvas));
  std::vector<uint8_t> pixels(static_cast<size_t>(canvas.pixelCount) * 4);
  testsupport::fillAndPlace(canvas, blue, pixelsOf(image), pixels);

  std::vector<uint8_t> palette;
  std::vector<uint8_t> rowIndices(64);
  ASSERT_TRUE(testsupport::buildPalette(pixels, palette, rowIndices));
  // The padding rows above the image come first and are blue, so blue takes index 0 and the
  // image's own blue pixels share it. White comes last because it starts only in the image's
  // second row.
  EXPECT_EQ(palette, pixelsOf({blue, green, red, white}));
  // Canvas row 3 is the image's first row, its padding columns blue again.
  EXPECT_EQ(std::vector<uint8_t>(rowIndices.begin() + 24, rowIndices.begin() + 32),
            (std::vector<uint8_t>{0, 0, 1, 1, 2, 0, 0, 0}));
}

TEST(ReferencePalette, RefusesSpansThatDoNotFit) {
  const std::vector<uint8_t> pixels = pixelsOf(distinctColors(16));
  std::vector<uint8_t> palette;
  std::vector<uint8_t> rowIndices(15, 0xEE);
  // 16 pixels need 16 indices. With 15 the call must refuse before writing any, which the 0xEE
  // fill reveals.
  EXPECT_FALSE(testsupport::buildPalette(pixels, palette, rowIndices));
  EXPECT_EQ(rowIndices, std::vector<uint8_t>(15, 0xEE));
  rowIndices.resize(16, 0xEE);
  // Now the index span fits, but 63 bytes do not make a whole number of pixels.
  EXPECT_FALSE(testsupport::buildPalette(std::span(pixels).first(63), palette, rowIndices));
  EXPECT_EQ(rowIndices, std::vector<uint8_t>(16, 0xEE));
  EXPECT_TRUE(palette.empty());
}

TEST(ReferenceCrop, MatchesTheByteOrderCopy) {
  const int32_t sizes[][2] = {{5, 5}, {12, 5}, {20, 100}, {100, 60}, {1, 3}, {600, 600}, {0, 5}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    Canvas canvas;
    ASSERT_TRUE(tileorder::planCanvas(size[0], size[1], canvas));
    std::vector<uint8_t> pixels =
        testsupport::seededBytes(static_cast<size_t>(canvas.pixelCount) * 4, 11);
    // Copied before the crop, because cropCanvas works in place on pixels.
    std::vector<uint8_t> expected = pixels;
    const size_t imageRowBytes = size_t(canvas.imageWidth) * 4;
    const size_t imageBytes = imageRowBytes * canvas.imageHeight;
    // Moves the image to the front of the buffer one byte at a time. Going forwards is safe for
    // the data since each source lies at or beyond its target. For 5x5 on an 8x8 canvas, byte 0
    // comes from 96 (3 * 8 * 4) and byte 20, the start of the second row, from 128. With an empty
    // image imageBytes is 0, so the loop never divides by a zero row size.
    for (size_t k = 0; k < imageBytes; ++k) {
      expected[k] =
          expected[(canvas.paddingRows + k / imageRowBytes) * canvas.width * 4 + k % imageRowBytes];
    }
    testsupport::cropCanvas(canvas, pixels);
    // Compares the whole buffer, so the bytes behind the cropped image must be left as they were.
    EXPECT_EQ(pixels, expected);
  }
}

TEST(ReferenceFillAndPlace, PaddingAboveAndRight) {
  const Canvas canvas = testsupport::plannedCanvas(5, 5);
  std::vector<uint8_t> image(5 * 5 * 4);
  // Gives the 100 image bytes the values 1 to 100, all different and all below the fill colour's
  // 0xB0, so a misplaced pixel cannot match by chance.
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + 1);
  const std::array<uint8_t, 4> color = {0xB0, 0xB1, 0xB2, 0xB3};
  std::vector<uint8_t> pixels(64 * 4);
  testsupport::fillAndPlace(canvas, color, image, pixels);
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t c = 0; c < 8; ++c) {
      const uint8_t* pixel = &pixels[(c + r * 8) * 4];
      // The image occupies rows 3 to 7 and columns 0 to 4, and everything else is fill. Canvas
      // column 4, row 7 maps to image pixel 4 + 4 * 5 = 24, the last one.
      const uint8_t* expected = r >= 3 && c < 5 ? &image[(c + (r - 3) * 5) * 4] : color.data();
      EXPECT_EQ(std::memcmp(pixel, expected, 4), 0) << c << "," << r;
    }
  }
}

TEST(ReferenceFillAndPlace, CropGivesTheImageBack) {
  const int32_t sizes[][2] = {{12, 5}, {20, 100}, {100, 60}, {1, 3}, {600, 600}, {1024, 8}};
  const std::array<uint8_t, 4> color = {1, 2, 3, 4};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    const Canvas canvas = testsupport::plannedCanvas(size[0], size[1]);
    const std::vector<uint8_t> image = testsupport::seededBytes(size_t(size[0]) * size[1] * 4, 5);
    std::vector<uint8_t> pixels(static_cast<size_t>(canvas.pixelCount) * 4);
    testsupport::fillAndPlace(canvas, color, image, pixels);
    testsupport::cropCanvas(canvas, pixels);
    // Checks only as many bytes as the image has; the crop packs its rows at the front, and what
    // follows them is not compared here.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), pixels.begin()));
  }
}

}  // namespace
