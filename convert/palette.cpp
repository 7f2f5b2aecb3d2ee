#include "convert/internal/palette.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "formats/image.h"

namespace convert {
namespace {

constexpr size_t kBytesPerPixel = formats::kBytesPerPixel;

// The exact table: every colour seen, in open addressing with linear probing. Eight times the
// most colours it ever holds, so a probe sequence stays short.
constexpr uint32_t kSlotBits = 11;
constexpr size_t kSlotCount = size_t{1} << kSlotBits;

// In front of it a direct-mapped cache of 2^16 one-byte entries, each naming the palette entry
// that last looked up a colour of that hash. Its hit is confirmed against the palette, so a stale
// or shared entry only sends the pixel the slow way. It is large enough that random colours
// seldom share an entry (about one pair among 256), and a lookup is a load and a compare with no
// branch taken; the exact table alone mispredicted on every colour that probed past its slot.
constexpr uint32_t kCacheBits = 16;
constexpr size_t kCacheSize = size_t{1} << kCacheBits;

// Two unrelated odd multipliers, so that colours sharing a cache entry seldom share a slot.
uint32_t cacheEntryOf(uint32_t color) {
  return (color * 0x9E3779B1u) >> (32 - kCacheBits);
}
uint32_t slotOf(uint32_t color) {
  return (color * 0x85EBCA6Bu) >> (32 - kSlotBits);
}

// entry is the palette entry + 1, so that 0 marks a free slot whatever colour it holds.
struct Slot {
  uint32_t color = 0;
  uint32_t entry = 0;
};

// Returned by the lookups when the canvas holds one colour too many.
constexpr uint32_t kRefused = 0xFFFFFFFFu;

struct Builder {
  std::array<uint32_t, kMaxPaletteColors> colors{};  // the palette, 4 colour bytes each
  uint32_t count = 0;
  std::array<uint8_t, kCacheSize> cache{};  // all 0 = entry 0, the seed, a valid entry
  std::array<Slot, kSlotCount> slots{};
};

uint32_t colorAt(const uint8_t* pixel) {
  uint32_t color;
  std::memcpy(&color, pixel, kBytesPerPixel);
  return color;
}

// Finds the colour in the exact table or appends it to the palette, and caches the answer.
uint32_t slowLookup(Builder& builder, uint32_t color) {
  size_t slot = slotOf(color);
  while (builder.slots[slot].entry != 0 && builder.slots[slot].color != color) {
    slot = (slot + 1) % kSlotCount;
  }
  if (builder.slots[slot].entry == 0) {
    if (builder.count == kMaxPaletteColors) return kRefused;
    builder.colors[builder.count] = color;
    builder.slots[slot] = {color, ++builder.count};
  }
  const uint32_t entry = builder.slots[slot].entry - 1;
  builder.cache[cacheEntryOf(color)] = static_cast<uint8_t>(entry);
  return entry;
}

uint32_t lookup(Builder& builder, uint32_t color) {
  const uint32_t entry = builder.cache[cacheEntryOf(color)];
  return builder.colors[entry] == color ? entry : slowLookup(builder, color);
}

// The entries of four neighbouring pixels, one to a byte (the first pixel's lowest), the slow
// way. Kept out of line, so that the fast path below keeps everything in registers.
[[gnu::noinline]] bool slowFour(Builder& builder, const uint8_t* pixels, uint32_t& entries) {
  entries = 0;
  for (size_t k = 0; k < 4; ++k) {
    const uint32_t entry = lookup(builder, colorAt(pixels + k * kBytesPerPixel));
    if (entry == kRefused) return false;
    entries |= entry << (8 * k);
  }
  return true;
}

// The same, nearly always answered by the cache alone: the four checks are folded into one test,
// so that a whole group costs a single predicted branch.
inline bool lookupFour(Builder& builder, const uint8_t* pixels, uint32_t& entries) {
  uint32_t differ = 0;
  entries = 0;
  for (size_t k = 0; k < 4; ++k) {
    const uint32_t color = colorAt(pixels + k * kBytesPerPixel);
    const uint32_t entry = builder.cache[cacheEntryOf(color)];
    differ |= builder.colors[entry] ^ color;
    entries |= entry << (8 * k);
  }
  return differ == 0 || slowFour(builder, pixels, entries);
}

std::unique_ptr<Builder> seededBuilder(uint32_t firstColor) {
  auto builder = std::make_unique<Builder>();
  slowLookup(*builder, firstColor);
  return builder;
}

void finish(const Builder& builder, std::vector<uint8_t>& palette) {
  palette.resize(builder.count * kBytesPerPixel);
  std::memcpy(palette.data(), builder.colors.data(), palette.size());
}

}  // namespace

bool buildIndexStream(const tileorder::Canvas& canvas, std::span<const uint8_t> image,
                      std::vector<uint8_t>& palette, std::span<uint8_t> stream) {
  palette.clear();
  const auto width = static_cast<size_t>(std::max(canvas.imageWidth, 0));
  const auto height = static_cast<size_t>(std::max(canvas.imageHeight, 0));
  if (canvas.pixelCount == 0) return true;
  // A canvas that the walk does not cover has no stream positions.
  if (tileorder::streamPosition(canvas, 0, 0) < 0 ||
      image.size() / kBytesPerPixel < width * height ||
      stream.size() < static_cast<size_t>(canvas.pixelCount)) {
    return false;
  }
  const bool padded = canvas.paddingRows != 0 || canvas.paddingColumns != 0;
  // Padding pixels carry the first pixel's colour, which is entry 0.
  if (padded) std::fill_n(stream.begin(), canvas.pixelCount, uint8_t{0});

  // The stream position of image pixel (c, r) is columnPart[c] + the row's part.
  std::vector<uint32_t> columnPart(width);
  for (size_t c = 0; c < width; ++c) {
    columnPart[c] = static_cast<uint32_t>(tileorder::streamPosition(canvas, int32_t(c), 0));
  }
  // Four neighbouring columns from a multiple of four lie at +0, +1, +4 and +5 in the stream.
  const bool tiles = canvas.blockSide >= 4;
  const std::unique_ptr<Builder> builder = seededBuilder(colorAt(image.data()));
  const uint8_t* pixel = image.data();
  for (size_t r = 0; r < height; ++r) {
    const int32_t canvasRow = canvas.paddingRows + static_cast<int32_t>(r);
    uint8_t* row = stream.data() + tileorder::streamPosition(canvas, 0, canvasRow);
    size_t c = 0;
    if (tiles) {
      for (; c + 4 <= width; c += 4, pixel += 4 * kBytesPerPixel) {
        uint32_t entries;
        if (!lookupFour(*builder, pixel, entries)) return false;
        uint8_t* at = row + columnPart[c];
        at[0] = static_cast<uint8_t>(entries);
        at[1] = static_cast<uint8_t>(entries >> 8);
        at[4] = static_cast<uint8_t>(entries >> 16);
        at[5] = static_cast<uint8_t>(entries >> 24);
      }
    }
    for (; c < width; ++c, pixel += kBytesPerPixel) {
      const uint32_t entry = lookup(*builder, colorAt(pixel));
      if (entry == kRefused) return false;
      row[columnPart[c]] = static_cast<uint8_t>(entry);
    }
  }
  finish(*builder, palette);
  return true;
}

}  // namespace convert
