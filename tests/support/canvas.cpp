/*
 * Works on whole canvases in memory, between an index stream in tile order, indices in row order
 * and 4-byte pixels. The functions that take a canvas first ask usable and then holds, and on a
 * refusal they return before writing anything; the loops and copies after that rely on those
 * checks and make none of their own. buildPalette needs no canvas: it turns pixels into a palette
 * and the row-order indices that swizzleCanvas takes.
 */
#include "tests/support/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>

namespace testsupport {

tileorder::Canvas plannedCanvas(int32_t width, int32_t height) {
  tileorder::Canvas canvas;
  // A failed expectation does not stop the test, so the canvas is still returned as planCanvas
  // left it.
  EXPECT_TRUE(tileorder::planCanvas(width, height, canvas)) << width << "x" << height;
  return canvas;
}

std::vector<uint8_t> seededBytes(size_t count, uint32_t seed) {
  // The standard fixes the output sequence of mt19937 for a given seed; each byte is the low eight
  // bits of one output.
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

namespace {

// Whether the canvas is one planCanvas made with at least one pixel (the tile order answers for
// no other) and spans hold their counts of items.
bool usable(const tileorder::Canvas& canvas) {
  return tileorder::streamPosition(canvas, 0, 0) >= 0;
}

bool holds(std::size_t bytes, int64_t count, std::size_t itemBytes) {
  // A negative count is refused before the cast, which would make it huge. Dividing the bytes
  // instead of multiplying the count cannot overflow: 15 bytes hold 15 / 4 = 3 pixels.
  return count >= 0 && bytes / itemBytes >= static_cast<uint64_t>(count);
}

std::size_t rowBytes(int32_t pixels) {
  return static_cast<std::size_t>(pixels) * 4;
}

}  // namespace

bool unswizzleCanvas(const tileorder::Canvas& canvas, std::span<const uint8_t> stream,
                     std::span<const uint8_t> palette, std::span<uint8_t> pixels) {
  if (!usable(canvas) || !holds(stream.size(), canvas.pixelCount, 1) ||
      !holds(pixels.size(), canvas.pixelCount, 4)) {
    return false;
  }
  const tileorder::IndexColors colors = tileorder::indexColors(palette);
  tileorder::unswizzleRows(canvas, stream, colors, 0, canvas.height, canvas.width, pixels);
  // Bytes of the stream beyond pixelCount belong to no pixel, so they are cut off before the
  // check.
  return tileorder::indexPastPalette(stream.first(static_cast<std::size_t>(canvas.pixelCount)),
                                     colors);
}

void swizzleCanvas(const tileorder::Canvas& canvas, std::span<const uint8_t> rowIndices,
                   std::span<uint8_t> stream) {
  if (!usable(canvas) || !holds(rowIndices.size(), canvas.pixelCount, 1) ||
      !holds(stream.size(), canvas.pixelCount, 1)) {
    return;
  }
  std::size_t at = 0;
  for (int32_t r = 0; r < canvas.height; ++r) {
    for (int32_t c = 0; c < canvas.width; ++c) {
      stream[static_cast<std::size_t>(tileorder::streamPosition(canvas, c, r))] = rowIndices[at++];
    }
  }
}

void cropCanvas(const tileorder::Canvas& canvas, std::span<uint8_t> pixels) {
  if (!usable(canvas) || !holds(pixels.size(), canvas.pixelCount, 4)) return;
  // A source row never starts before its destination, so rows go front to back.
  for (std::size_t r = 0; r < static_cast<std::size_t>(canvas.imageHeight); ++r) {
    // memmove, because the two rows can overlap: with width 4, image width 3 and no padding rows,
    // row 1 moves from bytes 16..27 to 12..23.
    std::memmove(
        pixels.data() + r * rowBytes(canvas.imageWidth),
        pixels.data() + (static_cast<std::size_t>(canvas.paddingRows) + r) * rowBytes(canvas.width),
        rowBytes(canvas.imageWidth));
  }
}

void fillAndPlace(const tileorder::Canvas& canvas, std::span<const uint8_t, 4> color,
                  std::span<const uint8_t> image, std::span<uint8_t> pixels) {
  const int64_t imagePixels = int64_t{canvas.imageWidth} * canvas.imageHeight;
  if (!usable(canvas) || !holds(image.size(), imagePixels, 4) ||
      !holds(pixels.size(), canvas.pixelCount, 4)) {
    return;
  }
  // The fill covers the image's area too, so it has to come before the rows are placed.
  for (int64_t i = 0; i < canvas.pixelCount; ++i) {
    std::copy(color.begin(), color.end(), pixels.begin() + i * 4);
  }
  for (std::size_t r = 0; r < static_cast<std::size_t>(canvas.imageHeight); ++r) {
    std::memcpy(
        pixels.data() + (static_cast<std::size_t>(canvas.paddingRows) + r) * rowBytes(canvas.width),
        image.data() + r * rowBytes(canvas.imageWidth), rowBytes(canvas.imageWidth));
  }
}

bool buildPalette(std::span<const uint8_t> pixels, std::vector<uint8_t>& palette,
                  std::span<uint8_t> rowIndices) {
  palette.clear();
  const std::size_t count = pixels.size() / 4;
  if (pixels.size() % 4 != 0 || rowIndices.size() < count) return false;
  for (std::size_t p = 0; p < count; ++p) {
    std::size_t entry = 0;
    // Stops at the first equal entry, or at the entry count when the colour is new.
    while (entry < palette.size() / 4 && std::memcmp(&palette[entry * 4], &pixels[p * 4], 4) != 0) {
      ++entry;
    }
    if (entry == palette.size() / 4) {
      // Entry 256 would not fit an index byte, so the 257th colour fails. Indices already written
      // stay in rowIndices; only the palette is emptied.
      if (entry == 256) {
        palette.clear();
        return false;
      }
      palette.insert(palette.end(), &pixels[p * 4], &pixels[p * 4] + 4);
    }
    rowIndices[p] = static_cast<uint8_t>(entry);
  }
  return true;
}

}  // namespace testsupport
