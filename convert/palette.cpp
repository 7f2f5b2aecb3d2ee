#include "convert/palette.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace convert {
namespace {

constexpr size_t kBytesPerPixel = 4;

// Eight times the most colours the table ever holds: a lookup nearly always ends at its first
// slot, and the table (16 KiB) still sits in the first-level cache.
constexpr uint32_t kSlotBits = 11;
constexpr size_t kSlotCount = size_t{1} << kSlotBits;

// Fibonacci hashing: the multiply mixes every colour byte into the top bits.
size_t slotOf(uint32_t color) {
  return (color * 0x9E3779B1u) >> (32 - kSlotBits);
}

// entry is the palette entry + 1, so that 0 marks a free slot whatever colour it holds.
struct Slot {
  uint32_t color = 0;
  uint32_t entry = 0;
};

uint32_t colorAt(std::span<const uint8_t> pixels, size_t i) {
  uint32_t color;
  std::memcpy(&color, pixels.data() + i * kBytesPerPixel, kBytesPerPixel);
  return color;
}

}  // namespace

bool buildPalette(std::span<const uint8_t> pixels, std::vector<uint8_t>& palette,
                  std::span<uint8_t> rowIndices) {
  palette.clear();
  const size_t count = pixels.size() / kBytesPerPixel;
  if (pixels.size() % kBytesPerPixel != 0 || rowIndices.size() < count) return false;
  palette.reserve(std::min(count, size_t{kMaxPaletteColors}) * kBytesPerPixel);

  std::array<Slot, kSlotCount> slots{};
  for (size_t i = 0; i < count; ++i) {
    const uint32_t color = colorAt(pixels, i);
    size_t slot = slotOf(color);
    // Once the palette is complete nearly every pixel ends at its first slot: one load, one
    // compare that the processor predicts, and no dependency from one pixel to the next.
    if (slots[slot].entry == 0 || slots[slot].color != color) [[unlikely]] {
      while (slots[slot].entry != 0 && slots[slot].color != color) slot = (slot + 1) % kSlotCount;
      if (slots[slot].entry == 0) {
        const size_t entries = palette.size() / kBytesPerPixel;
        if (entries == kMaxPaletteColors) {
          palette.clear();
          return false;
        }
        slots[slot] = {color, static_cast<uint32_t>(entries + 1)};
        const uint8_t* pixel = pixels.data() + i * kBytesPerPixel;
        palette.insert(palette.end(), pixel, pixel + kBytesPerPixel);
      }
    }
    rowIndices[i] = static_cast<uint8_t>(slots[slot].entry - 1);
  }
  return true;
}

}  // namespace convert
