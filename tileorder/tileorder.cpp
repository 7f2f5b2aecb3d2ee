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

// The columns in units of a block (two blocks of side 4 for steps of 8), each unit's column parts
// counted up step by step with no table read: the column's bits inside the block count up by a
// carry through the row's bits between them.
struct ColumnUnits {
  ColumnUnits(const Walker& walk, size_t stepColumns)
      : columns(std::max(walk.side, stepColumns)),
        bytes(columns / walk.side * walk.blockBytes),
        mask(kSpread.column[walk.side - 1]),
        step(kSpread.column[stepColumns]) {}
  size_t next(size_t inUnit) const { return ((inUnit | ~mask) + step) & mask; }
  size_t columns;  // in a unit
  size_t bytes;    // of the stream from one unit to the next
  size_t mask;     // the column's bits inside a block
  size_t step;
};

// One tile's 16 pixels from the 16 stream bytes at `indices`, into four rows of `rowBytes`.
inline void unswizzleTile(const uint8_t* indices, const uint32_t* colors, uint8_t* out,
                          size_t rowBytes) {
  for (size_t k = 0; k < kTileSide * kTileSide; ++k) {
    std::memcpy(out + kTileRow[k] * rowBytes + kTileColumn[k] * kBytesPerPixel, &colors[indices[k]],
                kBytesPerPixel);
  }
}

// One call of a tile-row kernel: the whole tiles of four canvas rows, whose stream part starts
// at tiles, written one row after another into rows of rowBytes from out. ahead is the stream
// part of the four rows that come next, whose cache lines are asked for early: a row's tiles lie
// too far apart in the stream for the processor to foresee.
struct TileRowsJob {
  const uint8_t* tiles = nullptr;
  const uint8_t* ahead = nullptr;
  const uint32_t* colors = nullptr;
  uint8_t* out = nullptr;
  size_t rowBytes = 0;
  size_t wholeTiles = 0;
};

// The kernels take copies of the job and the walker: the stores through out could change them
// for all the compiler knows, which would have it read them again for every tile. The column
// parts come from ColumnUnits, measured faster than a table read per tile, which adds a load
// to those each tile waits on (indices, then colours).
void tileRowsScalar(const TileRowsJob& job, const Walker& walker) {
  const Walker walk = walker;
  const TileRowsJob j = job;
  uint8_t* out = j.out;
  const ColumnUnits units(walk, kTileSide);
  size_t t = 0;
  for (size_t unit = 0; t < j.wholeTiles; unit += units.bytes) {
    const size_t end = std::min(j.wholeTiles, t + units.columns / kTileSide);
    for (size_t inUnit = 0; t < end; ++t, out += kTileSide * kBytesPerPixel) {
      const size_t at = unit + inUnit;
      unswizzleTile(j.tiles + at, j.colors, out, j.rowBytes);
      inUnit = units.next(inUnit);
    }
  }
}

#ifdef TILEORDER_X86
// A tile's rows 0 and 1 are its bytes 0, 1, 4, 5 and 2, 3, 6, 7; rows 2 and 3 the same from byte
// 8 on. The indices are taken out of words of eight, which leaves the loads to the colours, and
// the colours are read one by one: a gather reads them no faster on the processors measured.

// The colours of bytes kFirst, kFirst + 1, kFirst + 4 and kFirst + 5 of eight.
template <unsigned kFirst>
[[gnu::target("sse4.1")]] inline __m128i fourColors(const uint32_t* colors, uint64_t bytes) {
  const auto at = [bytes](unsigned k) { return (bytes >> 8 * k) & 0xFF; };
  __m128i pixels = _mm_cvtsi32_si128(static_cast<int>(colors[at(kFirst)]));
  pixels = _mm_insert_epi32(pixels, static_cast<int>(colors[at(kFirst + 1)]), 1);
  pixels = _mm_insert_epi32(pixels, static_cast<int>(colors[at(kFirst + 4)]), 2);
  return _mm_insert_epi32(pixels, static_cast<int>(colors[at(kFirst + 5)]), 3);
}

[[gnu::target("sse4.1")]] inline void tileSse41(const uint8_t* tile, const uint32_t* colors,
                                                uint8_t* out, size_t rowBytes) {
  for (size_t half = 0; half < 2; ++half, out += 2 * rowBytes) {
    uint64_t bytes;
    std::memcpy(&bytes, tile + 8 * half, 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), fourColors<0>(colors, bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + rowBytes), fourColors<2>(colors, bytes));
  }
}

[[gnu::target("sse4.1")]] void tileRowsSse41(const TileRowsJob& job, const Walker& walker) {
  const Walker walk = walker;
  const TileRowsJob j = job;
  uint8_t* out = j.out;
  const ColumnUnits units(walk, kTileSide);
  size_t t = 0;
  for (size_t unit = 0; t < j.wholeTiles; unit += units.bytes) {
    const size_t end = std::min(j.wholeTiles, t + units.columns / kTileSide);
    for (size_t inUnit = 0; t < end; ++t, out += kTileSide * kBytesPerPixel) {
      const size_t at = unit + inUnit;
      _mm_prefetch(reinterpret_cast<const char*>(j.ahead + at), _MM_HINT_T0);
      tileSse41(j.tiles + at, j.colors, out, j.rowBytes);
      inUnit = units.next(inUnit);
    }
  }
}

// Byte k of eight, any of them in one instruction with BMI1's field extraction.
[[gnu::target("bmi")]] inline uint64_t byteOf(uint64_t bytes, unsigned k) {
  return k < 2 ? (bytes >> 8 * k) & 0xFF : _bextr_u64(bytes, 8 * k, 8);
}

// fourColors with the bytes taken out by byteOf.
template <unsigned kFirst>
[[gnu::target("sse4.1,bmi")]] inline __m128i fourColorsBmi(const uint32_t* colors, uint64_t bytes) {
  __m128i pixels = _mm_cvtsi32_si128(static_cast<int>(colors[byteOf(bytes, kFirst)]));
  pixels = _mm_insert_epi32(pixels, static_cast<int>(colors[byteOf(bytes, kFirst + 1)]), 1);
  pixels = _mm_insert_epi32(pixels, static_cast<int>(colors[byteOf(bytes, kFirst + 4)]), 2);
  return _mm_insert_epi32(pixels, static_cast<int>(colors[byteOf(bytes, kFirst + 5)]), 3);
}

// Two tiles side by side, whose 16 bytes each lie one after the other.
[[gnu::target("avx2,bmi")]] inline void tilePairAvx2(const uint8_t* pair, const uint32_t* colors,
                                                     uint8_t* out, size_t rowBytes) {
  for (size_t half = 0; half < 2; ++half, out += 2 * rowBytes) {
    uint64_t left;
    uint64_t right;
    std::memcpy(&left, pair + 8 * half, 8);
    std::memcpy(&right, pair + 16 + 8 * half, 8);
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out),
        _mm256_set_m128i(fourColorsBmi<0>(colors, right), fourColorsBmi<0>(colors, left)));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out + rowBytes),
        _mm256_set_m128i(fourColorsBmi<2>(colors, right), fourColorsBmi<2>(colors, left)));
  }
}

// Two tiles side by side at a time: columns from a multiple of eight have the second tile's 16
// bytes right after the first's, whether the two share a block (a side of 8 or more) or not.
[[gnu::target("avx2,bmi")]] void tileRowsAvx2(const TileRowsJob& job, const Walker& walker) {
  const Walker walk = walker;
  const TileRowsJob j = job;
  uint8_t* out = j.out;
  const ColumnUnits units(walk, 2 * kTileSide);
  const size_t pairedTiles = j.wholeTiles & ~size_t{1};
  size_t t = 0;
  for (size_t unit = 0; t < pairedTiles; unit += units.bytes) {
    const size_t end = std::min(pairedTiles, t + units.columns / kTileSide);
    for (size_t inUnit = 0; t < end; t += 2, out += 2 * kTileSide * kBytesPerPixel) {
      const size_t at = unit + inUnit;
      _mm_prefetch(reinterpret_cast<const char*>(j.ahead + at), _MM_HINT_T0);
      tilePairAvx2(j.tiles + at, j.colors, out, j.rowBytes);
      inUnit = units.next(inUnit);
    }
  }
  if (t < j.wholeTiles) {
    const size_t at = walk.columnPart(t * kTileSide);
    unswizzleTile(j.tiles + at, j.colors, out, j.rowBytes);
  }
}
#endif

using TileRows = void (*)(const TileRowsJob&, const Walker&);

// The kernel for the instruction set; the AVX2 one also wants BMI1, without which the SSE4.1 one
// stands in.
TileRows tileRowsFor(platform::Isa isa) {
#ifdef TILEORDER_X86
  if (platform::runs(isa)) {
    if (isa == platform::Isa::avx2 && __builtin_cpu_supports("bmi")) {
      return tileRowsAvx2;
    }
    if (isa != platform::Isa::scalar) return tileRowsSse41;
  }
#endif
  (void)isa;
  return tileRowsScalar;
}

// The largest byte: a plain maximum, which the compiler does many bytes at a time with the
// instruction set that the function is compiled for (the plain one: SSE2's 16).
uint8_t largestPlain(std::span<const uint8_t> bytes) {
  uint8_t largest = 0;
  for (const uint8_t byte : bytes) largest = std::max(largest, byte);
  return largest;
}

#ifdef TILEORDER_X86
[[gnu::target("avx2")]] uint8_t largestAvx2(std::span<const uint8_t> bytes) {
  uint8_t largest = 0;
  for (const uint8_t byte : bytes) largest = std::max(largest, byte);
  return largest;
}
#endif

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

int64_t streamPosition(const Canvas& canvas, int32_t column, int32_t row) {
  if (!usable(canvas) || column < 0 || column >= canvas.width || row < 0 || row >= canvas.height) {
    return -1;
  }
  const Walker walk(canvas);
  return static_cast<int64_t>(walk.rowPart(static_cast<size_t>(row)) +
                              walk.columnPart(static_cast<size_t>(column)));
}

namespace {

// Calls visit with the stream position of each padding pixel, row after row, while it returns
// true; false once it returned false.
template <typename Visit>
bool eachPadding(const Canvas& canvas, Visit visit) {
  const Walker walk(canvas);
  for (int32_t row = 0; row < canvas.height; ++row) {
    const size_t rowPart = walk.rowPart(static_cast<size_t>(row));
    const int32_t from = row < canvas.paddingRows ? 0 : canvas.imageWidth;
    for (int32_t column = from; column < canvas.width; ++column) {
      if (!visit(rowPart + walk.columnPart(static_cast<size_t>(column)))) return false;
    }
  }
  return true;
}

}  // namespace

bool paddingIs(const Canvas& canvas, std::span<const uint8_t> stream, uint8_t index) {
  if (!usable(canvas) || !holds(stream.size(), canvas.pixelCount, 1)) return false;
  return eachPadding(canvas, [&](size_t at) { return stream[at] == index; });
}

bool copyPadding(const Canvas& canvas, std::span<const uint8_t> from, std::span<uint8_t> to) {
  if (!usable(canvas) || !holds(from.size(), canvas.pixelCount, 1) ||
      !holds(to.size(), canvas.pixelCount, 1)) {
    return false;
  }
  return eachPadding(canvas, [&](size_t at) {
    to[at] = from[at];
    return true;
  });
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
    const TileRows tileRows = tileRowsFor(isa);
    const auto height = static_cast<size_t>(canvas.height);
    TileRowsJob job{.colors = table, .rowBytes = rowBytes, .wholeTiles = count / kTileSide};
    for (; end - r >= kTileSide; r += kTileSide, rowOut += kTileSide * rowBytes) {
      job.tiles = stream.data() + walk.rowPart(r);
      job.ahead = stream.data() + walk.rowPart(r + kTileSide < height ? r + kTileSide : r);
      job.out = rowOut;
      tileRows(job, walk);
      for (size_t c = job.wholeTiles * kTileSide; c < count; ++c) {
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

bool indexPastPalette(std::span<const uint8_t> stream, const IndexColors& colors,
                      platform::Isa isa) {
  if (colors.entries >= kIndexValues || stream.empty()) return false;
#ifdef TILEORDER_X86
  if (isa == platform::Isa::avx2 && platform::runs(isa))
    return largestAvx2(stream) >= colors.entries;
#endif
  (void)isa;
  return largestPlain(stream) >= colors.entries;
}

}  // namespace tileorder
