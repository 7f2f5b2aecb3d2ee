// The palette builder's tile kernels. A 4 x 4 tile's 16 pixels (four image rows of four) are 16
// neighbouring stream bytes, and two tiles side by side from a column that is a multiple of eight
// are 32, so a band of four canvas rows is done 16 or 32 pixels at a time: their hashes in vector
// registers, their entries read one by one, checked together, and stored with one write. Done
// the plain way, a hash and a byte store per pixel, the same tiles took more than twice as long.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "convert/internal/palette_table.h"
#include "formats/image.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PALETTE_X86 1
#endif

namespace convert {
namespace {

constexpr size_t kBytesPerPixel = formats::kBytesPerPixel;

// The kernels' cache is exact by itself: multiplying by an odd number permutes the 32-bit
// colours, so the product's top bits choosing the entry and its other bits kept in the entry as a
// tag name one colour. An entry holds (product << kTagShift) | kFilled | palette entry; a
// colour's own entry xored with its (product << kTagShift) | kFilled gives its palette entry,
// anything else (a free entry, another colour's) 256 or more. A hit needs no look at the
// palette, which keeps a lookup to one load.
constexpr uint32_t kTagShift = 14;
constexpr size_t kTaggedSize = size_t{1} << kTagShift;
constexpr uint32_t kFilled = 0x100;

// A colour evicting another from its entry is a conflict: about two pairs among 256 random
// colours. After this many, a multiplier that gives every palette colour an entry of its own is
// sought (among 2^14 entries about one multiplier in seven does), a few times per image at most.
constexpr uint32_t kConflictsBeforeRehash = 32;
constexpr uint32_t kMaxRehashes = 8;
constexpr uint32_t kTriesPerRehash = 32;

struct TaggedCache {
  uint32_t multiplier = 0x9E3779B1u;
  uint32_t conflicts = 0;
  uint32_t rehashes = 0;
  std::array<uint32_t, kTaggedSize> entries{};  // 0: free
};

uint32_t taggedPosition(uint32_t product) {
  return product >> (32 - kTagShift);
}
uint32_t taggedKey(uint32_t product) {
  return (product << kTagShift) | kFilled;
}

// Every palette colour into the empty cache under the multiplier. Unless `overwrite`, false, with
// the cache left empty, when two would share an entry.
bool fillCache(TaggedCache& cache, const ColorTable& table, uint32_t multiplier, bool overwrite) {
  for (uint32_t i = 0; i < table.count; ++i) {
    const uint32_t product = table.colors[i] * multiplier;
    uint32_t& entry = cache.entries[taggedPosition(product)];
    if (entry != 0 && !overwrite) {
      for (uint32_t j = 0; j < i; ++j) {
        cache.entries[taggedPosition(table.colors[j] * multiplier)] = 0;
      }
      return false;
    }
    entry = taggedKey(product) | i;
  }
  cache.multiplier = multiplier;
  return true;
}

// Another multiplier from a fixed sequence of odd numbers, so that the palette's colours stop
// evicting each other; the last one tried when none separates them all. Which multiplier is in
// use never changes an output byte.
void rehash(TaggedCache& cache, const ColorTable& table) {
  ++cache.rehashes;
  cache.conflicts = 0;
  for (uint32_t i = 0; i < table.count; ++i) {
    cache.entries[taggedPosition(table.colors[i] * cache.multiplier)] = 0;
  }
  uint32_t multiplier = cache.multiplier;
  for (uint32_t t = 0; t < kTriesPerRehash; ++t) {
    multiplier = (multiplier * 0x2C1B3C6Du + 0x297A2D39u) | 1u;
    if (fillCache(cache, table, multiplier, false)) return;
  }
  fillCache(cache, table, multiplier, true);
}

struct Builder {
  ColorTable& table;
  TaggedCache& cache;
};

// The palette entry of a colour the cache missed, appended when new; kRefusedColor past 256.
[[gnu::noinline]] uint32_t slowLookup(const Builder& builder, uint32_t color) {
  const uint32_t entry = findOrAddColor(builder.table, color);
  if (entry == kRefusedColor) return entry;
  TaggedCache& cache = builder.cache;
  const uint32_t product = color * cache.multiplier;
  uint32_t& cached = cache.entries[taggedPosition(product)];
  if (cached != 0 && ++cache.conflicts >= kConflictsBeforeRehash && cache.rehashes < kMaxRehashes) {
    rehash(cache, builder.table);
  } else {
    cached = taggedKey(product) | entry;
  }
  return entry;
}

inline uint32_t lookup(const Builder& builder, uint32_t color) {
  const uint32_t product = color * builder.cache.multiplier;
  const uint32_t entry = builder.cache.entries[taggedPosition(product)] ^ taggedKey(product);
  return entry < kMaxPaletteColors ? entry : slowLookup(builder, color);
}

uint8_t* rowAt(const IndexWalk& walk, size_t r) {
  return walk.stream + tileorder::streamPosition(walk.canvas, 0,
                                                 walk.canvas.paddingRows + static_cast<int32_t>(r));
}

// Image row r's pixels in columns first to end - 1, one by one, to `row` (the row's place in the
// stream); false when refused.
bool rowPart(const Builder& builder, const IndexWalk& walk, uint8_t* row, size_t r, size_t first,
             size_t end) {
  const uint8_t* pixel = walk.image + (r * walk.width + first) * kBytesPerPixel;
  for (size_t c = first; c < end; ++c, pixel += kBytesPerPixel) {
    const uint32_t entry = lookup(builder, colorAt(pixel));
    if (entry == kRefusedColor) return false;
    row[walk.columnPart[c]] = static_cast<uint8_t>(entry);
  }
  return true;
}

// The rows above the first whole band of four canvas rows, which are done one by one.
size_t rowsAboveBands(const IndexWalk& walk) {
  const auto paddingRows = static_cast<size_t>(walk.canvas.paddingRows);
  return std::min(walk.height, (4 - paddingRows % 4) % 4);
}

// A band whose tiles were all found up to column c goes on row by row from there, so that new
// colours still join the palette in the order of the rows: the columns before c held no new
// colour, and the columns from c on hold the rest of the band's. Each row's part is looked up
// `step` pixels at a time by `part` (which does columns x to x + step - 1 of image row r, whose
// place in the stream is row, and returns false when refused), the rest one by one.
template <typename Part>
bool finishBand(const Builder& builder, const IndexWalk& walk, size_t r, size_t c, size_t step,
                Part part) {
  for (size_t k = 0; k < 4 && c < walk.width; ++k) {
    uint8_t* row = rowAt(walk, r + k);
    size_t x = c;
    for (; x + step <= walk.width; x += step) {
      if (!part(row, r + k, x)) return false;
    }
    if (!rowPart(builder, walk, row, r + k, x, walk.width)) return false;
  }
  return true;
}

void storeTwo(uint8_t* at, uint32_t entries) {
  const auto pair = static_cast<uint16_t>(entries);
  std::memcpy(at, &pair, sizeof pair);
}

#ifdef PALETTE_X86
// Rows of a tile (row-major, four bytes each) to the tile's stream order.
#define PALETTE_TILE_ORDER 0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15

// The cache entries at four positions, with one load each: a 64-bit move brings two positions
// to the integer registers. A gather (AVX2) reads them slower on the processors measured, whole
// or for some of the rows.
[[gnu::target("sse4.1")]] inline __m128i fourEntries(const uint32_t* entries, __m128i position) {
  const auto low = static_cast<uint64_t>(_mm_cvtsi128_si64(position));
  const auto high = static_cast<uint64_t>(_mm_extract_epi64(position, 1));
  return _mm_setr_epi32(static_cast<int>(entries[static_cast<uint32_t>(low)]),
                        static_cast<int>(entries[low >> 32]),
                        static_cast<int>(entries[static_cast<uint32_t>(high)]),
                        static_cast<int>(entries[high >> 32]));
}

// Four colours of one row: their palette entries, 256 or more for any the cache misses.
[[gnu::target("sse4.1")]] inline __m128i lookupFourSse41(const uint32_t* entries,
                                                         __m128i multiplier,
                                                         const uint8_t* pixels) {
  const __m128i colors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
  const __m128i product = _mm_mullo_epi32(colors, multiplier);
  const __m128i key = _mm_or_si128(_mm_slli_epi32(product, kTagShift), _mm_set1_epi32(kFilled));
  return _mm_xor_si128(fourEntries(entries, _mm_srli_epi32(product, 32 - kTagShift)), key);
}

// Four columns of one row from a multiple of four: two pairs at +0 and +4 in the stream.
[[gnu::target("sse4.1")]] bool rowFourSse41(const Builder& builder, const IndexWalk& walk,
                                            uint8_t* row, size_t r, size_t c) {
  const uint8_t* pixels = walk.image + (r * walk.width + c) * kBytesPerPixel;
  const __m128i multiplier = _mm_set1_epi32(static_cast<int>(builder.cache.multiplier));
  const __m128i found = lookupFourSse41(builder.cache.entries.data(), multiplier, pixels);
  if (!_mm_testz_si128(found, _mm_set1_epi32(~0xFF)))
    return rowPart(builder, walk, row, r, c, c + 4);
  const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(found, found), found);
  const auto entries = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
  uint8_t* at = row + walk.columnPart[c];
  storeTwo(at, entries);
  storeTwo(at + 4, entries >> 16);
  return true;
}

[[gnu::target("sse4.1")]] bool bandsSse41(const Builder& builder, const IndexWalk& walk) {
  const size_t rowBytes = walk.width * kBytesPerPixel;
  const __m128i order = _mm_setr_epi8(PALETTE_TILE_ORDER);
  for (size_t r = rowsAboveBands(walk); r + 4 <= walk.height; r += 4) {
    uint8_t* band = rowAt(walk, r);
    const uint32_t* entries = builder.cache.entries.data();
    const __m128i multiplier = _mm_set1_epi32(static_cast<int>(builder.cache.multiplier));
    const uint8_t* pixels = walk.image + r * rowBytes;
    size_t c = 0;
    for (; c + 4 <= walk.width; c += 4) {
      const uint8_t* at = pixels + c * kBytesPerPixel;
      const __m128i row0 = lookupFourSse41(entries, multiplier, at);
      const __m128i row1 = lookupFourSse41(entries, multiplier, at + rowBytes);
      const __m128i row2 = lookupFourSse41(entries, multiplier, at + 2 * rowBytes);
      const __m128i row3 = lookupFourSse41(entries, multiplier, at + 3 * rowBytes);
      const __m128i any = _mm_or_si128(_mm_or_si128(row0, row1), _mm_or_si128(row2, row3));
      if (!_mm_testz_si128(any, _mm_set1_epi32(~0xFF))) break;
      const __m128i rows =
          _mm_packus_epi16(_mm_packus_epi32(row0, row1), _mm_packus_epi32(row2, row3));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(band + walk.columnPart[c]),
                       _mm_shuffle_epi8(rows, order));
    }
    const auto part = [&](uint8_t* row, size_t imageRow, size_t x) {
      return rowFourSse41(builder, walk, row, imageRow, x);
    };
    if (!finishBand(builder, walk, r, c, 4, part)) return false;
  }
  return true;
}

[[gnu::target("avx2")]] inline __m256i lookupEightAvx2(const uint32_t* entries, __m256i multiplier,
                                                       const uint8_t* pixels) {
  const __m256i colors = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
  const __m256i product = _mm256_mullo_epi32(colors, multiplier);
  const __m256i position = _mm256_srli_epi32(product, 32 - kTagShift);
  const __m256i key =
      _mm256_or_si256(_mm256_slli_epi32(product, kTagShift), _mm256_set1_epi32(kFilled));
  const __m256i found =
      _mm256_set_m128i(fourEntries(entries, _mm256_extracti128_si256(position, 1)),
                       fourEntries(entries, _mm256_castsi256_si128(position)));
  return _mm256_xor_si256(found, key);
}

// Eight columns of one row from a multiple of eight: pairs at +0, +4, +16 and +20 in the stream.
[[gnu::target("avx2")]] bool rowEightAvx2(const Builder& builder, const IndexWalk& walk,
                                          uint8_t* row, size_t r, size_t c) {
  const uint8_t* pixels = walk.image + (r * walk.width + c) * kBytesPerPixel;
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(builder.cache.multiplier));
  const __m256i found = lookupEightAvx2(builder.cache.entries.data(), multiplier, pixels);
  if (!_mm256_testz_si256(found, _mm256_set1_epi32(~0xFF))) {
    return rowPart(builder, walk, row, r, c, c + 8);
  }
  const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(found, found), found);
  const auto left = static_cast<uint32_t>(_mm256_cvtsi256_si32(bytes));
  const auto right = static_cast<uint32_t>(_mm256_extract_epi32(bytes, 4));
  uint8_t* at = row + walk.columnPart[c];
  storeTwo(at, left);
  storeTwo(at + 4, left >> 16);
  storeTwo(at + 16, right);
  storeTwo(at + 20, right >> 16);
  return true;
}

// Two tiles side by side per step; each 128-bit lane packs to one tile's rows.
[[gnu::target("avx2")]] bool bandsAvx2(const Builder& builder, const IndexWalk& walk) {
  const size_t rowBytes = walk.width * kBytesPerPixel;
  const __m256i order = _mm256_setr_epi8(PALETTE_TILE_ORDER, PALETTE_TILE_ORDER);
  for (size_t r = rowsAboveBands(walk); r + 4 <= walk.height; r += 4) {
    uint8_t* band = rowAt(walk, r);
    const uint32_t* entries = builder.cache.entries.data();
    const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(builder.cache.multiplier));
    const uint8_t* pixels = walk.image + r * rowBytes;
    size_t c = 0;
    for (; c + 8 <= walk.width; c += 8) {
      const uint8_t* at = pixels + c * kBytesPerPixel;
      const __m256i row0 = lookupEightAvx2(entries, multiplier, at);
      const __m256i row1 = lookupEightAvx2(entries, multiplier, at + rowBytes);
      const __m256i row2 = lookupEightAvx2(entries, multiplier, at + 2 * rowBytes);
      const __m256i row3 = lookupEightAvx2(entries, multiplier, at + 3 * rowBytes);
      const __m256i any = _mm256_or_si256(_mm256_or_si256(row0, row1), _mm256_or_si256(row2, row3));
      if (!_mm256_testz_si256(any, _mm256_set1_epi32(~0xFF))) break;
      const __m256i rows =
          _mm256_packus_epi16(_mm256_packus_epi32(row0, row1), _mm256_packus_epi32(row2, row3));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(band + walk.columnPart[c]),
                          _mm256_shuffle_epi8(rows, order));
    }
    const auto part = [&](uint8_t* row, size_t imageRow, size_t x) {
      return rowEightAvx2(builder, walk, row, imageRow, x);
    };
    if (!finishBand(builder, walk, r, c, 8, part)) return false;
  }
  return true;
}
#undef PALETTE_TILE_ORDER
#endif

}  // namespace

bool buildIndexTiles(const IndexWalk& walk, ColorTable& table, platform::Isa isa) {
  const auto cache = std::make_unique<TaggedCache>();
  fillCache(*cache, table, cache->multiplier, true);
  const Builder builder{table, *cache};
  for (size_t r = 0; r < rowsAboveBands(walk); ++r) {
    if (!rowPart(builder, walk, rowAt(walk, r), r, 0, walk.width)) return false;
  }
#ifdef PALETTE_X86
  if (isa == platform::Isa::avx2) return bandsAvx2(builder, walk);
  if (isa == platform::Isa::sse41) return bandsSse41(builder, walk);
#endif
  (void)isa;
  for (size_t r = rowsAboveBands(walk); r < walk.height; ++r) {
    if (!rowPart(builder, walk, rowAt(walk, r), r, 0, walk.width)) return false;
  }
  return true;
}

}  // namespace convert
