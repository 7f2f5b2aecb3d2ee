/*
 * Checks how the pixels of a paletted image map to a byte stream: the canvas is cut into square
 * blocks along its longer side, and each block is stored in tile order. streamPosition is compared
 * first with a slow walk of ten counters and with literal tables. The functions that move bytes
 * are then judged by the same positions, so a failing TileStep test is best cleared before the
 * later ones are read. Output buffers are often filled with 0xEE beforehand, which makes a missing
 * write and an unwanted one both visible. Altered canvases and short spans must leave those
 * buffers as they were.
 */
#include "tileorder/tileorder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/canvas.h"

namespace {

using tileorder::Canvas;

// 256 entries that differ in their first byte, so a colour names its index.
std::vector<uint8_t> distinctPalette() {
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i) {
    // Entry 3 is {3, 0xA6, 252, 0x80}. The first byte carries the index back out of a converted
    // pixel, and the other bytes vary differently, so that swapped colour bytes show in a
    // four-byte comparison.
    palette.insert(palette.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i ^ 0xA5),
                                   static_cast<uint8_t>(255 - i), 0x80});
  }
  return palette;
}

// The tile order the long way round: ten base-4 counters for the levels 512 down
// to 1; counter 1 or 3 adds the level to the column, 2 or 3 adds it to the row.
struct TenCounters {
  // The zeros put a fresh TenCounters at step 0, which is column 0 and row 0 of a block.
  std::array<int, 10> counter{};  // counter[0] is level 512, counter[9] level 1
};

constexpr std::array<int, 10> kLevels = {512, 256, 128, 64, 32, 16, 8, 4, 2, 1};

// Reads the counters as the base-4 digits of the step. Step 9 is 21 in base 4, so counter[8] = 2
// adds level 2 to the row and counter[9] = 1 adds level 1 to the column, giving column 1, row 2.
void counterOffsets(const TenCounters& counters, int& column, int& row) {
  column = 0;
  row = 0;
  for (int level = 0; level < 10; ++level) {
    const int value = counters.counter[level];
    if (value == 1 || value == 3) column += kLevels[level];
    if (value == 2 || value == 3) row += kLevels[level];
  }
}

// Adds one step as an odometer does: the level 1 counter turns fastest, and a counter that reaches
// 4 goes back to 0 and carries into the next larger level. From step 3, counter[9] falls to 0 and
// counter[8] becomes 1, which is column 2, row 0. After 4^10 = 1048576 steps, the size of a 1024
// block, the counters are all zero again.
void advanceCounters(TenCounters& counters) {
  for (int level = 9; level >= 0; --level) {
    counters.counter[level] += 1;
    if (counters.counter[level] < 4) return;
    counters.counter[level] = 0;
  }
}

// For every canvas pixel (row-major) the stream byte the ten-counter walk gives it: blocks one
// after another along the longer side, the counters restarting at each block.
std::vector<int64_t> referenceStreamOf(const Canvas& canvas) {
  // A pixel the walk never reached would keep -1, which is no stream position and so fails the
  // comparison with streamPosition.
  std::vector<int64_t> streamOf(static_cast<size_t>(canvas.pixelCount), -1);
  const int side = canvas.blockSide;
  // A square canvas counts as not wide. It has a single block, so the choice makes no difference
  // there.
  const bool wide = canvas.width > canvas.height;
  // Needs a canvas with a block side above zero, since an empty one would divide by zero. A 16x8
  // canvas with blocks of 8 gives 16 / 8 = 2 blocks.
  const int blocks = (wide ? canvas.width : canvas.height) / side;
  // Runs on across the blocks while the counters restart, so block 1 of a canvas with blocks of 8
  // begins at position 64.
  int64_t position = 0;
  for (int block = 0; block < blocks; ++block) {
    const int originColumn = wide ? block * side : 0;
    const int originRow = wide ? 0 : block * side;
    TenCounters counters;
    // A block of 8 takes 64 steps, in which only the counters of levels 4, 2 and 1 move. The
    // offsets therefore stay below 8 and inside the block. The product is taken in 64 bits, like
    // the position.
    for (int64_t step = 0; step < int64_t{side} * side; ++step, ++position) {
      int column = 0;
      int row = 0;
      counterOffsets(counters, column, row);
      // Row-major index of the pixel. On a 16x8 canvas, step 2 of block 1 is column 8, row 1, so
      // pixel 8 + 1 * 16 = 24 gets position 66.
      streamOf[(originColumn + column) + size_t(originRow + row) * canvas.width] = position;
      advanceCounters(counters);
    }
  }
  return streamOf;
}

TEST(CanvasRounding, KnownSides) {
  // The table holds the edges of the rounding. 3 and 4 stay as they are while 5 becomes 8, and
  // 1024 is the last side that rounding reaches: 1025 and beyond come back unchanged, as do zero
  // and negative sides, including both ends of the int32_t range.
  const struct {
    int32_t side, rounded;
  } cases[] = {{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
               {-7, -7},
               {0, 0},
               {1, 1},
               {3, 3},
               {4, 4},
               {5, 8},
               {8, 8},
               {9, 16},
               {16, 16},
               {17, 32},
               {100, 128},
               {257, 512},
               {513, 1024},
               {1024, 1024},
               {1025, 1025},
               {2048, 2048},
               {std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(tileorder::roundCanvasSide(c.side), c.rounded) << c.side;
}

// States the rounding as a search: the first accepted size from side up to 2 * side - 1 is taken,
// and without one the side stays. For 5 the range is 5 to 9 and holds 8. For 3 it is 3 to 5 and
// holds none. For zero and negative sides the range is empty.
TEST(CanvasRounding, MatchesTheCandidateRule) {
  const std::array<int64_t, 8> accepted = {8, 16, 32, 64, 128, 256, 512, 1024};
  // Goes far enough past 1024 to cover sides for which no accepted size is left, and below zero to
  // cover the empty range.
  for (int32_t side = -5; side <= 3000; ++side) {
    int32_t expected = side;
    for (int64_t candidate = side; candidate <= 2 * int64_t{side} - 1; ++candidate) {
      if (std::find(accepted.begin(), accepted.end(), candidate) != accepted.end()) {
        expected = static_cast<int32_t>(candidate);
        break;
      }
    }
    ASSERT_EQ(tileorder::roundCanvasSide(side), expected) << side;
  }
}

// On an accepted canvas the padding is the canvas side less the image side, the block side is the
// shorter canvas side, and the pixel count is width times height. An image of 20x100 becomes
// 32x128 with 28 padding rows, 12 padding columns, blocks of 32 and 4096 pixels. The longer side
// must be a whole number of blocks, so 2x3 and 1536x1024 are refused, and 2048x2048 is refused
// because its block would be larger than 1024. An empty image is accepted with nothing to walk.
TEST(PlanCanvas, Geometry) {
  const struct {
    int32_t imageWidth, imageHeight;
    bool ok;
    int32_t width, height, paddingRows, paddingColumns, blockSide;
    int64_t pixelCount;
  } cases[] = {
      {5, 5, true, 8, 8, 3, 3, 8, 64},
      {12, 5, true, 16, 8, 3, 4, 8, 128},
      {20, 100, true, 32, 128, 28, 12, 32, 4096},
      {8, 1024, true, 8, 1024, 0, 0, 8, 8192},
      {1024, 8, true, 1024, 8, 0, 0, 8, 8192},
      {4, 100, true, 4, 128, 28, 0, 4, 512},
      {600, 600, true, 1024, 1024, 424, 424, 1024, 1048576},
      {100, 60, true, 128, 64, 4, 28, 64, 8192},
      {5, 100, true, 8, 128, 28, 3, 8, 1024},
      {1, 3, true, 1, 3, 0, 0, 1, 3},
      {2048, 8, true, 2048, 8, 0, 0, 8, 16384},
      {1, 1, true, 1, 1, 0, 0, 1, 1},
      {2, 4, true, 2, 4, 0, 0, 2, 8},
      {0, 0, true, 0, 0, 0, 0, 0, 0},
      {0, 5, true, 0, 8, 3, 0, 0, 0},
      // Refused: the walk cannot cover these canvases; nothing to walk is reported.
      {3, 3, false, 3, 3, 0, 0, 0, 0},
      {3, 8, false, 3, 8, 0, 0, 0, 0},
      {2, 3, false, 2, 3, 0, 0, 0, 0},
      {1025, 8, false, 1025, 8, 0, 0, 0, 0},
      {1025, 1025, false, 1025, 1025, 0, 0, 0, 0},
      {1536, 1024, false, 1536, 1024, 0, 0, 0, 0},
      {2048, 2048, false, 2048, 2048, 0, 0, 0, 0},
      {-1, 8, false, 0, 0, 0, 0, 0, 0},
      {8, -1, false, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.imageWidth << "x" << c.imageHeight);
    Canvas canvas;
    canvas.blockSide = 99;  // leftovers of an earlier plan must not survive
    EXPECT_EQ(tileorder::planCanvas(c.imageWidth, c.imageHeight, canvas), c.ok);
    // The image sides are recorded as given even when the plan is refused: for -1 x 8 the canvas
    // sides are 0 but imageWidth is still -1.
    EXPECT_EQ(canvas.imageWidth, c.imageWidth);
    EXPECT_EQ(canvas.imageHeight, c.imageHeight);
    EXPECT_EQ(canvas.width, c.width);
    EXPECT_EQ(canvas.height, c.height);
    EXPECT_EQ(canvas.paddingRows, c.paddingRows);
    EXPECT_EQ(canvas.paddingColumns, c.paddingColumns);
    EXPECT_EQ(canvas.blockSide, c.blockSide);
    EXPECT_EQ(canvas.pixelCount, c.pixelCount);
  }
}

// The first pixel of block b must have position b * side * side, whichever way the blocks run. For
// 8x1024 there are 128 blocks of 64 bytes, so the last one starts at row 1016 with position 127 *
// 64 = 8128.
TEST(PlanCanvas, BlocksLieAlongTheLongerSide) {
  const struct {
    int32_t imageWidth, imageHeight, blocks;
  } cases[] = {{20, 100, 4}, {8, 1024, 128}, {1024, 8, 128}, {4, 100, 32},
               {1, 3, 3},    {2048, 8, 256}, {5, 5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.imageWidth << "x" << c.imageHeight);
    const Canvas canvas = testsupport::plannedCanvas(c.imageWidth, c.imageHeight);
    const int32_t side = canvas.blockSide;
    const bool wide = canvas.width > canvas.height;
    EXPECT_EQ((wide ? canvas.width : canvas.height) / side, c.blocks);
    for (int32_t block = 0; block < c.blocks; ++block) {
      const int32_t column = wide ? block * side : 0;
      const int32_t row = wide ? 0 : block * side;
      EXPECT_EQ(tileorder::streamPosition(canvas, column, row), int64_t{block} * side * side);
    }
  }
}

// Inside one block the stream position is the tile-order step at which the walk visits the
// pixel: bit k of the column becomes bit 2k of the step, bit k of the row bit 2k + 1.
TEST(TileStep, MatchesTenCountersForEverySide) {
  // Doubling visits each power of two up to the largest block side. A square canvas of such a side
  // is one block, so position and step are the same number.
  for (int side = 1; side <= tileorder::kMaxBlockSide; side *= 2) {
    SCOPED_TRACE(testing::Message() << "side " << side);
    const Canvas canvas = testsupport::plannedCanvas(side, side);
    ASSERT_EQ(canvas.blockSide, side);
    TenCounters counters;
    for (uint32_t step = 0; step < uint32_t(side * side); ++step) {
      int column = 0;
      int row = 0;
      counterOffsets(counters, column, row);
      // Stops the test if the reference itself leaves the block, because streamPosition would then
      // be asked about a pixel outside the canvas.
      ASSERT_LT(column, side);
      ASSERT_LT(row, side);
      ASSERT_EQ(tileorder::streamPosition(canvas, column, row), step) << column << "," << row;
      advanceCounters(counters);
    }
  }
}

// Literal positions, which do not depend on the counter walk and so catch a mistake that both it
// and streamPosition might share. In block8, column 6 (binary 110) gives 4 + 16 and row 5 (binary
// 101) gives 2 + 32, which is the 54 in the table.
TEST(TileStep, BlockTables) {
  const uint32_t block4[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};
  const uint32_t block8[8][8] = {
      {0, 1, 4, 5, 16, 17, 20, 21},     {2, 3, 6, 7, 18, 19, 22, 23},
      {8, 9, 12, 13, 24, 25, 28, 29},   {10, 11, 14, 15, 26, 27, 30, 31},
      {32, 33, 36, 37, 48, 49, 52, 53}, {34, 35, 38, 39, 50, 51, 54, 55},
      {40, 41, 44, 45, 56, 57, 60, 61}, {42, 43, 46, 47, 58, 59, 62, 63}};
  const Canvas canvas4 = testsupport::plannedCanvas(4, 4);
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      EXPECT_EQ(tileorder::streamPosition(canvas4, c, r), block4[r][c]) << c << "," << r;
    }
  }

  // Two blocks of 8: the second one, at column 8, holds stream bytes 64 to 127.
  const Canvas canvas8 = testsupport::plannedCanvas(5, 5);
  const Canvas canvas16x8 = testsupport::plannedCanvas(12, 5);
  // The loop below asks for columns up to 15, which would lie outside a narrower canvas.
  ASSERT_EQ(canvas16x8.width, 16);
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t c = 0; c < 8; ++c) {
      EXPECT_EQ(tileorder::streamPosition(canvas8, c, r), block8[r][c]) << c << "," << r;
      EXPECT_EQ(tileorder::streamPosition(canvas16x8, c, r), block8[r][c]) << c << "," << r;
      // The second block repeats the pattern of the first with its 64 bytes added: column 8, row 0
      // is position 64.
      EXPECT_EQ(tileorder::streamPosition(canvas16x8, c + 8, r), block8[r][c] + 64)
          << c << "," << r;
    }
  }

  // Two blocks of 4 stacked: rows 4 to 7 hold stream bytes 16 to 31.
  const Canvas canvas4x8 = testsupport::plannedCanvas(4, 8);
  ASSERT_EQ(canvas4x8.blockSide, 4);
  for (int32_t r = 0; r < 8; ++r) {
    for (int32_t c = 0; c < 4; ++c) {
      // r % 4 is the row inside the block and r / 4 the block. Column 2, row 5 is block4[1][2] = 6
      // in the second block, so 6 + 16 = 22.
      EXPECT_EQ(tileorder::streamPosition(canvas4x8, c, r), block4[r % 4][c] + (r / 4) * 16)
          << c << "," << r;
    }
  }
}

// Picks steps that separate the two axes. 21 is binary 10101, with only even bits set, so it is
// column 7, row 0. 42 is 101010, with only odd bits, so it is column 0, row 7. 1048575 has all
// twenty bits set and is the last pixel of a 1024 block.
TEST(TileStep, StepOffsets) {
  const struct {
    uint32_t step, column, row;
  } cases[] = {{0, 0, 0},
               {1, 1, 0},
               {2, 0, 1},
               {3, 1, 1},
               {5, 3, 0},
               {9, 1, 2},
               {10, 0, 3},
               {21, 7, 0},
               {42, 0, 7},
               {63, 7, 7},
               {1048575, 1023, 1023}};
  const Canvas canvas = testsupport::plannedCanvas(1024, 1024);
  for (const auto& c : cases) {
    EXPECT_EQ(tileorder::streamPosition(canvas, static_cast<int32_t>(c.column),
                                        static_cast<int32_t>(c.row)),
              c.step)
        << c.column << "," << c.row;
  }
}

// The bounds are those of the rounded canvas, 16x8, and not of the 12x5 image. Column 15, row 7 is
// padding to the right of the image and still has a position: 63 in its block plus 64 for the
// first block. An empty canvas has no position even at 0, 0.
TEST(StreamPosition, OutsideTheCanvasIsMinusOne) {
  const Canvas canvas = testsupport::plannedCanvas(12, 5);
  EXPECT_EQ(tileorder::streamPosition(canvas, -1, 0), -1);
  EXPECT_EQ(tileorder::streamPosition(canvas, 0, -1), -1);
  EXPECT_EQ(tileorder::streamPosition(canvas, 16, 0), -1);
  EXPECT_EQ(tileorder::streamPosition(canvas, 0, 8), -1);
  EXPECT_EQ(tileorder::streamPosition(canvas, 15, 7), 127);
  EXPECT_EQ(tileorder::streamPosition(testsupport::plannedCanvas(0, 0), 0, 0), -1);
}

// streamPosition and both kernels against the ten-counter walk, for every block side and for a
// square, a tall and a wide canvas of it.
TEST(Walk, MatchesTenCounterReference) {
  const std::vector<uint8_t> palette = distinctPalette();
  for (int32_t side = 1; side <= tileorder::kMaxBlockSide; side *= 2) {
    // The square is one block, the other two shapes are two blocks stacked and two side by side.
    // These sides come through rounding unchanged, which the assertions on width and height
    // confirm.
    const int32_t shapes[3][2] = {{side, side}, {side, 2 * side}, {2 * side, side}};
    for (const auto& shape : shapes) {
      SCOPED_TRACE(testing::Message() << shape[0] << "x" << shape[1]);
      const Canvas canvas = testsupport::plannedCanvas(shape[0], shape[1]);
      ASSERT_EQ(canvas.width, shape[0]);
      ASSERT_EQ(canvas.height, shape[1]);
      ASSERT_EQ(canvas.blockSide, side);
      const std::vector<int64_t> streamOf = referenceStreamOf(canvas);
      const size_t count = streamOf.size();

      for (int32_t r = 0; r < canvas.height; ++r) {
        for (int32_t c = 0; c < canvas.width; ++c) {
          // Checked before the kernels run, since the loops below use streamOf to index the stream
          // and the swizzled bytes.
          ASSERT_EQ(tileorder::streamPosition(canvas, c, r), streamOf[c + size_t(r) * canvas.width])
              << c << "," << r;
        }
      }

      const std::vector<uint8_t> stream = testsupport::seededBytes(count, side);
      std::vector<uint8_t> pixels(count * 4);
      // False because a palette of 256 entries has a colour for any byte, so no index can be
      // missing.
      EXPECT_FALSE(testsupport::unswizzleCanvas(canvas, stream, palette, pixels));
      for (size_t p = 0; p < count; ++p) {
        // Pixels are row-major with 4 bytes each, so pixel p must hold the colour of the index
        // stored at streamOf[p].
        ASSERT_EQ(std::memcmp(&pixels[p * 4], &palette[stream[streamOf[p]] * 4], 4), 0) << p;
      }

      const std::vector<uint8_t> rowIndices = testsupport::seededBytes(count, side + 1);
      std::vector<uint8_t> swizzled(count);
      testsupport::swizzleCanvas(canvas, rowIndices, swizzled);
      // The same mapping in the other direction: the index of row-major pixel p must land at
      // streamOf[p].
      for (size_t p = 0; p < count; ++p) ASSERT_EQ(swizzled[streamOf[p]], rowIndices[p]) << p;
    }
  }
}

// Runs the two kernels after each other in both orders. A round trip would also succeed with a
// wrong order that both share, so it adds to the comparison with the ten-counter walk and does not
// replace it.
TEST(Walk, SwizzleAndUnswizzleAreInverses) {
  const std::vector<uint8_t> palette = distinctPalette();
  const int32_t sizes[][2] = {{5, 5},   {12, 5},   {20, 100}, {100, 60}, {1, 3},
                              {4, 100}, {2048, 8}, {8, 1024}, {600, 600}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    const Canvas canvas = testsupport::plannedCanvas(size[0], size[1]);
    // Counts the whole canvas with its padding, as the kernels convert the padding too: 12x5 gives
    // 128 and not 60.
    const size_t count = static_cast<size_t>(canvas.pixelCount);

    // indices -> stream -> colours -> indices
    const std::vector<uint8_t> rowIndices =
        testsupport::seededBytes(count, size[0] * 7919 + size[1]);
    std::vector<uint8_t> stream(count);
    testsupport::swizzleCanvas(canvas, rowIndices, stream);
    std::vector<uint8_t> pixels(count * 4);
    EXPECT_FALSE(testsupport::unswizzleCanvas(canvas, stream, palette, pixels));
    std::vector<uint8_t> backIndices(count);
    // The first byte of each colour in distinctPalette is its index, which turns the pixels back
    // into indices.
    for (size_t p = 0; p < count; ++p) backIndices[p] = pixels[p * 4];
    EXPECT_EQ(backIndices, rowIndices);

    // stream -> colours -> indices -> stream
    const std::vector<uint8_t> original = testsupport::seededBytes(count, size[0] + size[1] * 7919);
    ASSERT_FALSE(testsupport::unswizzleCanvas(canvas, original, palette, pixels));
    for (size_t p = 0; p < count; ++p) backIndices[p] = pixels[p * 4];
    std::vector<uint8_t> backStream(count);
    testsupport::swizzleCanvas(canvas, backIndices, backStream);
    EXPECT_EQ(backStream, original);
  }
}

TEST(Unswizzle, SecondBlockStartsAtItsOrigin) {
  const Canvas canvas = testsupport::plannedCanvas(12, 5);  // 16x8, second block at column 8
  std::vector<uint8_t> stream(128, 0);
  // Position 64 is step 0 of the second block, at column 8, row 0, which is pixel 8. Position 66
  // is its step 2, one row further down, which is pixel 16 + 8 = 24. The other pixels take index
  // 0.
  stream[64] = 1;
  stream[66] = 2;
  std::vector<uint8_t> pixels(128 * 4);
  ASSERT_FALSE(testsupport::unswizzleCanvas(canvas, stream, distinctPalette(), pixels));
  for (size_t p = 0; p < 128; ++p) {
    const uint8_t expected = p == 8 ? 1 : p == 24 ? 2 : 0;
    EXPECT_EQ(pixels[p * 4], expected) << "pixel " << p;
  }
}

TEST(Unswizzle, IndexPastThePaletteGivesZeroAndIsReported) {
  const Canvas canvas = testsupport::plannedCanvas(4, 4);
  std::vector<uint8_t> stream(16);
  for (size_t i = 0; i < 16; ++i) stream[i] = static_cast<uint8_t>(i * 17);  // 0, 17, ..., 255
  const std::vector<uint8_t> full = distinctPalette();
  const struct {
    // Only whole entries of 4 bytes count, so 10 bytes are 2 entries and the last 2 bytes are not
    // used as a colour.
    size_t paletteBytes;  // a trailing part of an entry is no entry
    size_t entries;
  } cases[] = {{0, 0}, {10, 2}, {12, 3}, {18 * 4, 18}, {255 * 4, 255}, {256 * 4, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.paletteBytes << " palette bytes");
    // An exactly sized copy, so that a read past the palette is caught by the sanitizer.
    const std::vector<uint8_t> palette(full.begin(), full.begin() + c.paletteBytes);
    // The 0xEE filling differs from zero, so the zeros expected for a missing index must really
    // have been written.
    std::vector<uint8_t> pixels(16 * 4, 0xEE);
    const bool anyMissing = testsupport::unswizzleCanvas(canvas, stream, palette, pixels);
    bool expectMissing = false;
    for (int32_t row = 0; row < 4; ++row) {
      for (int32_t column = 0; column < 4; ++column) {
        const uint8_t index = stream[tileorder::streamPosition(canvas, column, row)];
        const uint8_t* pixel = &pixels[(column + row * 4) * 4];
        if (index < c.entries) {
          // Compared with the full palette, whose beginning the shortened copy shares, so the
          // offset is the same in both.
          EXPECT_EQ(std::memcmp(pixel, &full[index * 4], 4), 0) << "index " << int(index);
        } else {
          expectMissing = true;
          EXPECT_EQ(std::memcmp(pixel, "\0\0\0\0", 4), 0) << "index " << int(index);
        }
      }
    }
    EXPECT_EQ(anyMissing, expectMissing);
  }
}

// A stream whose one index past a 200-entry palette lies at its start, in its middle, at its
// end or nowhere, in lengths that end on and off the widest path's steps; on every instruction
// set the processor runs.
TEST(IndexPastPalette, FindsTheOneIndexPastThePalette) {
  // With 200 entries the valid indices are 0 to 199, and 200 is the smallest one past the palette.
  const tileorder::IndexColors colors = tileorder::indexColors(std::vector<uint8_t>(200 * 4, 1));
  for (const platform::Isa isa : platform::kIsas) {
    if (!platform::runs(isa)) continue;
    SCOPED_TRACE(platform::isaName(isa));
    for (const size_t length : {1, 31, 32, 33, 200, 1000, 4096}) {
      // A past equal to length stands for no such index at all. For length 1 the first three
      // choices are all position 0.
      for (const size_t past : {size_t{0}, length / 2, length - 1, length}) {
        SCOPED_TRACE(testing::Message() << "length " << length << ", past index at " << past);
        std::vector<uint8_t> stream(length);
        // From length 200 on, the stream also holds 199, the highest valid index, so a limit set
        // one too low would be reported where nothing is past the palette.
        for (size_t i = 0; i < length; ++i) stream[i] = static_cast<uint8_t>(i % 200);
        if (past < length) stream[past] = 200;
        EXPECT_EQ(tileorder::indexPastPalette(stream, colors, isa), past < length);
      }
    }
    // An empty stream holds no index, so nothing can be past the palette.
    EXPECT_FALSE(tileorder::indexPastPalette({}, colors, isa));
  }
}

// Run under the sanitizer these also show that nothing is read or written past a span.
TEST(Kernels, ShortSpansAreLeftAlone) {
  const Canvas canvas = testsupport::plannedCanvas(
      12, 5);  // 16x8: 128 stream bytes, 512 pixel bytes, 240 image bytes
  const std::vector<uint8_t> palette = distinctPalette();
  const std::array<uint8_t, 4> color = {1, 2, 3, 4};
  const std::vector<uint8_t> untouched(512, 0xEE);

  std::vector<uint8_t> pixels = untouched;
  // The stream is one byte short of 128. With a full palette the result would be false in any
  // case, so it is the unchanged 0xEE bytes that show the call did nothing.
  EXPECT_FALSE(
      testsupport::unswizzleCanvas(canvas, std::vector<uint8_t>(127, 200), palette, pixels));
  EXPECT_EQ(pixels, untouched);
  // One byte short of the 512 that 128 pixels need. This one buffer is offered to unswizzling,
  // cropping and placing in turn, and none of them may change it.
  pixels.resize(511);
  EXPECT_FALSE(
      testsupport::unswizzleCanvas(canvas, std::vector<uint8_t>(128, 200), palette, pixels));
  testsupport::cropCanvas(canvas, pixels);
  testsupport::fillAndPlace(canvas, color, std::vector<uint8_t>(240, 9), pixels);
  EXPECT_EQ(pixels, std::vector<uint8_t>(511, 0xEE));
  // The byte added is 0xEE too, so the buffer equals untouched again, and now only the image span
  // is short: 239 bytes where 12 * 5 * 4 = 240 are needed.
  pixels.resize(512, 0xEE);
  testsupport::fillAndPlace(canvas, color, std::vector<uint8_t>(239, 9), pixels);
  EXPECT_EQ(pixels, untouched);

  std::vector<uint8_t> stream(128, 0xEE);
  testsupport::swizzleCanvas(canvas, std::vector<uint8_t>(127, 5), stream);
  EXPECT_EQ(stream, std::vector<uint8_t>(128, 0xEE));
  // First the source was short with a full target, and now the target is short with a full source.
  stream.resize(127);
  testsupport::swizzleCanvas(canvas, std::vector<uint8_t>(128, 5), stream);
  EXPECT_EQ(stream, std::vector<uint8_t>(127, 0xEE));
}

// A canvas that planCanvas would not make is refused as a whole, even with spans that fit it.
TEST(Kernels, CanvasNotFromPlanIsRefused) {
  // Each case below copies this valid 16x8 plan and changes a single field, so a refusal can be
  // traced to that field.
  const Canvas good = testsupport::plannedCanvas(12, 5);
  Canvas pixelCount = good;
  pixelCount.pixelCount = 1 << 20;
  Canvas padding = good;
  padding.paddingRows = 4;  // the image's last row would be canvas row 8
  Canvas blockSide = good;
  // Does not fit the height of 8, which is the block side the plan gives.
  blockSide.blockSide = 16;
  Canvas imageWidth = good;
  // Wider than the canvas, whose width is 16.
  imageWidth.imageWidth = 17;
  const struct {
    const char* name;
    Canvas canvas;
  } cases[] = {{"pixel count", pixelCount},
               {"padding rows", padding},
               {"block side", blockSide},
               {"image width", imageWidth}};
  const std::vector<uint8_t> palette = distinctPalette();
  const std::array<uint8_t, 4> color = {1, 2, 3, 4};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels(512, 0xEE);
    std::vector<uint8_t> stream(128, 0xEE);
    EXPECT_FALSE(
        testsupport::unswizzleCanvas(c.canvas, std::vector<uint8_t>(128, 200), palette, pixels));
    testsupport::swizzleCanvas(c.canvas, std::vector<uint8_t>(128, 5), stream);
    testsupport::cropCanvas(c.canvas, pixels);
    // 17 * 5 * 4 = 340 bytes are enough even for the case with imageWidth 17, so a short image
    // span cannot be the reason for the refusal.
    testsupport::fillAndPlace(c.canvas, color, std::vector<uint8_t>(17 * 5 * 4, 9), pixels);
    EXPECT_EQ(pixels, std::vector<uint8_t>(512, 0xEE));
    EXPECT_EQ(stream, std::vector<uint8_t>(128, 0xEE));
    EXPECT_EQ(tileorder::streamPosition(c.canvas, 0, 0), -1);
  }
}

// The padding (rows before the image's, columns right of it) copied and tested at its places
// and nowhere else, on wide, tall and square canvases with padding rows, columns or both.
TEST(Padding, CopiedAndTestedAtItsPlacesAlone) {
  // 64x40 has only padding rows and 40x64 only padding columns, each on a 64x64 canvas. 64x4 is
  // its own canvas and has no padding, and the remaining sizes have both kinds.
  const int32_t sizes[][2] = {{12, 5}, {5, 100}, {20, 9}, {100, 60}, {64, 40}, {40, 64}, {64, 4}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
    const Canvas canvas = testsupport::plannedCanvas(size[0], size[1]);
    const size_t count = static_cast<size_t>(canvas.pixelCount);
    const std::vector<uint8_t> from = testsupport::seededBytes(count, size[0]);
    const std::vector<uint8_t> before = testsupport::seededBytes(count, size[1] + 1000);
    // Starts with bytes from another seed than the source, so that a position copied by mistake
    // can be told from one left alone.
    std::vector<uint8_t> to = before;
    ASSERT_TRUE(tileorder::copyPadding(canvas, from, to));
    std::vector<uint8_t> uniform = from;
    std::vector<size_t> padding, image;
    for (int32_t r = 0; r < canvas.height; ++r) {
      for (int32_t c = 0; c < canvas.width; ++c) {
        const auto at = static_cast<size_t>(tileorder::streamPosition(canvas, c, r));
        // The image lies at the bottom left of the canvas. For 12x5 on 16x8, rows 0 to 2 are
        // padding over the full width, and below them columns 12 to 15.
        const bool padded = r < canvas.paddingRows || c >= canvas.imageWidth;
        ASSERT_EQ(to[at], padded ? from[at] : before[at]) << c << "," << r;
        (padded ? padding : image).push_back(at);
        // Only the padding is set to 7 while the image keeps its varied bytes, so paddingIs has to
        // look at the padding alone.
        if (padded) uniform[at] = 7;
      }
    }
    EXPECT_TRUE(tileorder::paddingIs(canvas, uniform, 7));
    // Without padding, paddingIs holds for whatever value is asked, so the expectations of false
    // apply only where some padding exists.
    if (!padding.empty()) {
      EXPECT_FALSE(tileorder::paddingIs(canvas, uniform, 8));
      // A single wrong byte, at the last padding pixel in row order, must be enough. It is set
      // back to 7 afterwards for the check on the image pixel.
      uniform[padding.back()] = 8;
      EXPECT_FALSE(tileorder::paddingIs(canvas, uniform, 7));
      uniform[padding.back()] = 7;
    }
    uniform[image.front()] = 8;  // an image pixel is no padding
    EXPECT_TRUE(tileorder::paddingIs(canvas, uniform, 7));

    // Spans too short: false, and nothing copied.
    std::vector<uint8_t> shorter(before.begin(), before.end() - 1);
    EXPECT_FALSE(tileorder::copyPadding(canvas, from, shorter));
    EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), before.begin()));
    // The first copy changed this buffer, so it is restored before the call with the short source.
    to = before;
    EXPECT_FALSE(
        tileorder::copyPadding(canvas, std::vector<uint8_t>(from.begin(), from.end() - 1), to));
    EXPECT_EQ(to, before);
    // The bytes present are all 7, so only the missing one can make the answer false.
    EXPECT_FALSE(tileorder::paddingIs(canvas, std::vector<uint8_t>(count - 1, 7), 7));
  }
}

// Bands of rows, as texout writes them: any first row (on a tile row or not), any row count, the
// image's columns only, against the stream position of every pixel; on every instruction set the
// processor runs (a wide canvas of 4-row blocks has its tiles side by side in other blocks).
TEST(UnswizzleRows, BandsMatchStreamPositions) {
  const std::vector<uint8_t> palette = distinctPalette();
  const tileorder::IndexColors colors = tileorder::indexColors(palette);
  const int32_t sizes[][2] = {{5, 5},  {12, 5},   {20, 100}, {100, 60}, {1, 3},  {3, 1},
                              {2, 9},  {4, 100},  {7, 1024}, {1025, 1}, {13, 8}, {600, 600},
                              {6, 37}, {2048, 8}, {0, 5},    {20, 4},   {64, 4}};
  for (const platform::Isa isa : platform::kIsas) {
    if (!platform::runs(isa)) continue;
    SCOPED_TRACE(platform::isaName(isa));
    for (const auto& size : sizes) {
      SCOPED_TRACE(testing::Message() << size[0] << "x" << size[1]);
      const Canvas canvas = testsupport::plannedCanvas(size[0], size[1]);
      const std::vector<uint8_t> stream =
          testsupport::seededBytes(static_cast<size_t>(canvas.pixelCount), size[0] * 31 + size[1]);
      // The whole canvas, the image rows alone, a start off the tile row, a band of six rows from
      // row 3, the last row alone, and no rows at all.
      const int32_t bands[][2] = {{0, canvas.height},     {canvas.paddingRows, canvas.imageHeight},
                                  {1, canvas.height - 1}, {3, 6},
                                  {canvas.height - 1, 1}, {2, 0}};
      for (const auto& band : bands) {
        const int32_t first = band[0];
        const int32_t rows = band[1];
        // The fixed bands do not fit the low canvases: rows 3 to 8 need a height of at least 9.
        // Bands outside the canvas have a test of their own.
        if (first < 0 || rows < 0 || first + rows > canvas.height) continue;
        SCOPED_TRACE(testing::Message() << "rows " << first << " + " << rows);
        // Once with the image's columns and once with the padding columns as well. The output rows
        // are packed to the chosen count, so rowBytes changes with it.
        for (const int32_t columns : {canvas.imageWidth, canvas.width}) {
          const size_t rowBytes = size_t(columns) * 4;
          std::vector<uint8_t> out(rowBytes * rows + 4, 0xEE);  // one pixel more, left alone
          ASSERT_TRUE(
              tileorder::unswizzleRows(canvas, stream, colors, first, rows, columns, out, isa));
          for (int32_t r = 0; r < rows; ++r) {
            for (int32_t c = 0; c < columns; ++c) {
              // Output row r belongs to canvas row first + r, since a band starts at the beginning
              // of its buffer.
              const int64_t at = tileorder::streamPosition(canvas, c, first + r);
              ASSERT_EQ(std::memcmp(&out[r * rowBytes + c * 4], &palette[stream[at] * 4], 4), 0)
                  << c << "," << first + r;
            }
          }
          EXPECT_EQ(std::memcmp(&out[rowBytes * rows], "\xEE\xEE\xEE\xEE", 4), 0);
        }
      }
    }
  }
}

// Run under the sanitizer this also shows that nothing is read or written past a span.
TEST(UnswizzleRows, BandsOutsideTheCanvasOrSpansTooShortAreRefused) {
  const Canvas canvas = testsupport::plannedCanvas(12, 5);  // 16x8, image rows 3 to 7
  const tileorder::IndexColors colors = tileorder::indexColors(distinctPalette());
  const std::vector<uint8_t> stream(128, 7);
  // Each case breaks one condition. Rows 7 + 2 end past the height of 8, 17 columns exceed the
  // width of 16, and the last case lacks one byte of the 5 * 48 its output needs, 48 being 12
  // columns of 4 bytes.
  const struct {
    int32_t first, rows, columns;
    size_t streamBytes, outBytes;
  } cases[] = {{-1, 2, 12, 128, 2 * 48}, {7, 2, 12, 128, 2 * 48},    {0, 9, 12, 128, 9 * 48},
               {0, -1, 12, 128, 48},     {0, 2, 17, 128, 2 * 68},    {0, 2, -1, 128, 48},
               {0, 2, 12, 127, 2 * 48},  {3, 5, 12, 128, 5 * 48 - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "rows " << c.first << " + " << c.rows << ", columns " << c.columns << ", spans "
                 << c.streamBytes << "/" << c.outBytes);
    std::vector<uint8_t> out(c.outBytes, 0xEE);
    EXPECT_FALSE(tileorder::unswizzleRows(canvas, std::span(stream).first(c.streamBytes), colors,
                                          c.first, c.rows, c.columns, out));
    EXPECT_EQ(out, std::vector<uint8_t>(c.outBytes, 0xEE));
  }
  // A hand-made canvas whose height is far below any first row: refused without the overflow
  // of height - first.
  Canvas made = canvas;
  made.height = std::numeric_limits<int32_t>::min();
  // Room for exactly one row of 12 columns, so the height is the only reason to refuse.
  std::vector<uint8_t> out(48, 0xEE);
  EXPECT_FALSE(tileorder::unswizzleRows(made, stream, colors, 1, 1, 12, out));
}

}  // namespace
