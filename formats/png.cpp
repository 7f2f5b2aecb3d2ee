#include "formats/png.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string_view>

#include "formats/image.h"

namespace formats {
namespace {

constexpr std::array<uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kIhdrBytes = 13;
constexpr uint8_t kBitDepth = 8;
constexpr uint8_t kColorTypeRgba = 6;
// zlib's fastest level: on 256 x 256 textures it deflates two to three times as fast as the
// default level, for files a half to two thirds larger, still a tenth of the raw pixels or less.
constexpr int kDeflateLevel = Z_BEST_SPEED;
// Per-row filter types; each row's is the one whose bytes, taken as signed, sum smallest.
enum Filter : uint8_t { kNone, kSub, kUp, kAverage, kPaeth, kFilterCount };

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

uint8_t paeth(uint8_t left, uint8_t up, uint8_t upLeft) {
  const int estimate = left + up - upLeft;
  const int toLeft = std::abs(estimate - left);
  const int toUp = std::abs(estimate - up);
  const int toUpLeft = std::abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// The sum of a filtered row's bytes taken as signed, the usual measure of how well it will
// deflate.
uint64_t costOf(const uint8_t* residual, std::size_t size) {
  uint32_t cost = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const int value = static_cast<int8_t>(residual[i]);
    cost += static_cast<uint32_t>(value < 0 ? -value : value);
  }
  return cost;
}

// Filters one row of RGBA bytes against the row above (zeros above the first row) with each
// filter type and returns the candidate whose cost is least, filter byte first. The first pixel
// has nothing on its left; each loop after it is plain enough for the compiler to vectorise.
std::span<const uint8_t> filterRow(std::span<const uint8_t> row, std::span<const uint8_t> above,
                                   std::array<std::vector<uint8_t>, kFilterCount>& candidates) {
  const uint8_t* r = row.data();
  const uint8_t* a = above.data();
  const std::size_t n = row.size();
  constexpr std::size_t kLeft = kBytesPerPixel;
  uint8_t* none = candidates[kNone].data() + 1;
  uint8_t* sub = candidates[kSub].data() + 1;
  uint8_t* up = candidates[kUp].data() + 1;
  uint8_t* average = candidates[kAverage].data() + 1;
  uint8_t* paethOut = candidates[kPaeth].data() + 1;
  for (std::size_t i = 0; i < kLeft; ++i) {
    sub[i] = r[i];
    average[i] = static_cast<uint8_t>(r[i] - a[i] / 2);
    paethOut[i] = static_cast<uint8_t>(r[i] - a[i]);
  }
  std::copy_n(r, n, none);
  for (std::size_t i = kLeft; i < n; ++i) sub[i] = static_cast<uint8_t>(r[i] - r[i - kLeft]);
  for (std::size_t i = 0; i < n; ++i) up[i] = static_cast<uint8_t>(r[i] - a[i]);
  for (std::size_t i = kLeft; i < n; ++i) {
    average[i] = static_cast<uint8_t>(r[i] - (r[i - kLeft] + a[i]) / 2);
  }
  for (std::size_t i = kLeft; i < n; ++i) {
    paethOut[i] = static_cast<uint8_t>(r[i] - paeth(r[i - kLeft], a[i], a[i - kLeft]));
  }
  std::size_t best = kNone;
  uint64_t least = costOf(none, n);
  for (std::size_t filter = kSub; filter < kFilterCount; ++filter) {
    candidates[filter][0] = static_cast<uint8_t>(filter);
    const uint64_t cost = costOf(candidates[filter].data() + 1, n);
    if (cost < least) best = filter, least = cost;
  }
  candidates[kNone][0] = kNone;
  return candidates[best];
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
      appendChunk(png, "IDAT", deflater.chunk);
      deflater.used = 0;
    }
    if (status == Z_STREAM_END) break;
    if (!last && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  if (last && deflater.used != 0) {
    appendChunk(png, "IDAT", std::span(deflater.chunk).first(deflater.used));
  }
  return true;
}

bool encode(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
            std::vector<uint8_t>& png) {
  png.assign(kSignature.begin(), kSignature.end());
  std::vector<uint8_t> ihdr;
  appendU32Be(ihdr, width);
  appendU32Be(ihdr, height);
  ihdr.insert(ihdr.end(), {kBitDepth, kColorTypeRgba, 0, 0, 0});  // deflate, adaptive, progressive
  static_assert(kIhdrBytes == 13);
  appendChunk(png, "IHDR", ihdr);

  Deflater deflater;
  if (deflateInit(&deflater.stream, kDeflateLevel) != Z_OK) return false;
  deflater.open = true;
  const std::size_t rowBytes = std::size_t{width} * kBytesPerPixel;
  std::vector<uint8_t> row(rowBytes), above(rowBytes, 0);
  std::array<std::vector<uint8_t>, kFilterCount> candidates;
  for (std::vector<uint8_t>& candidate : candidates) candidate.resize(rowBytes + 1);
  // PNG stores the top row first; the pixels come bottom row first.
  for (uint32_t y = height; y-- > 0;) {
    const uint8_t* source = pixels.data() + std::size_t{y} * rowBytes;
    for (std::size_t i = 0; i < rowBytes; i += kBytesPerPixel) {
      row[i] = source[i + 2];
      row[i + 1] = source[i + 1];
      row[i + 2] = source[i];
      row[i + 3] = source[i + 3];
    }
    if (!deflateInto(deflater, filterRow(row, above, candidates), y == 0, png)) {
      return false;
    }
    row.swap(above);
  }
  appendChunk(png, "IEND", {});
  return true;
}

}  // namespace

bool encodePng(uint32_t width, uint32_t height, std::span<const uint8_t> pixels,
               std::vector<uint8_t>& png) {
  png.clear();
  const bool fits = width >= 1 && height >= 1 && imageFits(width, height) &&
                    pixels.size() == static_cast<std::size_t>(imageBytes(width, height));
  if (!fits) return false;
  try {
    if (encode(width, height, pixels, png)) return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  png.clear();
  return false;
}

}  // namespace formats
