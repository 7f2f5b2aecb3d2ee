// The canvas of a paletted image and the quadrant (Morton) order in which its index stream is
// stored: canvas rounding, the covering with square blocks along the longer side, each pixel's
// stream position and the kernel that turns a band of the index stream into colours. Nothing
// here touches files or the console.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/cpu.h"

namespace tileorder {

// Ten base-4 levels (512 down to 1) reach a block side of 1024 and no further.
inline constexpr int32_t kMaxBlockSide = 1024;

// Canvas rounding of one image side: the first of 8, 16, ..., 1024 that is at least the side and
// less than twice it; any other side (0 to 4, above 1024, negative) stays as it is.
int32_t roundCanvasSide(int32_t side);

// Geometry of one paletted image's canvas. The image's stored row r is canvas row
// paddingRows + r; its column c is canvas column c.
struct Canvas {
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t width = 0;   // canvas width
  int32_t height = 0;  // canvas height
  int32_t paddingRows = 0;
  int32_t paddingColumns = 0;
  int64_t pixelCount = 0;  // canvas pixels, also the length of the index stream
  int32_t blockSide = 0;   // the shorter canvas side, the width when square
};

// Rounds both sides and lays out the blocks. false when the walk cannot cover the canvas: a
// negative side, a shorter side that is not a power of two from 1 to 1024, or a longer side
// that is no whole multiple of the shorter. A side of 0 gives an empty canvas, which is fine.
bool planCanvas(int32_t imageWidth, int32_t imageHeight, Canvas& canvas);

// Position in the index stream of the canvas pixel at (column, row).
int64_t streamPosition(const Canvas& canvas, int32_t column, int32_t row);

// The canvas padding: the pixels that hold none of the image's, the rows before paddingRows and
// the columns from imageWidth on. Whether every padding index of the stream is `index`; false
// too for a canvas or a stream that does not fit.
bool paddingIs(const Canvas& canvas, std::span<const uint8_t> stream, uint8_t index);

// Each padding index of `from` copied to its place in `to`, two streams of the canvas; false,
// with nothing copied, for a canvas or spans that do not fit.
bool copyPadding(const Canvas& canvas, std::span<const uint8_t> from, std::span<uint8_t> to);

// A stream byte selects one of this many palette entries.
inline constexpr size_t kIndexValues = 256;

// The colour of every possible index byte: the palette's entries, then 00 00 00 00 for the
// bytes past its end, so that nothing is read past the palette.
struct IndexColors {
  std::array<uint32_t, kIndexValues> colors{};  // 4 colour bytes each, in memory order
  size_t entries = 0;                           // entries the palette holds (at most 256)
};
IndexColors indexColors(std::span<const uint8_t> palette);

// The unswizzle kernel for a band of canvas rows: rows firstRow to firstRow + rowCount - 1, their
// first `columns` pixels, get the colours of their indices, written one band row after another
// (columns * 4 bytes each) to out; no rows or no columns write nothing. false, and nothing
// written, when the rows or columns lie outside the canvas or a span is too short. Every
// instruction set gives the same bytes; one the processor lacks is done by the plain code.
bool unswizzleRows(const Canvas& canvas, std::span<const uint8_t> stream, const IndexColors& colors,
                   int32_t firstRow, int32_t rowCount, int32_t columns, std::span<uint8_t> out,
                   platform::Isa isa = platform::widestIsa());

// Whether some index of the stream names no palette entry; the same answer on every instruction
// set.
bool indexPastPalette(std::span<const uint8_t> stream, const IndexColors& colors,
                      platform::Isa isa = platform::widestIsa());

}  // namespace tileorder
