/*
 * Gives the fuzz targets their input split, scratch files, zero-padded little-endian reads and
 * slow recomputations of expected results. A target splits its input first, passes the file part
 * through a path under the scratch folder, and compares what comes out with a reference. The
 * folder's name is the only state kept between calls. A failed check ends the process by abort,
 * which skips the exit handler, so the scratch folder then stays on disk.
 */
#include "fuzz/scratch.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "formats/image.h"

namespace fuzzsupport {
namespace {

// Enough pixels for every block side up to 256 and for canvases of many blocks, while an input
// stays a few milliseconds long; see fuzz/README.md.
constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 16;

constexpr std::size_t kPixelBytes = 4;

// Built on the first call, which scratchDir makes before it registers removeScratch. Exit work
// runs in reverse order, so the string still exists when the handler reads it.
std::string& dirStorage() {
  static std::string dir;
  return dir;
}

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(dirStorage(), ignored);
}

void putU16(Bytes& bytes, std::size_t offset, uint32_t value) {
  bytes[offset] = static_cast<uint8_t>(value);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

bool splitInput(const uint8_t* data, std::size_t size, FuzzInput& input) {
  if (size == 0) return false;
  input.pc = (data[0] & 1) != 0;
  input.compressed = (data[0] & 2) != 0;
  // A view into the caller's buffer, valid only as long as data is. A one-byte input gives an
  // empty file.
  input.file = std::span<const uint8_t>(data + 1, size - 1);
  return true;
}

const std::string& scratchDir() {
  std::string& dir = dirStorage();
  if (!dir.empty()) return dir;
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/texconv-fuzz-XXXXXX";
  // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
  // afterwards.
  check(mkdtemp(pattern.data()) != nullptr, "cannot make the scratch folder");
  dir = pattern;
  std::atexit(removeScratch);
  return dir;
}

bool writeBytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool readBytes(const std::string& path, Bytes& bytes) {
  bytes.clear();
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  // One read of the whole file: byte-wise iterators would run through the instrumentation.
  bytes.resize(static_cast<std::size_t>(in.tellg()));
  // Opening with ate put the position at the end, where tellg gave the size; the read must start
  // from the front.
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return true;
}

void removeFile(const std::string& path) {
  std::remove(path.c_str());
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

uint32_t u16At(std::span<const uint8_t> bytes, std::size_t offset) {
  const uint32_t low = offset < bytes.size() ? bytes[offset] : 0;
  const uint32_t high = offset + 1 < bytes.size() ? bytes[offset + 1] : 0;
  return low | high << 8;
}

// Each byte is bounds-checked on its own, so a value cut short keeps the bytes it has: 01 02 03
// gives 0x00030201.
uint32_t u32At(std::span<const uint8_t> bytes, std::size_t offset) {
  return u16At(bytes, offset) | u16At(bytes, offset + 2) << 16;
}

Bytes bytesAt(std::span<const uint8_t> bytes, std::size_t offset, std::size_t count) {
  Bytes out(count, 0);
  // Without this test, the subtraction below would wrap for an offset past the end.
  if (offset < bytes.size()) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                std::min(count, bytes.size() - offset), out.begin());
  }
  return out;
}

// The 32-bit limits come first: they keep the casts exact and the product within 64 bits. 256 x
// 256 is just allowed, 256 x 257 is too slow. Sides that imageFits turns down give false, however
// large.
bool tooSlow(uint64_t width, uint64_t height) {
  return width <= UINT32_MAX && height <= UINT32_MAX &&
         formats::imageFits(static_cast<uint32_t>(width), static_cast<uint32_t>(height)) &&
         width * height > kMaxFuzzPixels;
}

ReferenceCanvas referenceCanvas(uint64_t imageWidth, uint64_t imageHeight) {
  const auto round = [](uint64_t side) {
    if (side < 5 || side > 1024) return side;
    uint64_t rounded = 8;
    while (rounded < side) rounded *= 2;
    return rounded;
  };
  ReferenceCanvas canvas;
  canvas.width = round(imageWidth);
  canvas.height = round(imageHeight);
  canvas.side = std::min(canvas.width, canvas.height);
  const uint64_t longer = std::max(canvas.width, canvas.height);
  bool powerOfTwo = false;
  for (uint64_t side = 1; side <= 1024; side *= 2) powerOfTwo |= canvas.side == side;
  // 100 x 40 becomes 128 x 64, two blocks of 64, and is tileable. 3 x 8 keeps its side of 3, no
  // power of two, and is not.
  canvas.tileable = canvas.side == 0 || (powerOfTwo && longer % canvas.side == 0);
  return canvas;
}

// The side must not be 0. On a 16 x 8 canvas, column 11, row 2 lies in block 1 at (3, 2): column
// bits give 1 + 4, row bits give 8, so the position is 64 + 13 = 77.
uint64_t referencePosition(const ReferenceCanvas& canvas, uint64_t column, uint64_t row) {
  const uint64_t side = canvas.side;
  const uint64_t block = canvas.width <= canvas.height ? row / side : column / side;
  uint64_t step = 0;
  // Ten bits cover every offset within the largest power-of-two side, 1024.
  for (uint64_t bit = 0; bit < 10; ++bit) {
    step |= ((column % side >> bit) & 1) << (2 * bit);
    step |= ((row % side >> bit) & 1) << (2 * bit + 1);
  }
  return block * side * side + step;
}

std::size_t referenceRleDecode(std::span<const uint8_t> in, Bytes& out) {
  std::size_t read = 0;
  std::size_t written = 0;
  while (written < out.size() && read < in.size()) {
    const uint8_t packet = in[read++];
    // The low seven bits hold the pixel count less one: 0x82 is a run of 3 pixels, 12 bytes out
    // for 4 read.
    const std::size_t bytes = ((packet & 0x7Fu) + 1u) * kPixelBytes;
    if (packet & 0x80u) {
      // A colour cut by the end: the bytes there are, then zeros.
      for (std::size_t i = 0; i < bytes && written < out.size(); ++i) {
        const std::size_t at = read + i % kPixelBytes;
        out[written++] = at < in.size() ? in[at] : 0;
      }
      read = std::min(in.size(), read + kPixelBytes);
    } else {
      for (std::size_t i = 0; i < bytes && written < out.size() && read < in.size(); ++i) {
        out[written++] = in[read++];
      }
    }
  }
  return written;
}

// Walks the result and looks up each source pixel. With bit 5 set, result row 0 comes from the
// last stored row. pixels must hold at least width x height x 4 bytes.
Bytes referenceBottomLeft(std::size_t width, std::size_t height, uint8_t descriptor,
                          const Bytes& pixels) {
  Bytes flipped(pixels.size());
  const bool top = (descriptor & 0x20) != 0;
  const bool right = (descriptor & 0x10) != 0;
  for (std::size_t row = 0; row < height; ++row) {
    for (std::size_t column = 0; column < width; ++column) {
      const std::size_t from =
          (top ? height - 1 - row : row) * width + (right ? width - 1 - column : column);
      std::copy_n(
          pixels.begin() + static_cast<std::ptrdiff_t>(from * kPixelBytes), kPixelBytes,
          flipped.begin() + static_cast<std::ptrdiff_t>((row * width + column) * kPixelBytes));
    }
  }
  return flipped;
}

Bytes referenceTga(uint32_t width, uint32_t height, const Bytes& pixels) {
  Bytes tga(18, 0);
  tga[2] = 2;  // uncompressed true colour
  putU16(tga, 12, width);
  putU16(tga, 14, height);
  tga[16] = 32;
  tga[17] = 8;  // eight alpha bits, bottom-left origin
  tga.insert(tga.end(), pixels.begin(), pixels.end());
  const std::string signature = "TRUEVISION-XFILE.";
  // Two zero 32-bit offsets: no extension area and no developer area. With the 17 signature
  // characters and the closing NUL they make the 26 bytes.
  tga.insert(tga.end(), 8, 0);
  tga.insert(tga.end(), signature.begin(), signature.end());
  tga.push_back(0);
  return tga;
}

}  // namespace fuzzsupport
