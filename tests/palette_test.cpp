#include "convert/internal/palette.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cpu.h"
#include "tests/support/canvas.h"
#include "tileorder/tileorder.h"

namespace {

using Color = std::array<uint8_t, 4>;

std::vector<uint8_t> pixelsOf(const std::vector<Color>& colors) {
  std::vector<uint8_t> pixels;
  for (const Color& color : colors) pixels.insert(pixels.end(), color.begin(), color.end());
  return pixels;
}

// The obvious palette builder: a first-match search over the entries so far.
bool linearReference(const std::vector<uint8_t>& pixels, std::vector<uint8_t>& palette,
                     std::vector<uint8_t>& rowIndices) {
  palette.clear();
  rowIndices.assign(pixels.size() / 4, 0);
  for (size_t p = 0; p < pixels.size() / 4; ++p) {
    size_t entry = 0;
    while (entry < palette.size() / 4 && std::memcmp(&palette[entry * 4], &pixels[p * 4], 4) != 0) {
      ++entry;
    }
    if (entry == palette.size() / 4) {
      if (entry == 256) return false;
      palette.insert(palette.end(), &pixels[p * 4], &pixels[p * 4] + 4);
    }
    rowIndices[p] = static_cast<uint8_t>(entry);
  }
  return true;
}

// The product's palette builder, with its hash and its tile kernels, against the obvious one: a
// first-match search over the entries so far, every index then put at its stream position. Colour
// pools that stress the lookup differently: keys that differ in one byte only or in every byte
// alike; each byte one of four values, so that every colour has neighbours that differ from it in
// one byte; random keys, more than 256, so that some canvases are refused.
TEST(BuildIndexStream, ColourPoolsMatchTheLinearSearch) {
  std::mt19937 random(1234);
  std::vector<std::vector<uint32_t>> pools(5);
  const uint8_t fourValues[4] = {0x00, 0x5A, 0xA5, 0xFF};
  for (uint32_t i = 0; i < 256; ++i) {
    pools[0].push_back(i << 24);
    pools[1].push_back(i);
    pools[2].push_back(i * 0x01010101u);
    const uint8_t bytes[4] = {fourValues[i & 3], fourValues[(i >> 2) & 3], fourValues[(i >> 4) & 3],
                              fourValues[i >> 6]};
    uint32_t color;
    std::memcpy(&color, bytes, 4);
    pools[3].push_back(color);
  }
  for (int i = 0; i < 300; ++i) pools[4].push_back(static_cast<uint32_t>(random()));
  // Twenty more pools of 256 random keys: among them, colours that share the lookup's cache
  // entry or hash slot, met in turn many times over.
  for (int extra = 0; extra < 20; ++extra) {
    pools.emplace_back();
    for (int i = 0; i < 256; ++i) pools.back().push_back(static_cast<uint32_t>(random()));
  }
  const size_t colorCounts[] = {1, 3, 60, 200, 256, 257, 300};
  tileorder::Canvas canvas;  // no padding: the canvas is the picture
  ASSERT_TRUE(tileorder::planCanvas(128, 128, canvas));
  for (size_t pool = 0; pool < pools.size(); ++pool) {
    for (const size_t colorsUsed : colorCounts) {
      if (colorsUsed > pools[pool].size() || (pool > 4 && colorsUsed != 256)) continue;
      SCOPED_TRACE(testing::Message() << "pool " << pool << ", " << colorsUsed << " colours");
      const size_t pixelCount = 128 * 128;
      std::vector<uint8_t> pixels;
      while (pixels.size() < pixelCount * 4) {
        const uint32_t color = pools[pool][random() % colorsUsed];
        const size_t run = random() % 4 == 0 ? 1 + random() % 30 : 1;
        for (size_t i = 0; i < run && pixels.size() < pixelCount * 4; ++i) {
          const auto* bytes = reinterpret_cast<const uint8_t*>(&color);
          pixels.insert(pixels.end(), bytes, bytes + 4);
        }
      }
      std::vector<uint8_t> expectedPalette;
      std::vector<uint8_t> expectedIndices;
      const bool expectedOk = linearReference(pixels, expectedPalette, expectedIndices);
      std::vector<uint8_t> expectedStream(pixelCount);
      testsupport::swizzleCanvas(canvas, expectedIndices, expectedStream);
      for (const platform::Isa isa : platform::kIsas) {
        if (!platform::runs(isa)) continue;
        SCOPED_TRACE(testing::Message() << "instruction set " << static_cast<int>(isa));
        std::vector<uint8_t> palette;
        std::vector<uint8_t> stream(pixelCount);
        ASSERT_EQ(convert::buildIndexStream(canvas, pixels, palette, stream, isa), expectedOk);
        if (expectedOk) {
          EXPECT_EQ(palette, expectedPalette);
          EXPECT_EQ(stream, expectedStream);
        }
      }
    }
  }
}

// Colours that all share one entry of a multiplicative hash into 2^14 or 2^16 entries under the
// golden-ratio multiplier (the product's top 16 bits are the same), so that the lookups' caches
// keep evicting one another.
std::vector<uint32_t> collidingColors(size_t count) {
  uint32_t inverse = 0x9E3779B1u;  // Newton's iteration for the multiplier's inverse mod 2^32
  for (int i = 0; i < 5; ++i) inverse *= 2 - 0x9E3779B1u * inverse;
  std::vector<uint32_t> colors;
  for (uint32_t t = 0; t < count; ++t) colors.push_back((0x5A5Au << 16 | (t * 97 + 5)) * inverse);
  return colors;
}

enum class Picture {
  firstInOrder,  // every colour once at the start, then drawn at random
  growing,       // drawn from a pool that grows over the image, so colours keep joining
  runs,          // runs along the rows, rows often repeating the one above, as painted images are
};

std::vector<uint8_t> makeImage(Picture picture, const std::vector<uint32_t>& pool, size_t width,
                               size_t height, std::mt19937& random) {
  const size_t pixels = width * height;
  std::vector<uint32_t> image(pixels);
  const size_t common = std::min(pool.size(), size_t{256});
  for (size_t p = 0; p < pixels; ++p) {
    switch (picture) {
      case Picture::firstInOrder:
        image[p] = pool[p < common ? p : random() % common];
        break;
      case Picture::growing:
        image[p] = pool[random() % (1 + p * common / pixels)];
        break;
      case Picture::runs:
        if (p >= width && random() % 3 != 0) {
          image[p] = image[p - width];
        } else {
          image[p] = p % width != 0 && random() % 8 != 0 ? image[p - 1] : pool[random() % common];
        }
        break;
    }
  }
  // A 257th colour once: last, or anywhere after the first 256 pixels.
  if (pool.size() > 256 && pixels > 256) {
    image[random() % 2 == 0 ? pixels - 1 : 256 + random() % (pixels - 256)] = pool[256];
  }
  std::vector<uint8_t> bytes(pixels * 4);
  std::memcpy(bytes.data(), image.data(), bytes.size());
  return bytes;
}

// The one-pass index stream against the canvas made the long way: fill and place, the linear
// first-match palette, every index at its stream position; on every instruction set the
// processor runs. Sizes padded and not, blocks of every shape from side 1 up, widths that are
// no multiple of 4 or 8; random colours and colours that share the caches' entries; pictures
// whose colours come first, keep coming, or lie in runs; a 257th colour, refused wherever it is.
TEST(BuildIndexStream, MatchesCanvasThenPaletteThenWalk) {
  const int32_t sizes[][2] = {{8, 8},   {5, 5},    {12, 5},   {20, 100}, {100, 60},
                              {130, 9}, {1, 3},    {3, 1},    {2, 2},    {2, 9},
                              {4, 4},   {4, 100},  {7, 64},   {1025, 1}, {64, 64},
                              {1, 1},   {200, 37}, {36, 300}, {1020, 4}, {28, 7}};
  std::mt19937 random(99);
  for (const auto& size : sizes) {
    for (const int colorCount : {1, 2, 37, 256, 257}) {
      for (const bool colliding : {false, true}) {
        for (const Picture picture : {Picture::firstInOrder, Picture::growing, Picture::runs}) {
          SCOPED_TRACE(testing::Message()
                       << size[0] << "x" << size[1] << ", " << colorCount << " colours"
                       << (colliding ? " sharing cache entries" : "") << ", picture "
                       << static_cast<int>(picture));
          const auto width = static_cast<size_t>(size[0]);
          const auto height = static_cast<size_t>(size[1]);
          if (colorCount == 257 && width * height < 257) continue;
          std::vector<uint32_t> pool = collidingColors(static_cast<size_t>(colorCount));
          if (!colliding) {
            for (uint32_t& color : pool) color = static_cast<uint32_t>(random());
          }
          const std::vector<uint8_t> image = makeImage(picture, pool, width, height, random);

          tileorder::Canvas canvas;
          ASSERT_TRUE(tileorder::planCanvas(size[0], size[1], canvas));
          std::vector<uint8_t> canvasPixels(static_cast<size_t>(canvas.pixelCount) * 4);
          std::array<uint8_t, 4> first;
          std::copy_n(image.begin(), 4, first.begin());
          testsupport::fillAndPlace(canvas, first, image, canvasPixels);
          std::vector<uint8_t> expectedPalette;
          std::vector<uint8_t> rowIndices;
          const bool expectedOk = linearReference(canvasPixels, expectedPalette, rowIndices);
          // Colours drawn at random may leave some out: only the first picture has all 257.
          if (colorCount <= 256 || picture == Picture::firstInOrder) {
            ASSERT_EQ(expectedOk, colorCount <= 256);
          }

          for (const platform::Isa isa : platform::kIsas) {
            if (!platform::runs(isa)) continue;
            SCOPED_TRACE(platform::isaName(isa));
            std::vector<uint8_t> palette = {1, 2, 3, 4};
            std::vector<uint8_t> stream(static_cast<size_t>(canvas.pixelCount), 0xEE);
            ASSERT_EQ(convert::buildIndexStream(canvas, image, palette, stream, isa), expectedOk);
            if (!expectedOk) {
              EXPECT_TRUE(palette.empty());
              continue;
            }
            ASSERT_EQ(palette, expectedPalette);
            for (int32_t r = 0; r < canvas.height; ++r) {
              for (int32_t c = 0; c < canvas.width; ++c) {
                ASSERT_EQ(stream[tileorder::streamPosition(canvas, c, r)],
                          rowIndices[c + size_t(r) * canvas.width])
                    << c << "," << r;
              }
            }
          }
        }
      }
    }
  }
}

TEST(BuildIndexStream, EmptyImagesAndSpansThatDoNotFit) {
  for (const auto& size : {std::array{0, 0}, std::array{0, 5}, std::array{7, 0}}) {
    tileorder::Canvas canvas;
    ASSERT_TRUE(tileorder::planCanvas(size[0], size[1], canvas));
    std::vector<uint8_t> palette = {1, 2, 3, 4};
    EXPECT_TRUE(convert::buildIndexStream(canvas, {}, palette, {}));
    EXPECT_TRUE(palette.empty());
  }
  tileorder::Canvas canvas;
  ASSERT_TRUE(tileorder::planCanvas(12, 5, canvas));  // 16x8: 128 stream bytes, 240 image bytes
  const std::vector<uint8_t> image = pixelsOf(std::vector<Color>(60, Color{1, 2, 3, 4}));
  std::vector<uint8_t> palette;
  std::vector<uint8_t> stream(127, 0xEE);
  EXPECT_FALSE(convert::buildIndexStream(canvas, image, palette, stream));
  EXPECT_EQ(stream, std::vector<uint8_t>(127, 0xEE));
  stream.resize(128, 0xEE);
  EXPECT_FALSE(convert::buildIndexStream(canvas, std::span(image).first(239), palette, stream));
  tileorder::Canvas hand = canvas;
  hand.blockSide = 16;  // not what planCanvas makes: no stream positions
  EXPECT_FALSE(convert::buildIndexStream(hand, image, palette, stream));
  EXPECT_EQ(stream, std::vector<uint8_t>(128, 0xEE));
  EXPECT_TRUE(palette.empty());
}

// Run under the sanitizer this also shows that nothing is written past rowIndices.
}  // namespace
