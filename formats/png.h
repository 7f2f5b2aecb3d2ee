// A PNG writer for 8-bit images: the signature, IHDR, for a picture of at most 256 colours its
// palette (PLTE, and tRNS for alpha), the pixels deflated by zlib over as many IDAT chunks as
// they need, and IEND. A picture of more colours is written as RGBA; a picture can also be
// written as RGBA whatever its colours, or with a palette and indices of the caller's. No I/O:
// pixels in, file bytes out.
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

// The two forms of an exported texture, whose image data is deflated as literals alone
// (formats/literals.h), for speed. The picture as RGBA whatever its colours, its rows under the
// Sub filter: an unpaletted texture's PNG.
bool encodeRgbaPng(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                   std::vector<uint8_t>& png);

// A palette PNG of the entries given, every one in their order (4 bytes each as the pixels, 1 to
// 256 of them; PLTE, and tRNS up to the last entry not opaque), and an entry for each pixel:
// indices holds width x height of them, bottom row first, written unfiltered. False, with png
// left empty, as encodePng, and for an index past the entries.
bool encodeIndexedPng(uint32_t width, uint32_t height, std::span<const uint8_t> palette,
                      std::span<const uint8_t> indices, std::vector<uint8_t>& png);

}  // namespace formats
