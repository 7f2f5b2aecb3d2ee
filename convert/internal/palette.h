// The palette builder of paletted import: collects the canvas's colours in order of first
// appearance, at most 256 of them, and puts every canvas pixel's palette index at its place in
// the index stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/cpu.h"
#include "tileorder/tileorder.h"

namespace convert {

// Index bytes select at most 256 entries.
inline constexpr int kMaxPaletteColors = 256;

// One scan of the canvas that placing the image (imageWidth * imageHeight pixels, rows in stored
// order) into a fill of its first pixel's colour would give, without making that canvas: palette
// entries in order of first appearance on the canvas (entry 0 is its first pixel's colour,
// colours compared on all four bytes), and every index straight to its place in the index stream
// (pixelCount bytes), padding included. An empty canvas gives an empty palette. false when the
// canvas holds more than 256 colours, cannot be walked, or a span is too short. Every
// instruction set gives the same bytes; one the processor lacks is done by the plain code.
bool buildIndexStream(const tileorder::Canvas& canvas, std::span<const uint8_t> image,
                      std::vector<uint8_t>& palette, std::span<uint8_t> stream,
                      platform::Isa isa = platform::widestIsa());

}  // namespace convert
