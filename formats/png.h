// A PNG writer for 8-bit images: the signature, IHDR, for a picture of at most 256 colours its
// palette (PLTE, and tRNS for alpha), the pixels deflated by zlib over as many IDAT chunks as
// they need, and IEND. A picture of more colours is written as RGBA. No I/O: pixels in, file
// bytes out.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace formats {

// Compressed data is cut into IDAT chunks of at most this many bytes.
inline constexpr std::size_t kPngIdatBytes = std::size_t{1} << 16;

// A picture of at most this many colours is written with a palette.
inline constexpr std::size_t kPngPaletteEntries = 256;

// pixels: width x height colours of 4 bytes (blue, green, red, alpha), bottom row first, as the
// IMG body and a bottom-left TGA hold them. False, with png left empty, for a side of 0 or
// above 32767, pixels of another length, or memory that cannot be had. colors, when given, gets
// the picture's distinct colours (all four bytes compared), counted up to kPngPaletteEntries + 1.
bool encodePng(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
               std::vector<uint8_t>& png, uint32_t* colors = nullptr);

}  // namespace formats
