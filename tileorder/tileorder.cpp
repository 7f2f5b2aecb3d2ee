#include "tileorder/tileorder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "formats/image.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TILEORDER_X86 1
#endif

namespace tileorder {
namespace {

// The smallest side that rounding produces; sides 1 to 4 cannot reach it within twice themselves.
constexpr int32_t kMinRoundedSide = 8;

constexpr size_t kBytesPerPixel = formats::kBytesPerPixel;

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

// The tile: a 4 x 4 square of a block whose 16 indices lie together in the stream, in this
// order of (column, row) offsets.
constexpr size_t kTileSide = 4;
constexpr std::array<uint8_t, 16> kTileColumn = {0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3};
constexpr std::array<uint8_t, 16> kTileRow = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};

// The stream position of canvas pixel (c, r) is rowPart(r) + columnPart(c): the block's start
// comes from the one of the two that runs along the blocks, and the tile-order bits of column
// and row never overlap.
struct Walker {
  explicit Walker(const Canvas& canvas)
      : side(static_cast<size_t>(canvas.blockSide)),
        shift(static_cast<unsigned>(std::countr_zero(side))),
        blockBytes(side * side) {}
  size_t rowPart(size_t r) const { return (r >> shift) * blockBytes + kSpread.row[r & (side - 1)]; }
  size_t columnPart(size_t c) const {
    return (c >> shift) * blockBytes + kSpread.column[c & (side - 1)];
  }
  size_t side;
  unsigned shift;
  size_t blockBytes;
};

// One tile's 16 pixels from the 16 stream bytes at `indices`, into four rows of `rowBytes`.
inline void unswizzleTile(const uint8_t* indices, const uint32_t* colors, uint8_t* out,
                          size_t rowBytes) {
  for (size_t k = 0; k < kTileSide * kTileSide; ++k) {
    std::memcpy(out + kTileRow[k] * rowBytes + kTileColumn[k] * kBytesPerPixel, &colors[indices[k]],
                kBytesPerPixel);
  }
}

// The whole tiles of four canvas rows whose stream part starts at base, one after another into
// rows of rowBytes from out.
void tileRowsScalar(const uint8_t* base, const Walker& walk, const uint32_t* colors, uint8_t* out,
                    size_t rowBytes, size_t wholeTiles) {
  for (size_t t = 0; t < wholeTiles; ++t, out += kTileSide * kBytesPerPixel) {
    unswizzleTile(base + walk.columnPart(t * kTileSide), colors, out, rowBytes);
  }
}

#ifdef TILEORDER_X86
// A tile's bytes row by row: row j's four indices are its bytes 0, 1, 4, 5, moved on by 2 for
// an odd row and by 8 for the lower two rows.
#define TILEORDER_ROW_ORDER 0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15

// Four colours of the indices in the low 32 bits of four, as one vector. The colours are read
// one by one: a gather reads them no faster on the processors measured.
[[gnu::target("sse4.1")]] inline __m128i fourColors(const uint32_t* colors, uint64_t indices) {
  __m128i pixels = _mm_cvtsi32_si128(static_cast<int>(colors[indices & 0xFF]));
  pixels = _mm_insert_epi32(pixels, static_cast<int>(colors[(indices >> 8) & 0xFF]), 1);
  pixels = _mm_insert_epi32(pixels, static_cast<int>(colors[(indices >> 16) & 0xFF]), 2);
  return _mm_insert_epi32(pixels, static_cast<int>(colors[(indices >> 24) & 0xFF]), 3);
}

[[gnu::target("sse4.1")]] void tileRowsSse41(const uint8_t* base, const Walker& walk,
                                             const uint32_t* colors, uint8_t* out, size_t rowBytes,
                                             size_t wholeTiles) {
  const __m128i rowOrder = _mm_setr_epi8(TILEORDER_ROW_ORDER);
  for (size_t t = 0; t < wholeTiles; ++t, out += kTileSide * kBytesPerPixel) {
    const auto* tile = reinterpret_cast<const __m128i*>(base + walk.columnPart(t * kTileSide));
    const __m128i byRow = _mm_shuffle_epi8(_mm_loadu_si128(tile), rowOrder);
    const auto upper = static_cast<uint64_t>(_mm_cvtsi128_si64(byRow));
    const auto lower = static_cast<uint64_t>(_mm_extract_epi64(byRow, 1));
    const uint64_t rows[4] = {upper, upper >> 32, lower, lower >> 32};
    for (size_t j = 0; j < kTileSide; ++j) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j * rowBytes), fourColors(colors, rows[j]));
    }
  }
}

// Two tiles side by side at a time: columns from a multiple of eight have the second tile's 16
// bytes right after the first's, whether the two share a block (a side of 8 or more) or not.
[[gnu::target("avx2")]] void tileRowsAvx2(const uint8_t* base, const Walker& walk,
                                          const uint32_t* colors, uint8_t* out, size_t rowBytes,
                                          size_t wholeTiles) {
  const __m256i rowOrder = _mm256_setr_epi8(TILEORDER_ROW_ORDER, TILEORDER_ROW_ORDER);
  size_t t = 0;
  for (; t + 2 <= wholeTiles; t += 2, out += 2 * kTileSide * kBytesPerPixel) {
    const auto* pair = reinterpret_cast<const __m256i*>(base + walk.columnPart(t * kTileSide));
    const __m256i byRow = _mm256_shuffle_epi8(_mm256_loadu_si256(pair), rowOrder);
    const __m128i left = _mm256_castsi256_si128(byRow);
    const __m128i right = _mm256_extracti128_si256(byRow, 1);
    const auto leftUpper = static_cast<uint64_t>(_mm_cvtsi128_si64(left));
    const auto leftLower = static_cast<uint64_t>(_mm_extract_epi64(left, 1));
    const auto rightUpper = static_cast<uint64_t>(_mm_cvtsi128_si64(right));
    const auto rightLower = static_cast<uint64_t>(_mm_extract_epi64(right, 1));
    const uint64_t rows[4][2] = {{leftUpper, rightUpper},
                                 {leftUpper >> 32, rightUpper >> 32},
                                 {leftLower, rightLower},
                                 {leftLower >> 32, rightLower >> 32}};
    for (size_t j = 0; j < kTileSide; ++j) {
      const __m256i pixels =
          _mm256_set_m128i(fourColors(colors, rows[j][1]), fourColors(colors, rows[j][0]));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j * rowBytes), pixels);
    }
  }
  for (; t < wholeTiles; ++t, out += kTileSide * kBytesPerPixel) {
    unswizzleTile(base + walk.columnPart(t * kTileSide), colors, out, rowBytes);
  }
}
#undef TILEORDER_ROW_ORDER
#endif

using TileRows = void (*)(const uint8_t*, const Walker&, const uint32_t*, uint8_t*, size_t, size_t);

TileRows tileRowsFor(platform::Isa isa) {
#ifdef TILEORDER_X86
  if (platform::runs(isa)) {
    if (isa == platform::Isa::avx2) return tileRowsAvx2;
    if (isa == platform::Isa::sse41) return tileRowsSse41;
  }
#endif
  (void)isa;
  return tileRowsScalar;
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
  const Walker walk(canvas);
  return static_cast<int64_t>(walk.rowPart(static_cast<size_t>(row)) +
                              walk.columnPart(static_cast<size_t>(column)));
}

// Every possible index byte gets a colour; those past the palette's end stay 00 00 00 00.
IndexColors indexColors(std::span<const uint8_t> palette) {
  IndexColors table;
  table.entries = std::min(palette.size() / kBytesPerPixel, kIndexValues);
  for (size_t i = 0; i < table.entries; ++i) {
    std::memcpy(&table.colors[i], palette.data() + i * kBytesPerPixel, kBytesPerPixel);
  }
  return table;
}

bool unswizzleRows(const Canvas& canvas, std::span<const uint8_t> stream, const IndexColors& colors,
                   int32_t firstRow, int32_t rowCount, int32_t columns, std::span<uint8_t> out,
                   platform::Isa isa) {
  if (firstRow < 0 || rowCount < 0 || int64_t{rowCount} > int64_t{canvas.height} - firstRow ||
      columns < 0 || columns > canvas.width) {
    return false;
  }
  if (rowCount == 0 || columns == 0) return true;  // also the rows of an empty canvas
  if (!usable(canvas) || !holds(stream.size(), canvas.pixelCount, 1) ||
      !holds(out.size(), int64_t{rowCount} * columns, kBytesPerPixel)) {
    return false;
  }
  const Walker walk(canvas);
  const size_t rowBytes = static_cast<size_t>(columns) * kBytesPerPixel;
  const auto count = static_cast<size_t>(columns);
  const uint32_t* table = colors.colors.data();
  uint8_t* rowOut = out.data();
  auto r = static_cast<size_t>(firstRow);
  const size_t end = r + static_cast<size_t>(rowCount);
  // Single rows up to a whole tile row, then four rows at a time, then the rest one by one.
  const auto oneRow = [&](size_t row) {
    const uint8_t* base = stream.data() + walk.rowPart(row);
    for (size_t c = 0; c < count; ++c, rowOut += kBytesPerPixel) {
      std::memcpy(rowOut, &table[base[walk.columnPart(c)]], kBytesPerPixel);
    }
  };
  if (walk.side >= kTileSide) {
    for (; r < end && r % kTileSide != 0; ++r) oneRow(r);
    const size_t wholeTiles = count / kTileSide;
    const TileRows tileRows = tileRowsFor(isa);
    for (; end - r >= kTileSide; r += kTileSide, rowOut += kTileSide * rowBytes) {
      tileRows(stream.data() + walk.rowPart(r), walk, table, rowOut, rowBytes, wholeTiles);
      for (size_t c = wholeTiles * kTileSide; c < count; ++c) {
        for (size_t k = 0; k < kTileSide; ++k) {
          const uint8_t index = stream[walk.rowPart(r + k) + walk.columnPart(c)];
          std::memcpy(rowOut + k * rowBytes + c * kBytesPerPixel, &table[index], kBytesPerPixel);
        }
      }
    }
  }
  for (; r < end; ++r) oneRow(r);
  return true;
}

bool indexPastPalette(std::span<const uint8_t> stream, const IndexColors& colors) {
  if (colors.entries >= kIndexValues) return false;
  // A plain maximum, which the compiler does many bytes at a time.
  uint8_t largest = 0;
  for (const uint8_t index : stream) largest = std::max(largest, index);
  return !stream.empty() && largest >= colors.entries;
}

}  // namespace tileorder
