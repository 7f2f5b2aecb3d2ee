// The palette builder of paletted import: collects the canvas's colours in order of first
// appearance, at most 256 of them, and gives every canvas pixel its palette index.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tileorder/tileorder.h"

namespace convert {

// Index bytes select at most 256 entries.
inline constexpr int kMaxPaletteColors = 256;

// Scans the canvas pixels (4 bytes each, canvas row order) once. On success palette holds the
// distinct colours, 4 bytes each, in order of first appearance (entry 0 is pixel 0's colour) and
// rowIndices[i] is the entry of pixel i; an empty canvas gives an empty palette. false when the
// canvas holds more than 256 colours. Colours are compared on all four bytes.
bool buildPalette(std::span<const uint8_t> pixels, std::vector<uint8_t>& palette,
                  std::span<uint8_t> rowIndices);

// The same scan for the canvas that placing the image (imageWidth * imageHeight pixels, rows in
// stored order) into a fill of its first pixel's colour would give, without making that canvas:
// every index goes straight to its place in the index stream (pixelCount bytes), padding
// included. The palette and the stream are those of buildPalette followed by the swizzle walk.
// false when the canvas holds more than 256 colours, cannot be walked, or a span is too short.
bool buildIndexStream(const tileorder::Canvas& canvas, std::span<const uint8_t> image,
                      std::vector<uint8_t>& palette, std::span<uint8_t> stream);

}  // namespace convert
