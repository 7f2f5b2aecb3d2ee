#include "formats/png.h"

#include <zlib.h>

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

template <typename Predict>
uint64_t filterWith(std::span<const uint8_t> row, std::span<const uint8_t> above, uint8_t filter,
                    std::vector<uint8_t>& out, Predict predict) {
  out[0] = filter;
  uint64_t cost = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const uint8_t left = i >= kBytesPerPixel ? row[i - kBytesPerPixel] : 0;
    const uint8_t upLeft = i >= kBytesPerPixel ? above[i - kBytesPerPixel] : 0;
    const uint8_t value = static_cast<uint8_t>(row[i] - predict(left, above[i], upLeft));
    out[i + 1] = value;
    cost += value < 128 ? value : 256 - value;
  }
  return cost;
}

// Filters one row of RGBA bytes against the row above (zeros above the first row) and returns
// the candidate chosen, filter byte first.
std::span<const uint8_t> filterRow(std::span<const uint8_t> row, std::span<const uint8_t> above,
                                   std::array<std::vector<uint8_t>, kFilterCount>& candidates) {
  const std::array<uint64_t, kFilterCount> cost = {
      filterWith(row, above, kNone, candidates[kNone], [](uint8_t, uint8_t, uint8_t) { return 0; }),
      filterWith(row, above, kSub, candidates[kSub],
                 [](uint8_t left, uint8_t, uint8_t) { return left; }),
      filterWith(row, above, kUp, candidates[kUp], [](uint8_t, uint8_t up, uint8_t) { return up; }),
      filterWith(row, above, kAverage, candidates[kAverage],
                 [](uint8_t left, uint8_t up, uint8_t) { return (left + up) / 2; }),
      filterWith(row, above, kPaeth, candidates[kPaeth], paeth),
  };
  std::size_t best = kNone;
  for (std::size_t filter = kSub; filter < kFilterCount; ++filter) {
    if (cost[filter] < cost[best]) best = filter;
  }
  return candidates[best];
}

struct Deflater {
  z_stream stream{};
  bool open = false;
  ~Deflater() {
    if (open) deflateEnd(&stream);
  }
};

// Deflates `in` (all of it, then the stream's end when `last`), cutting the output into IDAT
// chunks of kPngIdatBytes; the last, shorter chunk is written once the stream ends.
bool deflateInto(Deflater& deflater, std::span<const uint8_t> in, bool last,
                 std::vector<uint8_t>& pending, std::vector<uint8_t>& png) {
  z_stream& stream = deflater.stream;
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  for (;;) {
    const std::size_t used = pending.size();
    pending.resize(kPngIdatBytes);
    stream.next_out = pending.data() + used;
    stream.avail_out = static_cast<uInt>(kPngIdatBytes - used);
    const int status = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    if (status == Z_STREAM_ERROR) return false;
    pending.resize(kPngIdatBytes - stream.avail_out);
    if (pending.size() == kPngIdatBytes) {
      appendChunk(png, "IDAT", pending);
      pending.clear();
    }
    if (status == Z_STREAM_END) break;
    if (!last && stream.avail_in == 0 && stream.avail_out != 0) break;
  }
  if (last && !pending.empty()) appendChunk(png, "IDAT", pending);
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
  if (deflateInit(&deflater.stream, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  deflater.open = true;
  const std::size_t rowBytes = std::size_t{width} * kBytesPerPixel;
  std::vector<uint8_t> row(rowBytes), above(rowBytes, 0), pending;
  std::array<std::vector<uint8_t>, kFilterCount> candidates;
  for (std::vector<uint8_t>& candidate : candidates) candidate.resize(rowBytes + 1);
  pending.reserve(kPngIdatBytes);
  // PNG stores the top row first; the pixels come bottom row first.
  for (uint32_t y = height; y-- > 0;) {
    const uint8_t* source = pixels.data() + std::size_t{y} * rowBytes;
    for (std::size_t i = 0; i < rowBytes; i += kBytesPerPixel) {
      row[i] = source[i + 2];
      row[i + 1] = source[i + 1];
      row[i + 2] = source[i];
      row[i + 3] = source[i + 3];
    }
    if (!deflateInto(deflater, filterRow(row, above, candidates), y == 0, pending, png)) {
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
