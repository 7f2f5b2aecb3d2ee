// A PNG reader on zlib: every colour type and bit depth, Adam7 interlacing and tRNS, read as one
// picture of 4-byte colours (blue, green, red, alpha), bottom row first, the order of the IMG
// body. 16-bit samples are rounded to 8 bits; colour chunks (gAMA, iCCP, sRGB, cHRM) and every
// other ancillary chunk but tRNS are skipped, so pixels are taken as stored; an animated PNG
// gives its default image. A damaged file is refused with the reason, never converted. The
// caller holds the file in memory; nothing here reads or writes files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/pngformat.h"

namespace formats {

// Why a file gives no picture: limits of the model and of memory first, then kinds of damage.
enum class PngStatus {
  ok,
  sideTooLarge,   // a side past 32767, the IMG header's limit
  imageTooLarge,  // width x height x 4 past the signed 32-bit image size
  overBudget,     // more memory than the caller allows
  outOfMemory,    // the system refused the memory
  notPng,         // no PNG signature
  truncated,      // the file ends inside a chunk or before IEND
  badChunkLength,
  badChunkType,  // a type of other bytes than letters
  badCrc,
  unknownCriticalChunk,
  noHeader,   // the first chunk is not IHDR
  badHeader,  // IHDR of another length, or a field of an unknown value
  zeroSide,
  chunkOrder,  // a chunk twice, or where it may not stand
  badPalette,  // PLTE empty, not whole entries, over 256 entries, or in a grey picture
  noPalette,   // colour type 3 without PLTE
  badTransparency,
  noImageData,     // no IDAT
  badEnd,          // IEND that holds data
  badCompression,  // the image data is no zlib stream
  cutImageData,    // the zlib stream stops with the IDAT chunks
  tooLittleData,   // the stream ends before the rows
  tooMuchData,     // the stream goes on past the rows
  badFilter,
  indexPastPalette,
};

// What the chunks before the image data say.
struct PngInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitDepth = 0;
  uint8_t colorType = 0;
  bool interlaced = false;
  bool transparency = false;  // a tRNS chunk
  // Colour type 3: its entries as blue, green, red, alpha (tRNS's alpha, else 255). Past the
  // entries that the bit depth can select, PLTE's are dropped.
  uint16_t paletteEntries = 0;
  std::array<uint8_t, kPngMaxPaletteEntries * 4> palette{};
  // Colour types 0 and 2 with tRNS: the sample values (grey; or red, green, blue) of the
  // transparent colour.
  std::array<uint16_t, 3> transparentKey{};
  std::size_t firstIdat = 0;    // where the first IDAT chunk starts
  uint64_t imageDataBytes = 0;  // the data of all IDAT chunks
  std::array<char, 4> chunk{};  // the chunk that a status names (badCrc, chunkOrder, ...)
};

// The bytes from the file's start through IHDR: signature, IHDR's frame and its 13 bytes.
inline constexpr std::size_t kPngHeadBytes = kPngSignature.size() + kPngChunkFrame + kPngIhdrBytes;

// Reads the signature and IHDR alone, from the first kPngHeadBytes of a file (fewer: truncated).
PngStatus readPngHeader(std::span<const uint8_t> head, PngInfo& info);

// Walks every chunk of the file up to IEND: their frames, CRCs and order, IHDR, PLTE and tRNS.
// The image data itself is checked by decodePngPixels. Allocates nothing.
PngStatus readPngInfo(std::span<const uint8_t> file, PngInfo& info);

// Bytes of the picture: width x height x 4.
std::size_t pngPictureBytes(const PngInfo& info);

// The bytes the image data inflates to: each pass's rows, each a filter byte and its samples.
uint64_t pngInflatedBytes(const PngInfo& info);

// The memory decodePng takes for a file of this info: the picture, its indices when asked for,
// and the rows and inflate state it works in.
uint64_t pngDecodeBytes(const PngInfo& info, bool withIndices);

// Inflates, unfilters and converts the image data of a file whose readPngInfo gave `info` and
// ok, into `pixels` of exactly pngPictureBytes(info) bytes. `indices`, when not empty, is
// width x height bytes that get a palette picture's index of each pixel, in the same order.
// Inflates no more than the rows need, and one byte to see that the stream ends there.
PngStatus decodePngPixels(std::span<const uint8_t> file, const PngInfo& info,
                          std::span<uint8_t> pixels, std::span<uint8_t> indices = {});

struct PngPicture {
  PngInfo info;
  std::vector<uint8_t> pixels;
  std::vector<uint8_t> indices;  // with withIndices, for a palette picture
};

// readPngInfo, then the sizes against the model and `budget` (pngDecodeBytes), and the image
// data against the rows it must inflate to (tooLittleData when deflate could not make them of
// so few bytes), before anything is allocated; then decodePngPixels.
PngStatus decodePng(std::span<const uint8_t> file, uint64_t budget, bool withIndices,
                    PngPicture& picture);

// What the words of a status tell of its file.
struct PngFacts {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bitDepth = 0;
  uint8_t colorType = 0;
  uint16_t paletteEntries = 0;
  std::array<char, 4> chunk{};
};
PngFacts pngFacts(const PngInfo& info);

// The status in words, naming the chunk where it concerns one: "damaged PNG: its IDAT chunk
// fails its CRC".
std::string pngStatusText(PngStatus status, const PngFacts& facts);
std::string pngStatusText(PngStatus status, const PngInfo& info);

}  // namespace formats
