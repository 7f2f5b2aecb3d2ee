// Plain references that tests and fuzzers share: the canvas and tile order of a paletted image
// and the origin flip of a TGA, worked out pixel by pixel and bit by bit without the product's
// tables or shortcuts, so that a fault there shows as a difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// The canvas of a paletted image: each side rounded up to the next of 8, 16, ..., 1024 when it
// is from 5 to 1024, else kept; covered by square blocks of the shorter side along the longer.
struct ReferenceCanvas {
  uint64_t width = 0;
  uint64_t height = 0;
  uint64_t side = 0;      // the block side
  bool tileable = false;  // blocks of that side cover it in tile order (or it is empty)
};
ReferenceCanvas referenceCanvas(uint64_t imageWidth, uint64_t imageHeight);

// Where the index stream keeps the canvas pixel at (column, row): its block's start, then the
// pixel's step in the quadrant order, column bits at the even places and row bits at the odd.
uint64_t referencePosition(const ReferenceCanvas& canvas, uint64_t column, uint64_t row);

// width x height pixels stored with the origin that descriptor bits 4 (right) and 5 (top) give,
// pixel by pixel into bottom row first, left to right.
std::vector<uint8_t> referenceBottomLeft(std::size_t width, std::size_t height,
                                         uint8_t descriptor, const std::vector<uint8_t>& pixels);

}  // namespace testsupport
