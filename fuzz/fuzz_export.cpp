// texout's converter on arbitrary IMG files. The input's first byte picks the variant (bit 0:
// PC), the rest is the file. The converter must refuse exactly the files outside what the tools
// hold, and otherwise write the TGA that the file's bytes give, read with zeros past its end:
// the pixel block as stored, or every image pixel's palette entry by the tile order (00 00 00 00
// for an index past the palette, which the notice reports).
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/export.h"
#include "fuzz/scratch.h"

namespace {

using fuzzsupport::Bytes;
using fuzzsupport::check;
using fuzzsupport::u16At;
using fuzzsupport::u32At;

constexpr std::size_t kImgHeaderBytes = 28;
constexpr uint32_t kMaxPaletteBytes = 32767;
constexpr uint64_t kMaxSide = 32767;
constexpr uint64_t kMaxImageBytes = 2147483647;
const std::string kIndexNotice = " NOTICE: File has indices past palette! ";

struct Layout {
  std::size_t paletteBytes;
  std::size_t width;
  std::size_t height;
};
constexpr Layout kPc = {8, 16, 18};
constexpr Layout kXbox = {4, 12, 14};

// Read as the converter reads it: a file shorter than the signature ends in zeros.
bool hasXboxSignature(std::span<const uint8_t> file) {
  return fuzzsupport::bytesAt(file, 0, 4) == Bytes{0x06, 0x00, 0x28, 0x00};
}

// The image's pixels by the tile order; sets past when any canvas index, padding included, lies
// past the palette.
Bytes palettedPixels(std::span<const uint8_t> file, uint64_t width, uint64_t height,
                     uint64_t entries, bool& past) {
  const fuzzsupport::ReferenceCanvas canvas = fuzzsupport::referenceCanvas(width, height);
  const Bytes palette = fuzzsupport::bytesAt(file, kImgHeaderBytes, entries * 4);
  const Bytes stream =
      fuzzsupport::bytesAt(file, kImgHeaderBytes + entries * 4, canvas.width * canvas.height);
  past = false;
  for (const uint8_t index : stream) past |= index >= entries;
  Bytes pixels(width * height * 4, 0);
  const uint64_t paddingRows = canvas.height - height;
  for (uint64_t row = 0; row < height; ++row) {
    for (uint64_t column = 0; column < width; ++column) {
      const uint8_t index =
          stream[fuzzsupport::referencePosition(canvas, column, paddingRows + row)];
      if (index >= entries) continue;
      for (std::size_t b = 0; b < 4; ++b) {
        pixels[(row * width + column) * 4 + b] = palette[index * std::size_t{4} + b];
      }
    }
  }
  return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzsupport::FuzzInput in;
  if (!fuzzsupport::splitInput(data, size, in)) return 0;
  const Layout& layout = in.pc ? kPc : kXbox;
  const uint64_t width = u16At(in.file, layout.width);
  const uint64_t height = u16At(in.file, layout.height);
  const uint32_t paletteBytes = u32At(in.file, layout.paletteBytes);
  const uint64_t entries = paletteBytes / 4;
  if (fuzzsupport::tooSlow(width, height)) return 0;

  const std::string input = fuzzsupport::scratchDir() + "/in.img";
  const std::string output = fuzzsupport::scratchDir() + "/in.tga";
  check(fuzzsupport::writeBytes(input, in.file), "input written");
  std::string captured;
  shell::Console console{&captured};
  const bool ok = convert::exportImg({input, in.pc, false}, console);
  Bytes tga;
  const bool written = fuzzsupport::readBytes(output, tga);
  fuzzsupport::removeFile(output);
  check(ok == written, "an output file exactly when the conversion succeeds");

  const bool held = width <= kMaxSide && height <= kMaxSide &&
                    width * height * 4 <= kMaxImageBytes && paletteBytes <= kMaxPaletteBytes &&
                    (entries == 0 || fuzzsupport::referenceCanvas(width, height).tileable);
  check(ok == ((in.pc || hasXboxSignature(in.file)) && held),
        ok ? "converted a file it should refuse" : "refused a file it should convert");
  if (!ok) return 0;

  bool past = false;
  const Bytes pixels = entries == 0
                           ? fuzzsupport::bytesAt(in.file, kImgHeaderBytes, width * height * 4)
                           : palettedPixels(in.file, width, height, entries, past);
  check(tga == fuzzsupport::referenceTga(static_cast<uint32_t>(width),
                                         static_cast<uint32_t>(height), pixels),
        "the TGA holds the file's pixels");
  check((captured.find(kIndexNotice) != std::string::npos) == past,
        "the notice exactly when an index lies past the palette");
  return 0;
}
