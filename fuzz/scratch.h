// What the fuzz targets share: the split of a fuzz input into its choices and the file, a folder
// of the process's own for the converters' files, whole file reads and writes, the check that
// turns a broken promise into a crash libFuzzer keeps, and plain references for the results.
// The references follow the file formats pixel by pixel and byte by byte, without the product's
// tables or shortcuts, so that a fault there shows as a difference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzzsupport {

using Bytes = std::vector<uint8_t>;

// A converter target's input: one byte of choices, then the file. Bit 0 of the choice byte picks
// the PC variant (else Xbox), bit 1 the Compressed flag (paletted output, texin only).
struct FuzzInput {
  bool pc = false;
  bool compressed = false;
  std::span<const uint8_t> file;
};

// false for an empty input, which holds no choice byte.
bool splitInput(const uint8_t* data, std::size_t size, FuzzInput& input);

// A fresh folder under $TMPDIR (or /tmp), made on first use and removed with everything in it
// when the process exits normally. Each fuzzer process has its own, so jobs never collide.
const std::string& scratchDir();

bool writeBytes(const std::string& path, std::span<const uint8_t> bytes);
// false when the file is missing; bytes is then empty.
bool readBytes(const std::string& path, Bytes& bytes);
void removeFile(const std::string& path);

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

// Run-length packets read one byte at a time: a run packet's pixel repeated, a raw packet's
// bytes copied, each cut where out or in ends; a run packet without its whole pixel ends the
// decoding. Returns the bytes of out produced; the rest of out is left as it was.
std::size_t referenceRleDecode(std::span<const uint8_t> in, Bytes& out);

// width x height pixels stored with the origin that descriptor bits 4 (right) and 5 (top) give,
// pixel by pixel into bottom row first, left to right.
Bytes referenceBottomLeft(std::size_t width, std::size_t height, uint8_t descriptor,
                          const Bytes& pixels);

// The TGA that texout writes for these pixels: 18-byte header, the pixels, 26-byte footer.
Bytes referenceTga(uint32_t width, uint32_t height, const Bytes& pixels);

}  // namespace fuzzsupport
