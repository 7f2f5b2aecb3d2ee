// The layout of a PNG file, shared by the reader and the writer: the signature, a chunk's frame
// (length, type, data, CRC), the chunk types the tools use, the header's fields and the row
// filters. Numbers of more than one byte are big-endian in PNG.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace formats {

inline constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P',  'N',  'G',
                                                         '\r', '\n', 0x1A, '\n'};

// A chunk: 4 bytes of length, 4 of type, the data, 4 of CRC over type and data.
inline constexpr std::size_t kPngChunkFrame = 12;
inline constexpr std::size_t kPngChunkHead = 8;
inline constexpr uint32_t kPngMaxChunkLength = 0x7FFFFFFF;

inline constexpr std::string_view kPngIhdr = "IHDR";
inline constexpr std::string_view kPngPlte = "PLTE";
inline constexpr std::string_view kPngTrns = "tRNS";
inline constexpr std::string_view kPngIdat = "IDAT";
inline constexpr std::string_view kPngIend = "IEND";

// IHDR: width and height (4 bytes each), bit depth, colour type, compression method, filter
// method, interlace method.
inline constexpr std::size_t kPngIhdrBytes = 13;
inline constexpr std::size_t kPngIhdrWidth = 0;
inline constexpr std::size_t kPngIhdrHeight = 4;
inline constexpr std::size_t kPngIhdrBitDepth = 8;
inline constexpr std::size_t kPngIhdrColorType = 9;
inline constexpr std::size_t kPngIhdrCompression = 10;
inline constexpr std::size_t kPngIhdrFilterMethod = 11;
inline constexpr std::size_t kPngIhdrInterlace = 12;
inline constexpr uint8_t kPngDeflate = 0;   // the one compression method
inline constexpr uint8_t kPngAdaptive = 0;  // the one filter method
inline constexpr uint8_t kPngProgressive = 0;
inline constexpr uint8_t kPngAdam7 = 1;

// Colour types: bit 0 a palette, bit 1 colour, bit 2 alpha.
inline constexpr uint8_t kPngGrey = 0;
inline constexpr uint8_t kPngRgb = 2;
inline constexpr uint8_t kPngPalette = 3;
inline constexpr uint8_t kPngGreyAlpha = 4;
inline constexpr uint8_t kPngRgba = 6;

// A palette has at most 256 entries of red, green and blue.
inline constexpr std::size_t kPngMaxPaletteEntries = 256;
inline constexpr std::size_t kPngPaletteEntryBytes = 3;

// The byte before each row, naming its filter.
inline constexpr uint8_t kPngFilterNone = 0;
inline constexpr uint8_t kPngFilterSub = 1;
inline constexpr uint8_t kPngFilterUp = 2;
inline constexpr uint8_t kPngFilterAverage = 3;
inline constexpr uint8_t kPngFilterPaeth = 4;

inline uint32_t readU32Be(std::span<const uint8_t> bytes, std::size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) << 24 |
         static_cast<uint32_t>(bytes[offset + 1]) << 16 |
         static_cast<uint32_t>(bytes[offset + 2]) << 8 | static_cast<uint32_t>(bytes[offset + 3]);
}

inline uint16_t readU16Be(std::span<const uint8_t> bytes, std::size_t offset) {
  return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

}  // namespace formats
