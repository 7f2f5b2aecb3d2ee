/*
 * Plain, bounds-checked readings of a fuzz input, in which bytes past the end count as zero, and a
 * slow packet decoder whose output the fuzz targets compare with the product's. A converter target
 * splits its input first, skips sides that are too slow, then reads fields and pixels from the
 * file. No state is kept between calls.
 */
#include "fuzz/reference_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "formats/image.h"

namespace fuzzsupport {
namespace {

// Enough pixels for every block side up to 256 and for canvases of many blocks, while an input
// stays a few milliseconds long; see fuzz/README.md.
constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 16;

constexpr std::size_t kPixelBytes = 4;

}  // namespace

bool splitInput(const uint8_t* data, std::size_t size, FuzzInput& input) {
  if (size == 0) return false;
  input.pc = (data[0] & 1) != 0;
  input.paletted = (data[0] & 2) != 0;
  // A view into data, not a copy: it must not outlive the caller's buffer.
  input.file = std::span<const uint8_t>(data + 1, size - 1);
  return true;
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

uint32_t u16At(std::span<const uint8_t> bytes, std::size_t offset) {
  // Each byte is tested alone, so a final lone 0x34 reads as 0x0034.
  const uint32_t low = offset < bytes.size() ? bytes[offset] : 0;
  const uint32_t high = offset + 1 < bytes.size() ? bytes[offset + 1] : 0;
  return low | high << 8;
}

uint32_t u32At(std::span<const uint8_t> bytes, std::size_t offset) {
  return u16At(bytes, offset) | u16At(bytes, offset + 2) << 16;
}

Bytes bytesAt(std::span<const uint8_t> bytes, std::size_t offset, std::size_t count) {
  Bytes out(count, 0);
  // Tested first because bytes.size() - offset would wrap for an offset past the end.
  if (offset < bytes.size()) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                std::min(count, bytes.size() - offset), out.begin());
  }
  return out;
}

bool tooSlow(uint64_t width, uint64_t height) {
  // Sides that imageFits refuses are not slow, so the targets still test their refusal.
  return width <= UINT32_MAX && height <= UINT32_MAX &&
         formats::imageFits(static_cast<uint32_t>(width), static_cast<uint32_t>(height)) &&
         width * height > kMaxFuzzPixels;
}

std::size_t referenceRleDecode(std::span<const uint8_t> in, Bytes& out) {
  std::size_t read = 0;
  std::size_t written = 0;
  while (written < out.size() && read < in.size()) {
    const uint8_t packet = in[read++];
    // 0x82 gives 3 pixels, 12 bytes.
    const std::size_t bytes = ((packet & 0x7Fu) + 1u) * kPixelBytes;
    if (packet & 0x80u) {
      // A colour cut by the end: the bytes there are, then zeros.
      for (std::size_t i = 0; i < bytes && written < out.size(); ++i) {
        const std::size_t at = read + i % kPixelBytes;
        out[written++] = at < in.size() ? in[at] : 0;
      }
      read = std::min(in.size(), read + kPixelBytes);
    } else {
      // Unlike a run, a cut raw packet gets no zeros, so the returned length stops at its last
      // byte.
      for (std::size_t i = 0; i < bytes && written < out.size() && read < in.size(); ++i) {
        out[written++] = in[read++];
      }
    }
  }
  return written;
}

}  // namespace fuzzsupport
