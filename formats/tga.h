// The subset of Truevision TGA that the tools exchange with paint programs. texout writes an
// uncompressed 32-bit image with the TGA 2.0 footer; texin reads 32-bit true-colour images,
// uncompressed or run-length encoded, with any origin.
#pragma once

#include <algorithm>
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

// A file's first bytes as its header; bytes a short file lacks are zeros, as the tools read them.
TgaHeader tgaHeaderOf(std::span<const uint8_t> file);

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

// Run-length data are packets: a header byte, whose top bit makes it a run (one stored pixel,
// repeated) and whose low seven bits count its pixels less one, then the stored pixel or pixels.
inline constexpr uint8_t kTgaRunPacket = 0x80;
inline constexpr uint8_t kTgaPacketCount = 0x7F;
inline constexpr uint32_t kTgaMaxPacketPixels = kTgaPacketCount + 1u;

// One packet as the data hold it: its kind, the pixels it gives (no more than the picture has
// left), and its stored bytes, fewer than it needs when the data end inside it.
struct TgaPacket {
  bool run = false;
  uint64_t pixels = 0;
  std::span<const uint8_t> stored;
};

// Where a walk over run-length packets stopped: past the last packet walked (counted at its
// whole size, so past the data's end when the data cut it), and the pixels the packets gave.
struct TgaWalk {
  uint64_t end = 0;
  uint64_t pixels = 0;
};

// Walks the packets of run-length data of pixelBytes-byte pixels, calling visit(packet) for
// each whose header the data hold, until `pixels` pixels are given, the data end, or visit
// returns false (the packet it was given still counts as walked).
template <typename Visit>
TgaWalk walkTgaPackets(std::span<const uint8_t> in, std::size_t pixelBytes, uint64_t pixels,
                       Visit&& visit) {
  TgaWalk walk;
  while (walk.pixels < pixels && walk.end < in.size()) {
    const uint8_t header = in[static_cast<std::size_t>(walk.end)];
    TgaPacket packet;
    packet.run = (header & kTgaRunPacket) != 0;
    packet.pixels = std::min<uint64_t>((header & kTgaPacketCount) + 1u, pixels - walk.pixels);
    const uint64_t storedBytes = (packet.run ? 1 : packet.pixels) * pixelBytes;
    const uint64_t at = walk.end + 1;
    packet.stored = in.subspan(static_cast<std::size_t>(std::min<uint64_t>(at, in.size())),
                               static_cast<std::size_t>(std::min<uint64_t>(
                                   storedBytes, in.size() - std::min<uint64_t>(at, in.size()))));
    walk.end = at + storedBytes;
    walk.pixels += packet.pixels;
    if (!visit(packet)) break;
  }
  return walk;
}

// Decodes run-length packets of 4-byte pixels from `in` until `out` is full or `in` ends; a packet
// cut short keeps the bytes it has, and a run whose colour is cut repeats the colour with zeros for
// its missing bytes. Returns the number of bytes of `out` produced; the rest of `out` is left
// untouched.
std::size_t decodeTgaRle(std::span<const uint8_t> in, std::span<uint8_t> out);

// Whether the stored rows already run bottom row first, left to right, as the IMG body does.
bool isBottomLeft(const TgaInfo& info);

// Puts pixels stored with a top or right origin into the bottom-left order of the IMG body.
void toBottomLeft(const TgaInfo& info, std::span<uint8_t> pixels);

}  // namespace formats
