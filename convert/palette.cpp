#include "convert/internal/palette.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "convert/internal/palette_table.h"
#include "formats/image.h"

namespace convert {
namespace {

constexpr size_t kBytesPerPixel = formats::kBytesPerPixel;

// In front of the exact table a direct-mapped cache of 2^16 one-byte entries, each naming the
// palette entry that last looked up a colour of that hash. Its hit is confirmed against the
// palette, so a stale or shared entry only sends the pixel the slow way. It is large enough that
// random colours seldom share an entry (about one pair among 256), and a lookup is a load and a
// compare with no branch taken; the exact table alone mispredicted on every colour that probed
// past its slot.
constexpr uint32_t kCacheBits = 16;
constexpr size_t kCacheSize = size_t{1} << kCacheBits;

// Two unrelated odd multipliers, so that colours sharing a cache entry seldom share a slot.
uint32_t cacheEntryOf(uint32_t color) {
  return (color * 0x9E3779B1u) >> (32 - kCacheBits);
}
uint32_t slotOf(uint32_t color) {
  return (color * 0x85EBCA6Bu) >> (32 - kColorSlotBits);
}

struct ByteCache {
  std::array<uint8_t, kCacheSize> entries{};  // all 0 = entry 0, the seed, a valid entry
};

struct Builder {
  ColorTable& table;
  ByteCache& cache;
};

// Finds the colour in the exact table or appends it to the palette, and caches the answer.
uint32_t slowLookup(const Builder& builder, uint32_t color) {
  const uint32_t entry = findOrAddColor(builder.table, color);
  if (entry != kRefusedColor)
    builder.cache.entries[cacheEntryOf(color)] = static_cast<uint8_t>(entry);
  return entry;
}

uint32_t lookup(const Builder& builder, uint32_t color) {
  const uint32_t entry = builder.cache.entries[cacheEntryOf(color)];
  return builder.table.colors[entry] == color ? entry : slowLookup(builder, color);
}

// The entries of four neighbouring pixels, one to a byte (the first pixel's lowest), the slow
// way. Kept out of line, so that the fast path below keeps everything in registers.
[[gnu::noinline]] bool slowFour(const Builder& builder, const uint8_t* pixels, uint32_t& entries) {
  entries = 0;
  for (size_t k = 0; k < 4; ++k) {
    const uint32_t entry = lookup(builder, colorAt(pixels + k * kBytesPerPixel));
    if (entry == kRefusedColor) return false;
    entries |= entry << (8 * k);
  }
  return true;
}

// The same, nearly always answered by the cache alone: the four checks are folded into one test,
// so that a whole group costs a single predicted branch.
inline bool lookupFour(const Builder& builder, const uint8_t* pixels, uint32_t& entries) {
  uint32_t differ = 0;
  entries = 0;
  for (size_t k = 0; k < 4; ++k) {
    const uint32_t color = colorAt(pixels + k * kBytesPerPixel);
    const uint32_t entry = builder.cache.entries[cacheEntryOf(color)];
    differ |= builder.table.colors[entry] ^ color;
    entries |= entry << (8 * k);
  }
  return differ == 0 || slowFour(builder, pixels, entries);
}

// The plain code, row by row: the reference that every instruction set matches.
bool buildPlain(const IndexWalk& walk, ColorTable& table) {
  const auto cache = std::make_unique<ByteCache>();
  const Builder builder{table, *cache};
  const bool tiles = walk.canvas.blockSide >= 4;
  const uint8_t* pixel = walk.image;
  for (size_t r = 0; r < walk.height; ++r) {
    const int32_t canvasRow = walk.canvas.paddingRows + static_cast<int32_t>(r);
    uint8_t* row = walk.stream + tileorder::streamPosition(walk.canvas, 0, canvasRow);
    size_t c = 0;
    // Four neighbouring columns from a multiple of four lie at +0, +1, +4 and +5 in the stream.
    if (tiles) {
      for (; c + 4 <= walk.width; c += 4, pixel += 4 * kBytesPerPixel) {
        uint32_t entries;
        if (!lookupFour(builder, pixel, entries)) return false;
        uint8_t* at = row + walk.columnPart[c];
        at[0] = static_cast<uint8_t>(entries);
        at[1] = static_cast<uint8_t>(entries >> 8);
        at[4] = static_cast<uint8_t>(entries >> 16);
        at[5] = static_cast<uint8_t>(entries >> 24);
      }
    }
    for (; c < walk.width; ++c, pixel += kBytesPerPixel) {
      const uint32_t entry = lookup(builder, colorAt(pixel));
      if (entry == kRefusedColor) return false;
      row[walk.columnPart[c]] = static_cast<uint8_t>(entry);
    }
  }
  return true;
}

}  // namespace

uint32_t findOrAddColor(ColorTable& table, uint32_t color) {
  size_t slot = slotOf(color);
  while (table.slots[slot].entry != 0 && table.slots[slot].color != color) {
    slot = (slot + 1) % kColorSlotCount;
  }
  if (table.slots[slot].entry == 0) {
    if (table.count == kMaxPaletteColors) return kRefusedColor;
    table.colors[table.count] = color;
    table.slots[slot] = {color, ++table.count};
  }
  return table.slots[slot].entry - 1;
}

bool buildIndexStream(const tileorder::Canvas& canvas, std::span<const uint8_t> image,
                      std::vector<uint8_t>& palette, std::span<uint8_t> stream, platform::Isa isa) {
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

  // The stream position of image pixel (c, r) is columnPart[c] + the row's part. Four
  // neighbouring columns from a multiple of four lie at +0, +1, +4 and +5 in the stream when the
  // blocks are 4 or more a side, so only every fourth column needs the walk.
  const bool tiles = canvas.blockSide >= 4;
  constexpr uint32_t kInTile[4] = {0, 1, 4, 5};
  std::vector<uint32_t> columnPart(width);
  for (size_t c = 0; c < width; ++c) {
    columnPart[c] =
        tiles && c % 4 != 0
            ? columnPart[c - c % 4] + kInTile[c % 4]
            : static_cast<uint32_t>(tileorder::streamPosition(canvas, static_cast<int32_t>(c), 0));
  }
  const IndexWalk walk{canvas, image.data(), width, height, columnPart.data(), stream.data()};
  const auto table = std::make_unique<ColorTable>();
  findOrAddColor(*table, colorAt(image.data()));
  const bool tiled = tiles && isa != platform::Isa::scalar && platform::runs(isa);
  if (!(tiled ? buildIndexTiles(walk, *table, isa) : buildPlain(walk, *table))) return false;
  palette.resize(table->count * kBytesPerPixel);
  std::memcpy(palette.data(), table->colors.data(), palette.size());
  return true;
}

}  // namespace convert
