// CRC-32 as PNG's chunks and zlib's crc32 have it (the same numbers): with the carry-less
// multiply (PCLMULQDQ) where the processor has it, folding 64 bytes a step, else zlib's own.
// No I/O.
#pragma once

#include <cstdint>
#include <span>

namespace formats {

enum class CrcKernel : std::uint8_t {
  zlib,      // zlib's crc32: any processor, the reference the other matches
  multiply,  // carry-less multiplication folding, x86-64 with PCLMULQDQ
};

// Whether this processor (and this build) runs the kernel.
bool runs(CrcKernel kernel);
// The fastest kernel this processor runs, found once.
CrcKernel fastestCrcKernel();

// The CRC of `bytes` following `crc`, the CRC of what came before them (0 for none), as zlib's
// crc32(crc, bytes) gives it. The kernel must run here.
uint32_t crc32Of(std::span<const uint8_t> bytes, uint32_t crc = 0,
                 CrcKernel kernel = fastestCrcKernel());

}  // namespace formats
