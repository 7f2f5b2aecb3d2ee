#include "formats/tgaread.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/image.h"

namespace formats {
namespace {

constexpr uint8_t kOpaque = 0xFF;

constexpr std::size_t kMapIndices = 256;  // indices are single bytes

enum class Kind { colorMapped, trueColor, grey, unknown };

Kind kindOf(uint8_t imageType) {
  switch (imageType & ~kTgaRleBit) {
    case kTgaColorMapped:
      return Kind::colorMapped;
    case kTgaTrueColor:
      return Kind::trueColor;
    case kTgaGrey:
      return Kind::grey;
    default:
      return Kind::unknown;
  }
}

bool isRle(uint8_t imageType) {
  return (imageType & kTgaRleBit) != 0;
}

bool isColorDepth(unsigned bits) {
  return bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

std::size_t storedBytes(unsigned bits) {
  return (bits + 7u) / 8u;
}

// A 5-bit channel spread over 8 bits, so that 31 becomes 255.
uint8_t widen5(unsigned value) {
  return static_cast<uint8_t>(value << 3 | value >> 2);
}

// One stored colour (a true-colour pixel or a colour map entry) as blue, green, red, alpha. The
// top bit of a 16-bit colour is alpha only when the descriptor declares an attribute bit; a
// 32-bit colour's fourth byte is always taken, as texin takes it.
void expandColor(const uint8_t* in, unsigned bits, bool attributeAlpha, uint8_t* out) {
  if (bits == 32) {
    std::memcpy(out, in, 4);
  } else if (bits == 24) {
    std::memcpy(out, in, 3);
    out[3] = kOpaque;
  } else {
    const unsigned value = unsigned{in[0]} | unsigned{in[1]} << 8;
    out[0] = widen5(value & 0x1F);
    out[1] = widen5(value >> 5 & 0x1F);
    out[2] = widen5(value >> 10 & 0x1F);
    out[3] = (bits == 16 && attributeAlpha && !(value & 0x8000)) ? 0 : kOpaque;
  }
}

// How each stored pixel of one file becomes a colour.
struct Expander {
  Kind kind = Kind::unknown;
  unsigned depth = 0;
  bool attributeAlpha = false;
  std::array<uint8_t, kMapIndices * kBytesPerPixel> map{};  // colour of each index
  std::array<bool, kMapIndices> mapped{};
  bool indexOutsideMap = false;

  void put(const uint8_t* in, uint8_t* out) {
    switch (kind) {
      case Kind::colorMapped:
        std::memcpy(out, &map[std::size_t{in[0]} * kBytesPerPixel], kBytesPerPixel);
        indexOutsideMap |= !mapped[in[0]];
        break;
      case Kind::trueColor:
        expandColor(in, depth, attributeAlpha, out);
        break;
      case Kind::grey:
        out[0] = out[1] = out[2] = in[0];
        out[3] = depth == 16 ? in[1] : kOpaque;
        break;
      case Kind::unknown:
        break;
    }
  }
};

// Entries that lie past the end of the file stay unmapped, as do indices the map does not reach.
void readColorMap(std::span<const uint8_t> file, const TgaInfo& info, Expander& expander) {
  const std::size_t entryBytes = storedBytes(info.colorMapEntryBits);
  const std::size_t start = kTgaHeaderSize + info.idLength;
  for (std::size_t index = info.colorMapFirst; index < kMapIndices; ++index) {
    const std::size_t entry = index - info.colorMapFirst;
    const std::size_t at = start + entry * entryBytes;
    if (entry >= info.colorMapLength || at + entryBytes > file.size()) break;
    expandColor(&file[at], info.colorMapEntryBits, expander.attributeAlpha,
                &expander.map[index * kBytesPerPixel]);
    expander.mapped[index] = true;
  }
}

// Run-length packets of stored pixels, which may run on across rows, into colours; returns the
// number of pixel bytes produced.
std::size_t expandRle(std::span<const uint8_t> in, std::size_t pixelBytes, Expander& expander,
                      std::span<uint8_t> out) {
  std::size_t written = 0;
  walkTgaPackets(in, pixelBytes, out.size() / kBytesPerPixel, [&](const TgaPacket& packet) {
    const auto count = static_cast<std::size_t>(packet.pixels);
    if (packet.run) {
      if (packet.stored.size() < pixelBytes) return false;
      expander.put(packet.stored.data(), &out[written]);
      for (std::size_t i = 1; i < count; ++i) {
        std::memcpy(&out[written + i * kBytesPerPixel], &out[written], kBytesPerPixel);
      }
      written += count * kBytesPerPixel;
      return true;
    }
    // A pixel cut by the end of the data ends the picture there.
    const std::size_t whole = packet.stored.size() / pixelBytes;
    for (std::size_t i = 0; i < whole; ++i) {
      expander.put(&packet.stored[i * pixelBytes], &out[written + i * kBytesPerPixel]);
    }
    written += whole * kBytesPerPixel;
    return whole == count;
  });
  return written;
}

std::size_t expandRaw(std::span<const uint8_t> in, std::size_t pixelBytes, Expander& expander,
                      std::span<uint8_t> out) {
  const std::size_t pixels = std::min(out.size() / kBytesPerPixel, in.size() / pixelBytes);
  for (std::size_t i = 0; i < pixels; ++i) {
    expander.put(&in[i * pixelBytes], &out[i * kBytesPerPixel]);
  }
  return pixels * kBytesPerPixel;
}

// 32-bit true-colour pixels are stored as they are held; these are texin's own reads, so both
// tools give the same bytes for them, a pixel cut by the end of the file included.
std::size_t copy32(std::span<const uint8_t> in, bool rle, std::span<uint8_t> out) {
  if (rle) return decodeTgaRle(in, out);
  const std::size_t got = std::min(in.size(), out.size());
  std::copy_n(in.begin(), got, out.begin());  // memcpy may not take the null of an empty span
  return got;
}

// Where the stored pixel data ends, counted from its start. A raw packet past the last pixel
// counts only the pixels the picture takes, as the decoders read it.
uint64_t storedEnd(std::span<const uint8_t> in, bool rle, std::size_t pixelBytes, uint64_t pixels) {
  if (!rle) return pixels * pixelBytes;
  const TgaWalk walk =
      walkTgaPackets(in, pixelBytes, pixels, [](const TgaPacket&) { return true; });
  // Pixels still to come need a packet at the least: its header and one pixel.
  return walk.pixels < pixels ? walk.end + 1 + pixelBytes : walk.end;
}

}  // namespace

TgaProblem checkTgaPicture(const TgaInfo& info) {
  if (info.imageType == kTgaNoImage) return TgaProblem::noImageData;
  if (info.colorMapType > kTgaColorMap) return TgaProblem::reservedColorMap;
  const Kind kind = kindOf(info.imageType);
  switch (kind) {
    case Kind::unknown:
      return TgaProblem::unknownType;
    case Kind::colorMapped:
      if (info.depth != 8) return TgaProblem::unknownDepth;
      if (info.colorMapType != kTgaColorMap) return TgaProblem::noColorMap;
      if (!isColorDepth(info.colorMapEntryBits)) return TgaProblem::unknownMapEntry;
      break;
    case Kind::trueColor:
      if (!isColorDepth(info.depth)) return TgaProblem::unknownDepth;
      break;
    case Kind::grey:
      if (info.depth != 8 && info.depth != 16) return TgaProblem::unknownDepth;
      break;
  }
  if (info.width > kMaxSide || info.height > kMaxSide) return TgaProblem::sideTooLarge;
  if (!imageFits(info.width, info.height)) return TgaProblem::imageTooLarge;
  return TgaProblem::none;
}

std::size_t tgaPictureBytes(const TgaInfo& info) {
  return static_cast<std::size_t>(imageBytes(info.width, info.height));
}

bool isTgaRle(const TgaInfo& info) {
  return isRle(info.imageType);
}

uint64_t tgaLeastBytes(const TgaInfo& info) {
  const auto pixels = static_cast<uint64_t>(info.width) * info.height;
  const uint64_t stored = storedBytes(info.depth);
  const uint64_t data = isRle(info.imageType)
                            ? (pixels + kTgaPacketCount) / kTgaMaxPacketPixels * (1u + stored)
                            : pixels * stored;
  return tgaPixelOffset(info) + data;
}

TgaShortfall readTgaPicture(std::span<const uint8_t> file, const TgaInfo& info,
                            std::span<uint8_t> pixels) {
  const std::size_t offset = std::min(tgaPixelOffset(info), file.size());
  const std::span<const uint8_t> stored = file.subspan(offset);
  const bool rle = isRle(info.imageType);
  const uint64_t needed = tgaPixelOffset(info) + storedEnd(stored, rle, storedBytes(info.depth),
                                                           uint64_t{info.width} * info.height);
  Expander expander;
  expander.kind = kindOf(info.imageType);
  expander.depth = info.depth;
  expander.attributeAlpha = (info.descriptor & kTgaAlphaBitsMask) != 0;

  std::size_t written = 0;
  if (expander.kind == Kind::trueColor && info.depth == 32) {
    written = copy32(stored, rle, pixels);
  } else {
    if (expander.kind == Kind::colorMapped) readColorMap(file, info, expander);
    const std::size_t pixelBytes = storedBytes(info.depth);
    written = rle ? expandRle(stored, pixelBytes, expander, pixels)
                  : expandRaw(stored, pixelBytes, expander, pixels);
  }
  std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(written), pixels.end(), uint8_t{0});
  toBottomLeft(info, pixels);
  return {written < pixels.size(), expander.indexOutsideMap, needed};
}

}  // namespace formats
