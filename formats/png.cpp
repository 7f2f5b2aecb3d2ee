#include "formats/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include "formats/crc32.h"
#include "formats/image.h"
#include "formats/literals.h"
#include "formats/pngformat.h"

namespace formats {
namespace {

constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kOpaque = 255;
// zlib's fastest level: on 256 x 256 textures it deflates two to three times as fast as the
// default level, for files a half to two thirds larger, still a tenth of the raw pixels or less.
constexpr int kDeflateLevel = Z_BEST_SPEED;

void appendU32Be(std::vector<uint8_t>& out, uint32_t value) {
  out.insert(out.end(), {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                         static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
}

// Length, type, data and the CRC of type and data.
void appendChunk(std::vector<uint8_t>& out, std::string_view type, std::span<const uint8_t> data) {
  appendU32Be(out, static_cast<uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  appendU32Be(out, crc32Of(std::span(out).subspan(start)));
}

// One row of RGBA bytes with the Up filter against the row above, filter byte first.
// Every RGBA row is filtered by its difference to the row above (zeros above the first). Choosing
// each row's filter by the smallest sum of its bytes took a third of the gallery's time, and on
// textures of few colours its files came out a third larger than with this one filter; on
// smooth, noisy pictures they come out 3 % smaller. Flat areas become runs of zeros either way.
void filterRow(std::span<const uint8_t> row, std::span<const uint8_t> above,
               std::vector<uint8_t>& filtered) {
  filtered[0] = kPngFilterUp;
  for (std::size_t i = 0; i < row.size(); ++i) {
    filtered[i + 1] = static_cast<uint8_t>(row[i] - above[i]);
  }
}

// The zlib stream and the IDAT chunk it is filling.
struct Deflater {
  z_stream stream{};
  bool open = false;
  std::vector<uint8_t> chunk = std::vector<uint8_t>(kPngIdatBytes);
  std::size_t used = 0;
  ~Deflater() {
    if (open) deflateEnd(&stream);
  }
};

bool open(Deflater& deflater) {
  deflater.open = deflateInit(&deflater.stream, kDeflateLevel) == Z_OK;
  return deflater.open;
}

// Deflates `in` (all of it, then the stream's end when `last`), writing each IDAT chunk as it
// fills; the last, shorter one once the stream ends.
bool deflateInto(Deflater& deflater, std::span<const uint8_t> in, bool last,
                 std::vector<uint8_t>& png) {
  z_stream& stream = deflater.stream;
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  for (;;) {
    stream.next_out = deflater.chunk.data() + deflater.used;
    stream.avail_out = static_cast<uInt>(kPngIdatBytes - deflater.used);
    const int status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) return false;
    deflater.used = kPngIdatBytes - stream.avail_out;
    if (deflater.used == kPngIdatBytes) {
      appendChunk(png, kPngIdat, deflater.chunk);
      deflater.used = 0;
    }
    if (status == Z_STREAM_END) break;
    if (!last && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  if (last && deflater.used != 0) {
    appendChunk(png, kPngIdat, std::span(deflater.chunk).first(deflater.used));
  }
  return true;
}

// A picture of at most kPaletteEntries colours as a palette and an entry for each pixel, the
// entries in order of first appearance. rows is the image data as deflated: top row first, each
// row its filter byte (none) and then its entries.
constexpr std::size_t kPaletteEntries = kPngPaletteEntries;
struct Indexed {
  std::vector<uint32_t> colors;  // 4 colour bytes each (blue, green, red, alpha), in memory order
  std::vector<uint8_t> rows;
};

// The colours seen, in open addressing over sixteen times the most it holds (24 KiB), so that
// nearly every pixel finds its colour in its first slot: a load, two compares and no branch
// mispredicted. Checking for a run of one colour first cost more on noisy pictures than it
// saved on flat ones.
constexpr uint32_t kSlotBits = 12;
constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
struct ColorSlots {
  std::array<uint32_t, kSlots> color{};
  std::array<uint16_t, kSlots> entry{};  // entry + 1; 0 for a free slot
};

std::size_t slotOf(uint32_t color) {
  return (color * 0x9E3779B1u) >> (32 - kSlotBits);
}

// The colour's entry, found past its first slot or added; -1 when the palette is full.
[[gnu::noinline]] int slowEntry(ColorSlots& slots, std::vector<uint32_t>& colors, uint32_t color) {
  std::size_t slot = slotOf(color);
  while (slots.entry[slot] != 0 && slots.color[slot] != color) slot = (slot + 1) & (kSlots - 1);
  if (slots.entry[slot] == 0) {
    if (colors.size() == kPaletteEntries) return -1;
    colors.push_back(color);
    slots.color[slot] = color;
    slots.entry[slot] = static_cast<uint16_t>(colors.size());
  }
  return slots.entry[slot] - 1;
}

// false as soon as there are more than kPaletteEntries colours.
bool paletteIndices(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                    Indexed& indexed) {
  const auto slots = std::make_unique<ColorSlots>();
  indexed.colors.reserve(kPaletteEntries);
  indexed.rows.resize((std::size_t{width} + 1) * height);
  uint8_t* entry = indexed.rows.data();
  for (uint32_t y = height; y-- > 0;) {
    *entry++ = kPngFilterNone;
    const uint8_t* source = pixels.data() + std::size_t{y} * width * kBytesPerPixel;
    for (uint32_t x = 0; x < width; ++x, source += kBytesPerPixel, ++entry) {
      uint32_t color;
      std::memcpy(&color, source, sizeof color);
      const std::size_t slot = slotOf(color);
      int found = slots->entry[slot] - 1;
      if (slots->color[slot] != color || found < 0) {
        found = slowEntry(*slots, indexed.colors, color);
        if (found < 0) return false;
      }
      *entry = static_cast<uint8_t>(found);
    }
  }
  return true;
}

void appendHeader(std::vector<uint8_t>& png, uint32_t width, uint32_t height, uint8_t colorType) {
  png.assign(kPngSignature.begin(), kPngSignature.end());
  std::vector<uint8_t> ihdr;
  appendU32Be(ihdr, width);
  appendU32Be(ihdr, height);
  ihdr.insert(ihdr.end(), {kBitDepth, colorType, kPngDeflate, kPngAdaptive, kPngProgressive});
  static_assert(kPngIhdrBytes == 13);
  appendChunk(png, kPngIhdr, ihdr);
}

// How the image data is deflated: by zlib at its fastest level (the gallery's pictures), or as
// literals alone (formats/literals.h), four times as fast again, for an export of a texture, which
// should take little longer than its TGA.
enum class Coding { zlibFastest, literals };

// Large buffers whose bytes are written before they are read: no pass of zeros, and pages taken
// only as they are written (the stream's bound is half as large again as most streams).
using Bytes = std::unique_ptr<uint8_t[]>;
Bytes bytesFor(std::size_t size) {
  return std::make_unique_for_overwrite<uint8_t[]>(size);
}

// The literals' zlib stream of the data counted, as one IDAT chunk, and IEND. The stream is made
// in place as two runs, of the data counted in `first` and of the rest, which `code` passes to
// codeLiteralPair.
template <typename Code>
void appendLiteralData(const LiteralCounts& first, const LiteralCounts& rest,
                       std::vector<uint8_t>& png, Code code) {
  LiteralCoder coder;
  LiteralCounts counts = first;
  counts.add(rest);
  const std::size_t bytes = planLiterals(coder, counts);
  const std::size_t at = png.size();
  png.resize(at + kPngChunkFrame + bytes + kLiteralSlack);
  writeU32Be(png, at, static_cast<uint32_t>(bytes));
  std::copy(kPngIdat.begin(), kPngIdat.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 4));
  startLiterals(coder, &png[at + kPngChunkHead]);
  splitLiterals(coder, first);
  code(coder);
  finishLiterals(coder);
  writeU32Be(png, at + kPngChunkHead + bytes, crc32Of(std::span(png).subspan(at + 4, 4 + bytes)));
  png.resize(at + kPngChunkFrame + bytes);
  appendChunk(png, kPngIend, {});
}

// The rows, filter bytes and all, held whole: their halves as the two runs.
void appendLiteralData(std::span<const uint8_t> rows, std::vector<uint8_t>& png) {
  const std::span<const uint8_t> first = rows.first(rows.size() / 2);
  const std::span<const uint8_t> rest = rows.subspan(first.size());
  LiteralCounts firstCounts, restCounts;
  firstCounts.add(first);
  restCounts.add(rest);
  appendLiteralData(firstCounts, restCounts, png,
                    [&](LiteralCoder& coder) { codeLiteralPair(coder, first, rest); });
}

// A palette picture: PLTE, tRNS up to the last entry not opaque (none when all are), and rows
// of entries with no filter, which flat areas turn into runs as they are.
bool encodeIndexed(uint32_t width, uint32_t height, const Indexed& indexed,
                   std::vector<uint8_t>& png, Coding coding = Coding::zlibFastest) {
  appendHeader(png, width, height, kPngPalette);
  std::vector<uint8_t> plte, trns;
  std::size_t opaqueFrom = 0;  // entries from here on are all opaque
  for (std::size_t i = 0; i < indexed.colors.size(); ++i) {
    const uint32_t color = indexed.colors[i];
    uint8_t bgra[kBytesPerPixel];
    std::memcpy(bgra, &color, sizeof bgra);
    plte.insert(plte.end(), {bgra[2], bgra[1], bgra[0]});
    trns.push_back(bgra[3]);
    if (bgra[3] != kOpaque) opaqueFrom = i + 1;
  }
  appendChunk(png, kPngPlte, plte);
  if (opaqueFrom != 0) appendChunk(png, kPngTrns, std::span(trns).first(opaqueFrom));

  if (coding == Coding::literals) {
    appendLiteralData(std::span<const uint8_t>(indexed.rows), png);
    return true;
  }
  Deflater deflater;
  if (!open(deflater) || !deflateInto(deflater, indexed.rows, true, png)) return false;
  appendChunk(png, kPngIend, {});
  return true;
}

// Four bytes less four bytes, each on its own, in one word: the high bit of each byte is
// taken apart so that no borrow crosses into the byte above.
uint32_t subtractBytes(uint32_t a, uint32_t b) {
  constexpr uint32_t kHigh = 0x80808080u;
  return ((a | kHigh) - (b & ~kHigh)) ^ ((a ^ ~b) & kHigh);
}

// A pixel of blue, green, red and alpha in memory as red, green, blue and alpha: its first and
// third bytes swapped.
uint32_t toRgba(uint32_t bgra) {
  if constexpr (std::endian::native == std::endian::little) {
    return (bgra & 0xFF00FF00u) | (bgra >> 16 & 0xFFu) | (bgra & 0xFFu) << 16;
  } else {
    return (bgra & 0x00FF00FFu) | (bgra >> 16 & 0xFF00u) | (bgra & 0xFF00u) << 16;
  }
}

// An RGBA picture for an export, as literals: each row filtered by its difference to the pixel
// on its left (Sub), which leaves the small numbers shading makes, as Up does, and is the same
// byte for byte whichever way round the channels are taken. The rows are filtered a band at a
// time, twice, once to be counted and once to be coded, so that they are never held whole.
constexpr std::size_t kBandBytes = std::size_t{128} << 10;

#ifdef __SSE2__
constexpr std::size_t kPrefetchPixels = 16;  // a cache line
#endif

void filterRows(std::span<const uint8_t> pixels, uint32_t width, uint32_t height, uint32_t top,
                uint32_t rows, uint8_t* out) {
  const std::size_t rowBytes = std::size_t{width} * kBytesPerPixel;
  // PNG stores the top row first; the pixels come bottom row first.
  for (uint32_t r = 0; r < rows; ++r, out += rowBytes + 1) {
    const uint8_t* source = pixels.data() + std::size_t{height - 1 - (top + r)} * rowBytes;
    out[0] = kPngFilterSub;
    // Each pixel less the one on its left, both read from the picture: no step waits on the last.
    uint32_t pixel, left;
    std::memcpy(&pixel, source, sizeof pixel);
    pixel = toRgba(pixel);
    std::memcpy(out + 1, &pixel, sizeof pixel);
    std::size_t x = 1;
#ifdef __SSE2__
    // Four pixels a step (every x86-64 has SSE2, and is little-endian, as toRgba's first form).
    const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    // The rows are read from the last up, and the processor's own prefetch stops at the end of a
    // page (a row of 1024 pixels is one): the next row is asked for ahead, a line at a time.
    const uint8_t* next = top + r + 1 < height ? source - rowBytes : nullptr;
    for (; x + 4 <= width; x += 4) {
      if (next != nullptr && (x - 1) % kPrefetchPixels == 0) {
        _mm_prefetch(reinterpret_cast<const char*>(next + x * kBytesPerPixel), _MM_HINT_T0);
      }
      const auto* at = reinterpret_cast<const __m128i*>(source + x * kBytesPerPixel);
      const auto* before = reinterpret_cast<const __m128i*>(source + (x - 1) * kBytesPerPixel);
      const __m128i d = _mm_sub_epi8(_mm_loadu_si128(at), _mm_loadu_si128(before));
      const __m128i rgba =
          _mm_or_si128(_mm_and_si128(d, greenAlpha),
                       _mm_or_si128(_mm_and_si128(_mm_srli_epi32(d, 16), lowByte),
                                    _mm_slli_epi32(_mm_and_si128(d, lowByte), 16)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 1 + x * kBytesPerPixel), rgba);
    }
#endif
    for (; x < width; ++x) {
      std::memcpy(&pixel, source + x * kBytesPerPixel, sizeof pixel);
      std::memcpy(&left, source + (x - 1) * kBytesPerPixel, sizeof left);
      const uint32_t filtered = toRgba(subtractBytes(pixel, left));
      std::memcpy(out + 1 + x * kBytesPerPixel, &filtered, sizeof filtered);
    }
  }
}

bool encodeRgbaLiterals(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                        std::vector<uint8_t>& png) {
  appendHeader(png, width, height, kPngRgba);
  const std::size_t rowBytes = std::size_t{width} * kBytesPerPixel + 1;
  const auto bandRows = static_cast<uint32_t>(std::max<std::size_t>(1, kBandBytes / rowBytes));
  // The upper rows are the stream's first run, the lower its second; a band of each at a time.
  const uint32_t half = (height + 1) / 2;
  const Bytes bands = bytesFor(2 * bandRows * rowBytes);
  const auto rowsAt = [&](uint32_t top, uint32_t end, uint8_t* band) {
    const uint32_t rows = top < end ? std::min(bandRows, end - top) : 0;
    filterRows(pixels, width, height, top, rows, band);
    return std::span<const uint8_t>(band, rows * rowBytes);
  };
  LiteralCounts first, rest;
  for (uint32_t top = 0; top < half; top += bandRows) first.add(rowsAt(top, half, bands.get()));
  for (uint32_t top = half; top < height; top += bandRows) {
    rest.add(rowsAt(top, height, bands.get()));
  }
  appendLiteralData(first, rest, png, [&](LiteralCoder& coder) {
    for (uint32_t top = 0; top < half; top += bandRows) {
      codeLiteralPair(coder, rowsAt(top, half, bands.get()),
                      rowsAt(half + top, height, bands.get() + bandRows * rowBytes));
    }
  });
  return true;
}

bool encodeRgba(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                std::vector<uint8_t>& png) {
  appendHeader(png, width, height, kPngRgba);
  Deflater deflater;
  if (!open(deflater)) return false;
  const std::size_t rowBytes = std::size_t{width} * kBytesPerPixel;
  std::vector<uint8_t> row(rowBytes), above(rowBytes, 0), filtered(rowBytes + 1);
  // PNG stores the top row first; the pixels come bottom row first.
  for (uint32_t y = height; y-- > 0;) {
    const uint8_t* source = pixels.data() + std::size_t{y} * rowBytes;
    for (std::size_t i = 0; i < rowBytes; i += kBytesPerPixel) {
      row[i] = source[i + 2];
      row[i + 1] = source[i + 1];
      row[i + 2] = source[i];
      row[i + 3] = source[i + 3];
    }
    filterRow(row, above, filtered);
    if (!deflateInto(deflater, filtered, y == 0, png)) {
      return false;
    }
    row.swap(above);
  }
  appendChunk(png, kPngIend, {});
  return true;
}

// Whether the sides and the bytes given hold a picture the writer takes.
bool fits(uint32_t width, uint32_t height, std::size_t bytes, std::size_t bytesPerPixel) {
  return width >= 1 && height >= 1 && imageFits(width, height) &&
         bytes ==
             static_cast<std::size_t>(imageBytes(width, height)) / kBytesPerPixel * bytesPerPixel;
}

// Runs an encoding, with png left empty when it fails or its memory cannot be had.
template <typename Encode>
bool encoded(std::vector<uint8_t>& png, Encode encode) {
  try {
    if (encode()) return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  png.clear();
  return false;
}

}  // namespace

bool encodeRgbaPng(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
                   std::vector<uint8_t>& png) {
  png.clear();
  if (!fits(width, height, pixels.size(), kBytesPerPixel)) return false;
  return encoded(png, [&] { return encodeRgbaLiterals(width, height, pixels, png); });
}

bool encodeIndexedPng(uint32_t width, uint32_t height, std::span<const uint8_t> palette,
                      std::span<const uint8_t> indices, std::vector<uint8_t>& png) {
  png.clear();
  const std::size_t entries = palette.size() / kBytesPerPixel;
  if (!fits(width, height, indices.size(), 1) || entries == 0 || entries > kPaletteEntries ||
      palette.size() % kBytesPerPixel != 0 ||
      *std::max_element(indices.begin(), indices.end()) >= entries) {
    return false;
  }
  return encoded(png, [&] {
    Indexed indexed;
    indexed.colors.resize(entries);
    std::memcpy(indexed.colors.data(), palette.data(), palette.size());
    indexed.rows.resize((std::size_t{width} + 1) * height);
    uint8_t* row = indexed.rows.data();
    // PNG stores the top row first; the indices come bottom row first.
    for (uint32_t y = height; y-- > 0; row += std::size_t{width} + 1) {
      row[0] = kPngFilterNone;
      std::memcpy(row + 1, indices.data() + std::size_t{y} * width, width);
    }
    return encodeIndexed(width, height, indexed, png, Coding::literals);
  });
}

bool encodePng(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
               std::vector<uint8_t>& png, uint32_t* colors) {
  png.clear();
  if (!fits(width, height, pixels.size(), kBytesPerPixel)) return false;
  return encoded(png, [&] {
    Indexed indexed;
    const bool few = paletteIndices(width, height, pixels, indexed);
    if (colors != nullptr) *colors = static_cast<uint32_t>(indexed.colors.size() + (few ? 0 : 1));
    return few ? encodeIndexed(width, height, indexed, png)
               : encodeRgba(width, height, pixels, png);
  });
}

}  // namespace formats
