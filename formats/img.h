// The IMG texture file: a 28-byte header, a palette block of 4-byte colours (paletted files
// only) and a pixel block. The PC and Xbox variants differ only in their header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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

// A file's first bytes as its header; bytes a short file lacks are zeros, as the tools read them.
ImgHeader imgHeaderOf(std::span<const uint8_t> file);

// The variant whose signature the file's first bytes carry (PC first, as texout tests it), or
// none; a file shorter than a signature is read with zeros past its end, as the tools read it.
std::optional<Variant> detectVariant(std::span<const uint8_t> file);

// Takes the fields at the chosen variant's offsets, whatever the signatures say.
ImgFields parseImgHeader(const ImgHeader& header, Variant variant);

// The header that texin writes; paletteBytes is 0 for an unpaletted file.
ImgHeader makeImgHeader(Variant variant, uint16_t width, uint16_t height, uint16_t paletteBytes);

}  // namespace formats
