// The subset of Truevision TGA that the tools exchange with paint programs. texout writes an
// uncompressed 32-bit image with the TGA 2.0 footer; texin reads 32-bit true-colour images,
// uncompressed or run-length encoded, with any origin.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace formats {

inline constexpr std::size_t kTgaHeaderSize = 18;
inline constexpr std::size_t kTgaFooterSize = 26;
using TgaHeader = std::array<uint8_t, kTgaHeaderSize>;
using TgaFooter = std::array<uint8_t, kTgaFooterSize>;

// Image types: colour-mapped, true colour and greyscale, each also run-length encoded with the
// run-length bit added (9, 10, 11); type 0 holds no image.
inline constexpr uint8_t kTgaNoImage = 0;
inline constexpr uint8_t kTgaColorMapped = 1;
inline constexpr uint8_t kTgaTrueColor = 2;
inline constexpr uint8_t kTgaGrey = 3;
inline constexpr uint8_t kTgaRleBit = 8;
inline constexpr uint8_t kTgaTrueColorRle = kTgaTrueColor | kTgaRleBit;
inline constexpr uint8_t kTgaDepth = 32;
// Colour map types; the others are reserved.
inline constexpr uint8_t kTgaNoColorMap = 0;
inline constexpr uint8_t kTgaColorMap = 1;
// The image descriptor: the low four bits count a pixel's alpha (attribute) bits; the origin is
// at the right with bit 4 set, at the top with bit 5.
inline constexpr uint8_t kTgaAlphaBitsMask = 0x0F;
inline constexpr uint8_t kTgaRightOrigin = 0x10;
inline constexpr uint8_t kTgaTopOrigin = 0x20;

// The header fields that a reader takes, as stored.
struct TgaInfo {
  uint8_t idLength = 0;
  uint8_t colorMapType = 0;
  uint8_t imageType = 0;
  uint16_t colorMapFirst = 0;  // the index that selects the first colour map entry
  uint16_t colorMapLength = 0;
  uint8_t colorMapEntryBits = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t depth = 0;
  uint8_t descriptor = 0;
};

TgaInfo parseTgaHeader(const TgaHeader& header);

// Plain or run-length true colour, with or without a colour map ahead of the pixels. Grey and
// colour-mapped images come at 32 bits too, but their bytes are not BGRA pixels; a colour map
// type past 1 is reserved, and what it means is unknown.
bool isTrueColor(const TgaInfo& info);

// Where the pixel data begins, counted from the file's start: the header, the image ID and any
// colour map come before it.
std::size_t tgaPixelOffset(const TgaInfo& info);

// Header of a bottom-left, uncompressed 32-bit image with 8 alpha bits.
TgaHeader makeTgaHeader(uint16_t width, uint16_t height);

// No extension or developer area, then "TRUEVISION-XFILE", "." and NUL.
TgaFooter makeTgaFooter();

// Decodes run-length packets of 4-byte pixels from `in` until `out` is full or `in` ends; a
// packet cut short keeps the bytes it has, and a run whose colour is cut repeats the colour with
// zeros for its missing bytes. Returns the number of bytes of `out` produced; the rest of `out`
// is left untouched.
std::size_t decodeTgaRle(std::span<const uint8_t> in, std::span<uint8_t> out);

// Whether the stored rows already run bottom row first, left to right, as the IMG body does.
bool isBottomLeft(const TgaInfo& info);

// Puts pixels stored with a top or right origin into the bottom-left order of the IMG body.
void toBottomLeft(const TgaInfo& info, std::span<uint8_t> pixels);

}  // namespace formats
