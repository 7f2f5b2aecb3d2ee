// texout's converter on arbitrary IMG files, in memory. The input's first byte picks the variant
// (bit 0: PC), the rest is the file. The converter must refuse exactly the files outside what
// the tools hold, each for the reason the model gives, report the notices the model expects, and
// otherwise give the TGA that the file's bytes give, read with zeros past its end: the pixel
// block as stored, or every image pixel's palette entry by the tile order (00 00 00 00 for an
// index past the palette, which the notice reports). The unswizzle kernel of every instruction set
// the processor runs gives those same pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "convert/convert.h"
#include "fuzz/reference_model.h"
#include "platform/cpu.h"
#include "tests/support/fixtures.h"
#include "tileorder/tileorder.h"

namespace {

using fuzzsupport::Bytes;
using fuzzsupport::check;
using fuzzsupport::u16At;
using fuzzsupport::u32At;

constexpr std::size_t kImgHeaderBytes = 28;
constexpr uint32_t kMaxPaletteBytes = 32767;
constexpr uint64_t kMaxSide = 32767;
constexpr uint64_t kMaxImageBytes = 2147483647;
using convert::Notice;
using convert::Result;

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

// The image's rows by each instruction set's unswizzle, against the plain code's.
void checkKernels(const Bytes& palette, const Bytes& stream, uint64_t width, uint64_t height) {
  tileorder::Canvas canvas;
  check(tileorder::planCanvas(static_cast<int32_t>(width), static_cast<int32_t>(height), canvas),
        "a tileable canvas");
  const tileorder::IndexColors colors = tileorder::indexColors(palette);
  Bytes plain(width * height * 4);
  check(tileorder::unswizzleRows(canvas, stream, colors, canvas.paddingRows, canvas.imageHeight,
                                 canvas.imageWidth, plain, platform::Isa::scalar),
        "the plain unswizzle");
  for (const platform::Isa isa : platform::kIsas) {
    if (isa == platform::Isa::scalar || !platform::runs(isa)) continue;
    Bytes wide(plain.size());
    check(tileorder::unswizzleRows(canvas, stream, colors, canvas.paddingRows, canvas.imageHeight,
                                   canvas.imageWidth, wide, isa) &&
              wide == plain,
          "every instruction set's unswizzle gives the plain code's pixels");
  }
}

// The image's pixels by the tile order; sets past when any canvas index, padding included, lies
// past the palette.
Bytes palettedPixels(std::span<const uint8_t> file, uint64_t width, uint64_t height,
                     uint64_t entries, bool& past) {
  const testsupport::ReferenceCanvas canvas = testsupport::referenceCanvas(width, height);
  const Bytes palette = fuzzsupport::bytesAt(file, kImgHeaderBytes, entries * 4);
  const Bytes stream =
      fuzzsupport::bytesAt(file, kImgHeaderBytes + entries * 4, canvas.width * canvas.height);
  past = false;
  for (const uint8_t index : stream) past |= index >= entries;
  checkKernels(palette, stream, width, height);
  Bytes pixels(width * height * 4, 0);
  const uint64_t paddingRows = canvas.height - height;
  for (uint64_t row = 0; row < height; ++row) {
    for (uint64_t column = 0; column < width; ++column) {
      const uint8_t index =
          stream[testsupport::referencePosition(canvas, column, paddingRows + row)];
      if (index >= entries) continue;
      for (std::size_t b = 0; b < 4; ++b) {
        pixels[(row * width + column) * 4 + b] = palette[index * std::size_t{4} + b];
      }
    }
  }
  return pixels;
}

// Why the converter must refuse the file, in the order it judges: converted when it holds it.
Result expectedResult(std::span<const uint8_t> file, bool pc, uint64_t width, uint64_t height,
                      uint32_t paletteBytes) {
  if (!pc && !hasXboxSignature(file)) return Result::notXbox;
  if (width > kMaxSide || height > kMaxSide) return Result::sideTooLarge;
  if (width * height * 4 > kMaxImageBytes) return Result::imageTooLarge;
  if (paletteBytes > kMaxPaletteBytes) return Result::paletteTooLarge;
  if (paletteBytes / 4 != 0 && !testsupport::referenceCanvas(width, height).tileable) {
    return Result::canvasUntileable;
  }
  return Result::converted;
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

  const convert::DecodedImg job =
      convert::decodeImg(in.file, in.pc ? formats::Variant::pc : formats::Variant::xbox);
  const Result want = expectedResult(in.file, in.pc, width, height, paletteBytes);
  check(job.report.result == want, job.report.result == Result::converted
                                       ? "converted a file it should refuse"
                                       : "refused a file for another reason than the model's");
  std::vector<Notice> notices;
  if (fuzzsupport::bytesAt(in.file, 0, 7) != Bytes{0x0D, 0xD0, 0xAD, 0xAB, 0x02, 0x00, 0x14}) {
    notices.push_back(Notice::notPcSignature);
  }
  if (!in.pc) notices.push_back(Notice::checkingXbox);
  if (want != Result::converted) {
    check(job.report.notices == notices, "the signature notices of a refused file");
    return 0;
  }

  bool past = false;
  const Bytes pixels = entries == 0
                           ? fuzzsupport::bytesAt(in.file, kImgHeaderBytes, width * height * 4)
                           : palettedPixels(in.file, width, height, entries, past);
  const Bytes tga = convert::encodeTga(job.picture);
  check(tga == testsupport::makeTga(static_cast<int>(width), static_cast<int>(height), pixels),
        "the TGA holds the file's pixels");
  if (past) notices.push_back(Notice::indexPastPalette);
  check(job.report.notices == notices,
        "the signature notices, and the index notice exactly "
        "when an index lies past the palette");
  check(job.report.hasDetails && job.report.details.width == width &&
            job.report.details.height == height &&
            static_cast<uint64_t>(job.report.details.paletteCount) == entries,
        "the details");
  return 0;
}
