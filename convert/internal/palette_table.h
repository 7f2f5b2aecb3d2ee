// Inside the palette builder: the exact table of the colours seen so far, which every lookup
// path falls back on, and the tile kernels that the widest instruction sets use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/internal/palette.h"
#include "platform/cpu.h"
#include "tileorder/tileorder.h"

namespace convert {

// Returned by the lookups when the canvas holds one colour too many.
inline constexpr uint32_t kRefusedColor = 0xFFFFFFFFu;

// The exact table: every colour seen, in open addressing with linear probing. Eight times the
// most colours it ever holds, so a probe sequence stays short.
inline constexpr uint32_t kColorSlotBits = 11;
inline constexpr size_t kColorSlotCount = size_t{1} << kColorSlotBits;

// entry is the palette entry + 1, so that 0 marks a free slot whatever colour it holds.
struct ColorSlot {
  uint32_t color = 0;
  uint32_t entry = 0;
};

struct ColorTable {
  std::array<uint32_t, kMaxPaletteColors> colors{};  // the palette, 4 colour bytes each
  uint32_t count = 0;
  std::array<ColorSlot, kColorSlotCount> slots{};
};

// The colour's palette entry, appended to the palette when new; kRefusedColor when it is new
// and the palette is full.
uint32_t findOrAddColor(ColorTable& table, uint32_t color);

inline uint32_t colorAt(const uint8_t* pixel) {
  uint32_t color;
  std::memcpy(&color, pixel, sizeof color);
  return color;
}

// One image and its index stream, as the builder walks them.
struct IndexWalk {
  const tileorder::Canvas& canvas;
  const uint8_t* image;  // imageWidth * imageHeight pixels, rows in stored order
  size_t width;          // image width and height
  size_t height;
  const uint32_t* columnPart;  // stream position of image column c in the canvas's row 0
  uint8_t* stream;
};

// Every image pixel's palette entry to its place in the stream, four canvas rows and a whole
// tile or two (16 or 32 stream bytes) at a time, with the palette built into `table` (which holds
// the first pixel's colour already) in the same order as the plain code. For a canvas with a
// block side of 4 or more and an instruction set the processor runs (SSE4.1 or AVX2); false when
// the canvas holds more than 256 colours.
bool buildIndexTiles(const IndexWalk& walk, ColorTable& table, platform::Isa isa);

}  // namespace convert
