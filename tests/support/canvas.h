// Whole-canvas helpers that tests build their expectations with: the index stream of a whole
// canvas turned to colours and back, the image cropped out of its canvas or placed into one, and
// the plain first-match palette. The converters work a band or a pass at a time instead; these
// stand for the long way round, on the tile order's public positions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tileorder/tileorder.h"

namespace testsupport {

// The canvas of an image of these sides, which the test expects the tile order to cover.
tileorder::Canvas plannedCanvas(int32_t width, int32_t height);

// count bytes from a seeded generator, the same on every run.
std::vector<uint8_t> seededBytes(size_t count, uint32_t seed);

// Every canvas pixel gets the palette colour (4 bytes) its index in the stream selects, by the
// tile order's band kernel over all rows. An index at or past the palette's end gives
// 00 00 00 00 and makes the result true. stream: pixelCount bytes; pixels: pixelCount * 4. A
// canvas planCanvas would not make, or a span too short, writes nothing and gives false.
bool unswizzleCanvas(const tileorder::Canvas& canvas, std::span<const uint8_t> stream,
                     std::span<const uint8_t> palette, std::span<uint8_t> pixels);

// The palette index of every canvas pixel, given in canvas row order (pixelCount bytes), to its
// place in the index stream (pixelCount bytes); nothing written for a bad canvas or span.
void swizzleCanvas(const tileorder::Canvas& canvas, std::span<const uint8_t> rowIndices,
                   std::span<uint8_t> stream);

// Crop in place: afterwards the first imageWidth * imageHeight * 4 bytes of the canvas pixels
// are the image's rows in stored order, without padding.
void cropCanvas(const tileorder::Canvas& canvas, std::span<uint8_t> pixels);

// Fill every canvas pixel with the 4-byte colour, then place the image's pixels
// (imageWidth * imageHeight * 4 bytes, rows in stored order) into it.
void fillAndPlace(const tileorder::Canvas& canvas, std::span<const uint8_t, 4> color,
                  std::span<const uint8_t> image, std::span<uint8_t> pixels);

// The distinct colours of the pixels (4 bytes each) in order of first appearance, at most 256,
// and rowIndices[i] the entry of pixel i; an empty input gives an empty palette. false when
// there are more than 256 colours or a span does not fit.
bool buildPalette(std::span<const uint8_t> pixels, std::vector<uint8_t>& palette,
                  std::span<uint8_t> rowIndices);

}  // namespace testsupport
