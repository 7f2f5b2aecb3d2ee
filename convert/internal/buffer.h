// Buffers sized from headers, whose allocation may fail without ending the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/files.h"
#include "platform/memory.h"

namespace convert {

// A byte buffer whose bytes start undefined: every use fills it whole before reading it, which
// spares a pass of zeros over images of up to 2 GB.
struct Buffer {
  std::unique_ptr<uint8_t, platform::ReleaseBytes> bytes;
  std::size_t size = 0;
  std::span<uint8_t> span() const { return {bytes.get(), size}; }
};

// Sizes a buffer; false when the memory cannot be had.
bool allocate(Buffer& buffer, int64_t size);
bool allocate(std::vector<uint8_t>& buffer, int64_t size);

// count bytes of the input from offset on into out (count bytes), zeros for those it lacks.
void copyOrZero(std::span<const uint8_t> input, uint64_t offset, std::span<uint8_t> out);

// The part of count bytes from offset on that the input holds, and the zeros that follow it.
platform::Piece pieceOf(std::span<const uint8_t> input, uint64_t offset, uint64_t count);

// The pieces one after another, zeros included, in one buffer; empty when the memory cannot be
// had (for an output of any size, which is never empty).
std::vector<uint8_t> joinPieces(std::span<const platform::Piece> pieces);

}  // namespace convert
