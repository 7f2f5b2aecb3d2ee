// The palette builder of paletted import: collects the canvas's colours in order of first
// appearance, at most 256 of them, and gives every canvas pixel its palette index.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace convert {

// Index bytes select at most 256 entries.
inline constexpr int kMaxPaletteColors = 256;

// Scans the canvas pixels (4 bytes each, canvas row order) once. On success palette holds the
// distinct colours, 4 bytes each, in order of first appearance (entry 0 is pixel 0's colour) and
// rowIndices[i] is the entry of pixel i; an empty canvas gives an empty palette. false when the
// canvas holds more than 256 colours. Colours are compared on all four bytes.
bool buildPalette(std::span<const uint8_t> pixels, std::vector<uint8_t>& palette,
                  std::span<uint8_t> rowIndices);

}  // namespace convert
