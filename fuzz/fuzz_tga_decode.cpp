// Run-length decoding and the origin flip on arbitrary bytes. The input is a TGA header, whose
// sides and descriptor drive the flip, then the packets. The x origin field (bytes 8-9) sizes
// the output buffer, so that buffer and sides disagree; 0 there means width * height * 4.
// Beyond staying inside its buffers, decoding must match a byte-at-a-time reading of the packets
// and leave the rest of the buffer untouched, and the flip must undo itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/tga.h"
#include "fuzz/reference_model.h"

namespace {

using fuzzsupport::Bytes;
using fuzzsupport::check;

constexpr std::size_t kMaxBuffer = std::size_t{1} << 18;
constexpr uint8_t kUntouched = 0xA5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < formats::kTgaHeaderSize) return 0;
  formats::TgaHeader header;
  std::copy_n(data, header.size(), header.begin());
  const formats::TgaInfo info = formats::parseTgaHeader(header);
  const std::size_t imageBytes = std::size_t{info.width} * info.height * 4;
  const std::size_t field = fuzzsupport::u16At({data, size}, 8);
  const std::size_t bufferBytes = field == 0 ? imageBytes : field;
  if (bufferBytes > kMaxBuffer) return 0;
  const std::span<const uint8_t> packets(data + header.size(), size - header.size());

  // Exactly sized, so that the address sanitizer sees any step past the end.
  Bytes out(bufferBytes, kUntouched);
  const std::size_t decoded = formats::decodeTgaRle(packets, out);
  Bytes want(bufferBytes, kUntouched);
  check(decoded == fuzzsupport::referenceRleDecode(packets, want), "decoded length");
  check(out == want, "decoded bytes, and the rest untouched");

  const Bytes before = out;
  formats::toBottomLeft(info, out);
  if (bufferBytes == imageBytes) {
    check(out == testsupport::referenceBottomLeft(info.width, info.height, info.descriptor, before),
          "flipped pixels");
  }
  formats::toBottomLeft(info, out);
  check(out == before, "a second flip restores the buffer");
  return 0;
}
