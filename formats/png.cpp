#include "formats/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

#include "formats/image.h"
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
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, out.data() + start, static_cast<uInt>(out.size() - start));
  appendU32Be(out, static_cast<uint32_t>(crc));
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

// A palette picture: PLTE, tRNS up to the last entry not opaque (none when all are), and rows
// of entries with no filter, which flat areas turn into runs as they are.
bool encodeIndexed(uint32_t width, uint32_t height, const Indexed& indexed,
                   std::vector<uint8_t>& png) {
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

  Deflater deflater;
  if (!open(deflater) || !deflateInto(deflater, indexed.rows, true, png)) return false;
  appendChunk(png, kPngIend, {});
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

}  // namespace

bool encodePng(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
               std::vector<uint8_t>& png, uint32_t* colors) {
  png.clear();
  const bool fits = width >= 1 && height >= 1 && imageFits(width, height) &&
                    pixels.size() == static_cast<std::size_t>(imageBytes(width, height));
  if (!fits) return false;
  try {
    Indexed indexed;
    const bool few = paletteIndices(width, height, pixels, indexed);
    if (colors != nullptr) *colors = static_cast<uint32_t>(indexed.colors.size() + (few ? 0 : 1));
    if (few ? encodeIndexed(width, height, indexed, png) : encodeRgba(width, height, pixels, png)) {
      return true;
    }
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  png.clear();
  return false;
}

}  // namespace formats
