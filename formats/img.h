// The IMG texture file: a 28-byte header, a palette block of 4-byte colours (paletted files
// only) and a pixel block. The PC and Xbox variants differ only in their header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace formats {

inline constexpr std::size_t kImgHeaderSize = 28;
using ImgHeader = std::array<uint8_t, kImgHeaderSize>;

enum class Variant { pc, xbox };

// The header fields that a reader takes, as stored (unsigned).
struct ImgFields {
  uint32_t paletteBytes = 0;  // length of the palette block
  uint16_t width = 0;
  uint16_t height = 0;
};

bool hasPcSignature(const ImgHeader& header);
bool hasXboxSignature(const ImgHeader& header);

// Takes the fields at the chosen variant's offsets, whatever the signatures say.
ImgFields parseImgHeader(const ImgHeader& header, Variant variant);

// The header that texin writes; paletteBytes is 0 for an unpaletted file.
ImgHeader makeImgHeader(Variant variant, uint16_t width, uint16_t height, uint16_t paletteBytes);

}  // namespace formats
