// The layout of a PNG file, shared by the reader and the writer: the signature, a chunk's frame
// (length, type, data, CRC), the chunk types the tools use, the header's fields and the row
// filters. Numbers of more than one byte are big-endian in PNG.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/bytes.h"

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
inline constexpr uint8_t kPngInterlaced = 1;  // Adam7

// Colour types: bit 0 a palette, bit 1 colour, bit 2 alpha.
inline constexpr uint8_t kPngGrey = 0;
inline constexpr uint8_t kPngRgb = 2;
inline constexpr uint8_t kPngPalette = 3;
inline constexpr uint8_t kPngGreyAlpha = 4;
inline constexpr uint8_t kPngRgba = 6;

// The samples of a pixel of each colour type: grey or an index 1, grey and alpha 2, RGB 3,
// RGBA 4.
inline unsigned pngChannels(uint8_t colorType) {
  switch (colorType) {
    case kPngRgb:
      return 3;
    case kPngGreyAlpha:
      return 2;
    case kPngRgba:
      return 4;
    default:
      return 1;
  }
}

// A palette has at most 256 entries of red, green and blue.
inline constexpr std::size_t kPngMaxPaletteEntries = 256;
inline constexpr std::size_t kPngPaletteEntryBytes = 3;

// The byte before each row, naming its filter.
inline constexpr uint8_t kPngFilterNone = 0;
inline constexpr uint8_t kPngFilterSub = 1;
inline constexpr uint8_t kPngFilterUp = 2;
inline constexpr uint8_t kPngFilterAverage = 3;
inline constexpr uint8_t kPngFilterPaeth = 4;

// Adam7: the seven passes of an interlaced picture, each its first column and row and the steps
// between its pixels.
struct PngPass {
  uint32_t x0, y0, dx, dy;
};
inline constexpr std::array<PngPass, 7> kPngAdam7 = {{{0, 0, 8, 8},
                                                      {4, 0, 8, 8},
                                                      {0, 4, 4, 8},
                                                      {2, 0, 4, 4},
                                                      {0, 2, 2, 4},
                                                      {1, 0, 2, 2},
                                                      {0, 1, 1, 2}}};
inline constexpr PngPass kPngWholePicture = {0, 0, 1, 1};

// The pixels of a pass along a side of `side` pixels.
inline uint32_t pngPassSide(uint32_t side, uint32_t start, uint32_t step) {
  return side > start ? (side - start + step - 1) / step : 0;
}

// The most that deflate makes of one byte: a match of 258 bytes in two bits of codes.
inline constexpr uint64_t kPngMaxInflateRatio = 1032;

}  // namespace formats
