// Little-endian fields (IMG, TGA) and big-endian ones (PNG), assembled from and split into single
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace formats {

// Span indexing checks no bounds, so the caller must make sure that offset and offset + 1 lie
// within bytes.
inline uint16_t readU16(std::span<const uint8_t> bytes, std::size_t offset) {
  // The shift binds tighter than the or: bytes 34 12 give 0x1234.
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline uint32_t readU32(std::span<const uint8_t> bytes, std::size_t offset) {
  // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run
  // into the sign bit.
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Bits of value above the low 16 are dropped, which lets writeU32 pass its whole value for the low
// half.
inline void writeU16(std::span<uint8_t> bytes, std::size_t offset, uint32_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

inline void writeU32(std::span<uint8_t> bytes, std::size_t offset, uint32_t value) {
  writeU16(bytes, offset, value);
  writeU16(bytes, offset + 2, value >> 16);
}

inline uint16_t readU16Be(std::span<const uint8_t> bytes, std::size_t offset) {
  // The first byte is the high one here: 12 34 gives 0x1234.
  return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

inline uint32_t readU32Be(std::span<const uint8_t> bytes, std::size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) << 24 |
         static_cast<uint32_t>(bytes[offset + 1]) << 16 |
         static_cast<uint32_t>(bytes[offset + 2]) << 8 | static_cast<uint32_t>(bytes[offset + 3]);
}

inline void writeU32Be(std::span<uint8_t> bytes, std::size_t offset, uint32_t value) {
  // 0x11223344 is stored as 11 22 33 44, which readU32Be turns back into the same number.
  bytes[offset] = static_cast<uint8_t>(value >> 24);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 16);
  bytes[offset + 2] = static_cast<uint8_t>(value >> 8);
  bytes[offset + 3] = static_cast<uint8_t>(value);
}

}  // namespace formats
