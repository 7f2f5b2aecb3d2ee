// A PNG writer for 8-bit RGBA images: the signature, IHDR, the pixels deflated by zlib over as
// many IDAT chunks as they need, and IEND. No I/O: pixels in, file bytes out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace formats {

// Compressed data is cut into IDAT chunks of at most this many bytes.
inline constexpr std::size_t kPngIdatBytes = std::size_t{1} << 16;

// pixels: width x height colours of 4 bytes (blue, green, red, alpha), bottom row first, as the
// IMG body and a bottom-left TGA hold them. False, with png left empty, for a side of 0 or
// above 32767, pixels of another length, or memory that cannot be had.
bool encodePng(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
               std::vector<uint8_t>& png);

}  // namespace formats
