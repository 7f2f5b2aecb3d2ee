// The fuzz targets' reference model of the converters: the split of a fuzz input into its
// choices and the file, plain readings of the file's fields, run-length decoding a byte at a
// time, and the check that turns a broken promise into a crash libFuzzer keeps. With the
// canvas, tile-order and TGA builders of tests/support, which the tests use as well, it follows
// the file formats pixel by pixel and byte by byte, without the product's tables or shortcuts,
// so that a fault there shows as a difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/reference.h"

namespace fuzzsupport {

using Bytes = std::vector<uint8_t>;

// A converter target's input: one byte of choices, then the file. Bit 0 of the choice byte picks
// the PC variant (else Xbox), bit 1 the Compressed flag (paletted output, texin only).
struct FuzzInput {
  bool pc = false;
  bool paletted = false;
  std::span<const uint8_t> file;
};

// false for an empty input, which holds no choice byte.
bool splitInput(const uint8_t* data, std::size_t size, FuzzInput& input);

// Prints what failed and aborts, so libFuzzer saves the input.
void check(bool ok, const char* what);

// Little-endian u16 and u32 at offset, 0 for bytes past the input's end (the converters read a
// short header as zeros).
uint32_t u16At(std::span<const uint8_t> bytes, std::size_t offset);
uint32_t u32At(std::span<const uint8_t> bytes, std::size_t offset);

// count bytes from offset on, zeros for those past the input's end.
Bytes bytesAt(std::span<const uint8_t> bytes, std::size_t offset, std::size_t count);

// Whether a header declares sides that the converters accept but that are too large to fuzz
// fast: such images are mostly zeros read past the input's end.
bool tooSlow(uint64_t width, uint64_t height);

// Run-length packets read one byte at a time: a run packet's pixel repeated, a raw packet's
// bytes copied, each cut where out or in ends; a run packet cut inside its pixel repeats the
// bytes it has, zeros for the rest. Returns the bytes of out produced; the rest of out is left as
// it was.
std::size_t referenceRleDecode(std::span<const uint8_t> in, Bytes& out);

}  // namespace fuzzsupport
