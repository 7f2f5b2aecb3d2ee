#include "tileorder/tileorder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace tileorder {
namespace {

// The smallest side that rounding produces; sides 1 to 4 cannot reach it within twice themselves.
constexpr int32_t kMinRoundedSide = 8;

// A stream byte selects one of this many palette entries.
constexpr size_t kIndexValues = 256;

constexpr size_t kBytesPerPixel = 4;

// Moves bit k of the low 16 bits of x to bit 2k.
constexpr uint32_t spreadBits(uint32_t x) {
  x &= 0xFFFFu;
  x = (x | (x << 8)) & 0x00FF00FFu;
  x = (x | (x << 4)) & 0x0F0F0F0Fu;
  x = (x | (x << 2)) & 0x33333333u;
  x = (x | (x << 1)) & 0x55555555u;
  return x;
}

// The column and the row part of the tile step for every offset inside a block, so that a
// canvas row is walked in order with two table reads per pixel.
struct SpreadTables {
  std::array<uint32_t, kMaxBlockSide> column{};
  std::array<uint32_t, kMaxBlockSide> row{};
};

constexpr SpreadTables makeSpreadTables() {
  SpreadTables tables;
  for (uint32_t i = 0; i < kMaxBlockSide; ++i) {
    tables.column[i] = spreadBits(i);
    tables.row[i] = spreadBits(i) << 1;
  }
  return tables;
}

constexpr SpreadTables kSpread = makeSpreadTables();

// Whether the canvas is one that planCanvas accepted with at least one pixel. Checked by every
// kernel, so that a hand-made or damaged canvas cannot lead a walk outside its spans.
bool usable(const Canvas& canvas) {
  if (canvas.width <= 0 || canvas.height <= 0) return false;
  const int32_t shorter = std::min(canvas.width, canvas.height);
  const int32_t longer = std::max(canvas.width, canvas.height);
  if (canvas.blockSide != shorter || shorter > kMaxBlockSide ||
      !std::has_single_bit(static_cast<uint32_t>(shorter)) || longer % shorter != 0) {
    return false;
  }
  if (canvas.pixelCount != int64_t{canvas.width} * canvas.height) return false;
  return canvas.imageWidth >= 0 && canvas.imageWidth <= canvas.width && canvas.imageHeight >= 0 &&
         canvas.paddingRows >= 0 && canvas.paddingRows <= canvas.height - canvas.imageHeight;
}

// Whether a span holds count items of itemBytes each; compared by division so nothing overflows.
bool holds(size_t spanBytes, int64_t count, size_t itemBytes) {
  return count >= 0 && static_cast<uint64_t>(spanBytes / itemBytes) >= static_cast<uint64_t>(count);
}

}  // namespace

int32_t roundCanvasSide(int32_t side) {
  if (side < 1 || side > kMaxBlockSide || 2 * side - 1 < kMinRoundedSide) return side;
  int32_t rounded = kMinRoundedSide;
  while (rounded < side) rounded *= 2;
  return rounded;
}

bool planCanvas(int32_t imageWidth, int32_t imageHeight, Canvas& canvas) {
  canvas = Canvas{};
  canvas.imageWidth = imageWidth;
  canvas.imageHeight = imageHeight;
  if (imageWidth < 0 || imageHeight < 0) return false;
  canvas.width = roundCanvasSide(imageWidth);
  canvas.height = roundCanvasSide(imageHeight);
  canvas.paddingRows = canvas.height - imageHeight;
  canvas.paddingColumns = canvas.width - imageWidth;
  if (canvas.width == 0 || canvas.height == 0) return true;

  const int32_t shorter = std::min(canvas.width, canvas.height);
  const int32_t longer = std::max(canvas.width, canvas.height);
  if (shorter > kMaxBlockSide || !std::has_single_bit(static_cast<uint32_t>(shorter)) ||
      longer % shorter != 0) {
    return false;
  }
  canvas.pixelCount = int64_t{canvas.width} * canvas.height;
  canvas.blockSide = shorter;
  return true;
}

uint32_t tileStep(uint32_t column, uint32_t row) {
  return spreadBits(column) | (spreadBits(row) << 1);
}

int64_t streamPosition(const Canvas& canvas, int32_t column, int32_t row) {
  if (!usable(canvas) || column < 0 || column >= canvas.width || row < 0 || row >= canvas.height) {
    return -1;
  }
  const int32_t side = canvas.blockSide;
  // One of the two quotients is always 0: the blocks lie along the longer side only.
  const int64_t block = row / side + column / side;
  return block * side * side + (kSpread.column[column % side] | kSpread.row[row % side]);
}

bool unswizzleCanvas(const Canvas& canvas, std::span<const uint8_t> stream,
                     std::span<const uint8_t> palette, std::span<uint8_t> pixels) {
  if (!usable(canvas) || !holds(stream.size(), canvas.pixelCount, 1) ||
      !holds(pixels.size(), canvas.pixelCount, kBytesPerPixel)) {
    return false;
  }
  // Every possible index byte gets a colour; those past the palette's end stay 00 00 00 00.
  std::array<uint32_t, kIndexValues> colors{};
  const size_t entries = std::min(palette.size() / kBytesPerPixel, kIndexValues);
  for (size_t i = 0; i < entries; ++i) {
    std::memcpy(&colors[i], palette.data() + i * kBytesPerPixel, kBytesPerPixel);
  }

  const size_t side = static_cast<size_t>(canvas.blockSide);
  const size_t blockBytes = side * side;
  const size_t blocksPerRow = static_cast<size_t>(canvas.width) / side;
  uint8_t* out = pixels.data();
  bool missing = false;
  for (size_t r = 0; r < static_cast<size_t>(canvas.height); ++r) {
    const uint8_t* block = stream.data() + (r / side) * blockBytes + kSpread.row[r % side];
    for (size_t b = 0; b < blocksPerRow; ++b, block += blockBytes) {
      for (size_t c = 0; c < side; ++c, out += kBytesPerPixel) {
        const uint8_t index = block[kSpread.column[c]];
        missing |= index >= entries;
        std::memcpy(out, &colors[index], kBytesPerPixel);
      }
    }
  }
  return missing;
}

void swizzleCanvas(const Canvas& canvas, std::span<const uint8_t> rowIndices,
                   std::span<uint8_t> stream) {
  if (!usable(canvas) || !holds(rowIndices.size(), canvas.pixelCount, 1) ||
      !holds(stream.size(), canvas.pixelCount, 1)) {
    return;
  }
  const size_t side = static_cast<size_t>(canvas.blockSide);
  const size_t blockBytes = side * side;
  const size_t blocksPerRow = static_cast<size_t>(canvas.width) / side;
  const uint8_t* in = rowIndices.data();
  for (size_t r = 0; r < static_cast<size_t>(canvas.height); ++r) {
    uint8_t* block = stream.data() + (r / side) * blockBytes + kSpread.row[r % side];
    for (size_t b = 0; b < blocksPerRow; ++b, block += blockBytes) {
      for (size_t c = 0; c < side; ++c) block[kSpread.column[c]] = *in++;
    }
  }
}

void cropCanvas(const Canvas& canvas, std::span<uint8_t> pixels) {
  if (!usable(canvas) || !holds(pixels.size(), canvas.pixelCount, kBytesPerPixel)) return;
  const size_t imageRowBytes = static_cast<size_t>(canvas.imageWidth) * kBytesPerPixel;
  const size_t canvasRowBytes = static_cast<size_t>(canvas.width) * kBytesPerPixel;
  // A source row never starts before its destination, so rows go front to back.
  for (size_t r = 0; r < static_cast<size_t>(canvas.imageHeight); ++r) {
    std::memmove(pixels.data() + r * imageRowBytes,
                 pixels.data() + (canvas.paddingRows + r) * canvasRowBytes, imageRowBytes);
  }
}

void fillAndPlace(const Canvas& canvas, std::span<const uint8_t, 4> color,
                  std::span<const uint8_t> image, std::span<uint8_t> pixels) {
  const int64_t imagePixels = int64_t{canvas.imageWidth} * canvas.imageHeight;
  if (!usable(canvas) || !holds(image.size(), imagePixels, kBytesPerPixel) ||
      !holds(pixels.size(), canvas.pixelCount, kBytesPerPixel)) {
    return;
  }
  uint8_t* out = pixels.data();
  for (int64_t i = 0; i < canvas.pixelCount; ++i, out += kBytesPerPixel) {
    std::memcpy(out, color.data(), kBytesPerPixel);
  }
  const size_t imageRowBytes = static_cast<size_t>(canvas.imageWidth) * kBytesPerPixel;
  const size_t canvasRowBytes = static_cast<size_t>(canvas.width) * kBytesPerPixel;
  for (size_t r = 0; r < static_cast<size_t>(canvas.imageHeight); ++r) {
    std::memcpy(pixels.data() + (canvas.paddingRows + r) * canvasRowBytes,
                image.data() + r * imageRowBytes, imageRowBytes);
  }
}

}  // namespace tileorder
