// Run-length decoding and the origin flip on arbitrary bytes. The input is a TGA header, whose
// sides and descriptor drive the flip, then the packets. The x origin field (bytes 8-9) sizes
// the output buffer, so that buffer and sides disagree; 0 there means width * height * 4.
// Beyond staying inside its buffers, decoding must match a byte-at-a-time reading of the packets
// and leave the rest of the buffer untouched, and the flip must undo itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "formats/tga.h"
#include "fuzz/scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fuzzsupport::check;

constexpr std::size_t kMaxBuffer = std::size_t{1} << 18;
constexpr uint8_t kUntouched = 0xA5;

// Every packet read one byte at a time: a run packet's pixel repeated, a raw packet's bytes
// copied, each cut where the output or the input ends. A run packet without its whole pixel ends
// the decoding.
std::size_t referenceDecode(std::span<const uint8_t> in, Bytes& out) {
  std::size_t read = 0;
  std::size_t written = 0;
  while (written < out.size() && read < in.size()) {
    const uint8_t packet = in[read++];
    const std::size_t bytes = ((packet & 0x7Fu) + 1u) * 4u;
    if (packet & 0x80u) {
      if (in.size() - read < 4) break;
      for (std::size_t i = 0; i < bytes && written < out.size(); ++i) {
        out[written++] = in[read + i % 4];
      }
      read += 4;
    } else {
      for (std::size_t i = 0; i < bytes && written < out.size() && read < in.size(); ++i) {
        out[written++] = in[read++];
      }
    }
  }
  return written;
}

// The flip of a buffer that holds exactly width * height pixels, pixel by pixel.
Bytes referenceFlip(const formats::TgaInfo& info, const Bytes& pixels) {
  Bytes flipped(pixels.size());
  const std::size_t width = info.width;
  const std::size_t height = info.height;
  const bool top = (info.descriptor & 0x20) != 0;
  const bool right = (info.descriptor & 0x10) != 0;
  for (std::size_t row = 0; row < height; ++row) {
    for (std::size_t column = 0; column < width; ++column) {
      const std::size_t from =
          (top ? height - 1 - row : row) * width + (right ? width - 1 - column : column);
      std::copy_n(pixels.begin() + from * 4, 4, flipped.begin() + (row * width + column) * 4);
    }
  }
  return flipped;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < formats::kTgaHeaderSize) return 0;
  formats::TgaHeader header;
  std::copy_n(data, header.size(), header.begin());
  const formats::TgaInfo info = formats::parseTgaHeader(header);
  const std::size_t imageBytes = std::size_t{info.width} * info.height * 4;
  const std::size_t field = fuzzsupport::u16At(data, size, 8);
  const std::size_t bufferBytes = field == 0 ? imageBytes : field;
  if (bufferBytes > kMaxBuffer) return 0;
  const std::span<const uint8_t> packets(data + header.size(), size - header.size());

  // Exactly sized, so that the address sanitizer sees any step past the end.
  Bytes out(bufferBytes, kUntouched);
  const std::size_t decoded = formats::decodeTgaRle(packets, out);
  Bytes want(bufferBytes, kUntouched);
  check(decoded == referenceDecode(packets, want), "decoded length");
  check(out == want, "decoded bytes, and the rest untouched");

  const Bytes before = out;
  formats::toBottomLeft(info, out);
  if (bufferBytes == imageBytes) check(out == referenceFlip(info, before), "flipped pixels");
  formats::toBottomLeft(info, out);
  check(out == before, "a second flip restores the buffer");
  return 0;
}
