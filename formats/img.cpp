#include "formats/img.h"

#include <algorithm>
#include <span>

#include "formats/bytes.h"

namespace formats {
namespace {

constexpr std::array<uint8_t, 7> kPcSignature = {0x0D, 0xD0, 0xAD, 0xAB, 0x02, 0x00, 0x14};
constexpr std::array<uint8_t, 4> kXboxSignature = {0x06, 0x00, 0x28, 0x00};

// Field offsets of the PC header. It keeps the width and height twice and the height a third
// time at the end; only the second pair is read back.
constexpr std::size_t kPcPaletteBytes = 8;
constexpr std::size_t kPcSizeCopy = 12;
constexpr std::size_t kPcWidth = 16;
constexpr std::size_t kPcHeight = 18;
constexpr std::size_t kPcFormat = 20;  // 01 20 00
constexpr std::size_t kPcPaletteCopy = 23;
constexpr std::size_t kPcTrailer = 25;  // 0A
constexpr std::size_t kPcHeightCopy = 26;

// Field offsets of the Xbox header.
constexpr std::size_t kXboxPaletteBytes = 4;
constexpr std::size_t kXboxSizeCopy = 8;
constexpr std::size_t kXboxWidth = 12;
constexpr std::size_t kXboxHeight = 14;
constexpr std::size_t kXboxFormat = 16;  // 01 20 00 00 01 00
constexpr std::size_t kXboxPaletteCopy = 22;
constexpr std::size_t kXboxTrailer = 24;  // 28 00 00 00

template <std::size_t N>
bool startsWith(const ImgHeader& header, const std::array<uint8_t, N>& signature) {
  return std::equal(signature.begin(), signature.end(), header.begin());
}

template <std::size_t N>
void put(ImgHeader& header, std::size_t offset, const std::array<uint8_t, N>& bytes) {
  std::copy(bytes.begin(), bytes.end(), header.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

bool hasPcSignature(const ImgHeader& header) {
  return startsWith(header, kPcSignature);
}

bool hasXboxSignature(const ImgHeader& header) {
  return startsWith(header, kXboxSignature);
}

ImgFields parseImgHeader(const ImgHeader& header, Variant variant) {
  const bool pc = variant == Variant::pc;
  ImgFields fields;
  fields.paletteBytes = readU32(header, pc ? kPcPaletteBytes : kXboxPaletteBytes);
  fields.width = readU16(header, pc ? kPcWidth : kXboxWidth);
  fields.height = readU16(header, pc ? kPcHeight : kXboxHeight);
  return fields;
}

ImgHeader makeImgHeader(Variant variant, uint16_t width, uint16_t height, uint16_t paletteBytes) {
  ImgHeader header{};
  if (variant == Variant::pc) {
    put(header, 0, kPcSignature);
    writeU32(header, kPcPaletteBytes, paletteBytes);
    writeU16(header, kPcSizeCopy, width);
    writeU16(header, kPcSizeCopy + 2, height);
    writeU16(header, kPcWidth, width);
    writeU16(header, kPcHeight, height);
    put(header, kPcFormat, std::array<uint8_t, 3>{0x01, 0x20, 0x00});
    writeU16(header, kPcPaletteCopy, paletteBytes);
    header[kPcTrailer] = 0x0A;
    writeU16(header, kPcHeightCopy, height);
  } else {
    put(header, 0, kXboxSignature);
    writeU32(header, kXboxPaletteBytes, paletteBytes);
    writeU16(header, kXboxSizeCopy, width);
    writeU16(header, kXboxSizeCopy + 2, height);
    writeU16(header, kXboxWidth, width);
    writeU16(header, kXboxHeight, height);
    put(header, kXboxFormat, std::array<uint8_t, 6>{0x01, 0x20, 0x00, 0x00, 0x01, 0x00});
    writeU16(header, kXboxPaletteCopy, paletteBytes);
    put(header, kXboxTrailer, std::array<uint8_t, 4>{0x28, 0x00, 0x00, 0x00});
  }
  return header;
}

}  // namespace formats
