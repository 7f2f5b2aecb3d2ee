// texin's converter on arbitrary TGA files, held in memory and read as texbatch reads an input
// it has opened (convert/batch.h), the output's pieces taken just before they would be written.
// The input's first byte picks the variant
// (bit 0: PC) and the Compressed flag (bit 1: paletted output), the rest is the file. The picture a
// file holds is worked out here from its bytes: the pixel data after the image ID and the colour
// map, run-length decoded for image type 10, zeros past the file's end, put bottom row first. The
// converter must refuse exactly what the tools do not hold (a depth other than 32, an image past
// the model, and for paletted output a canvas the blocks cannot cover or more than 256 colours),
// each for the reason the model gives, and otherwise give that picture: unpaletted as the body,
// paletted as its colours in order of first appearance and every canvas pixel's index in tile
// order, the padding in the colour of the first pixel. A paletted file must also export back to the
// picture. The palette builder of every instruction set the processor runs gives the plain
// code's palette and index stream, or refuses as it does.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "convert/batch.h"
#include "convert/convert.h"
#include "convert/internal/palette.h"
#include "formats/img.h"
#include "fuzz/reference_model.h"
#include "platform/cpu.h"
#include "platform/files.h"
#include "platform/mapped.h"
#include "tests/support/fixtures.h"
#include "tileorder/tileorder.h"

namespace {

using convert::Result;
using fuzzsupport::Bytes;
using fuzzsupport::check;
using fuzzsupport::u16At;

constexpr std::size_t kTgaHeaderBytes = 18;
constexpr uint64_t kMaxImageBytes = 2147483647;
constexpr std::size_t kMaxColors = 256;

struct Tga {
  uint8_t idLength;
  uint8_t colorMapType;
  uint8_t imageType;
  uint32_t colorMapLength;
  uint8_t colorMapBits;
  uint32_t width;
  uint32_t height;
  uint8_t depth;
  uint8_t descriptor;
};

Tga readHeader(std::span<const uint8_t> file) {
  const Bytes h = fuzzsupport::bytesAt(file, 0, kTgaHeaderBytes);
  return {h[0], h[1], h[2], u16At(h, 5), h[7], u16At(h, 12), u16At(h, 14), h[16], h[17]};
}

Bytes picture(std::span<const uint8_t> file, const Tga& tga) {
  const std::size_t colorMap =
      tga.colorMapType != 0 ? std::size_t{tga.colorMapLength} * ((tga.colorMapBits + 7u) / 8u) : 0;
  const std::size_t offset = kTgaHeaderBytes + tga.idLength + colorMap;
  Bytes stored(std::size_t{tga.width} * tga.height * 4, 0);
  if (tga.imageType == 10) {
    if (offset < file.size()) fuzzsupport::referenceRleDecode(file.subspan(offset), stored);
  } else {
    stored = fuzzsupport::bytesAt(file, offset, stored.size());
  }
  return testsupport::referenceBottomLeft(tga.width, tga.height, tga.descriptor, stored);
}

uint32_t colorAt(const Bytes& pixels, std::size_t pixel) {
  uint32_t color = 0;
  for (std::size_t b = 0; b < 4; ++b) color |= uint32_t{pixels[pixel * 4 + b]} << (8 * b);
  return color;
}

// The IMG file that paletted output of the picture must be; empty when it has too many colours.
Bytes palettedImg(const Tga& tga, const Bytes& pixels, formats::Variant variant) {
  std::unordered_map<uint32_t, uint8_t> entries;
  Bytes palette;
  for (std::size_t pixel = 0; pixel * 4 < pixels.size(); ++pixel) {
    const uint32_t color = colorAt(pixels, pixel);
    if (entries.count(color) != 0) continue;
    if (entries.size() == kMaxColors) return {};
    entries.emplace(color, static_cast<uint8_t>(entries.size()));
    palette.insert(palette.end(), pixels.begin() + static_cast<std::ptrdiff_t>(pixel * 4),
                   pixels.begin() + static_cast<std::ptrdiff_t>(pixel * 4 + 4));
  }
  const testsupport::ReferenceCanvas canvas = testsupport::referenceCanvas(tga.width, tga.height);
  Bytes stream(canvas.width * canvas.height, 0);  // padding: entry 0, the first pixel's colour
  const uint64_t paddingRows = canvas.height - tga.height;
  for (uint64_t row = 0; row < tga.height; ++row) {
    for (uint64_t column = 0; column < tga.width; ++column) {
      stream[testsupport::referencePosition(canvas, column, paddingRows + row)] =
          entries[colorAt(pixels, row * tga.width + column)];
    }
  }
  const formats::ImgHeader header = formats::makeImgHeader(
      variant, static_cast<uint16_t>(tga.width), static_cast<uint16_t>(tga.height),
      static_cast<uint16_t>(palette.size()));
  Bytes img(header.begin(), header.end());
  img.insert(img.end(), palette.begin(), palette.end());
  img.insert(img.end(), stream.begin(), stream.end());
  return img;
}

// The picture's palette and index stream by each instruction set's palette builder, against the
// plain code's.
void checkPaletteKernels(const Tga& tga, const Bytes& pixels) {
  tileorder::Canvas canvas;
  check(tileorder::planCanvas(static_cast<int32_t>(tga.width), static_cast<int32_t>(tga.height),
                              canvas),
        "a tileable canvas");
  Bytes plainPalette;
  Bytes plainStream(static_cast<std::size_t>(canvas.pixelCount));
  const bool plainOk =
      convert::buildIndexStream(canvas, pixels, plainPalette, plainStream, platform::Isa::scalar);
  for (const platform::Isa isa : platform::kIsas) {
    if (isa == platform::Isa::scalar || !platform::runs(isa)) continue;
    Bytes palette;
    Bytes stream(plainStream.size());
    const bool ok = convert::buildIndexStream(canvas, pixels, palette, stream, isa);
    check(ok == plainOk && (!ok || (palette == plainPalette && stream == plainStream)),
          "every instruction set's palette builder gives the plain code's bytes");
  }
}

// Why the converter must refuse the file, in the order it judges, before any pixel is read.
Result expectedHeaderResult(const Tga& tga, bool paletted) {
  if (tga.depth != 32) return Result::notThirtyTwoBit;
  // Colour map types past 1 are reserved: what follows the header is unknown.
  if ((tga.imageType != 2 && tga.imageType != 10) || tga.colorMapType > 1) {
    return Result::notTrueColor;
  }
  if (tga.width > 32767 || tga.height > 32767) return Result::sideTooLarge;
  if (uint64_t{tga.width} * tga.height * 4 > kMaxImageBytes) return Result::imageTooLarge;
  if (paletted && !testsupport::referenceCanvas(tga.width, tga.height).tileable) {
    return Result::canvasUntileable;
  }
  return Result::converted;
}

// texin's conversion of the file, and the IMG file it would write (empty when it refuses).
convert::Report importHeld(std::span<const uint8_t> file, formats::Variant variant, bool paletted,
                           Bytes& img) {
  platform::InputFile input;
  platform::holdInput(input, Bytes(file.begin(), file.end()));
  formats::TgaHeader head{};
  check(!platform::readHead(input, head).failed(), "a file held in memory reads");
  const convert::WriteSteps steps{
      .told = {},
      .beforeWrite = [&img](const std::string&, std::span<const platform::Piece> pieces) {
        for (const platform::Piece& piece : pieces) {
          Bytes bytes(piece.bytes.size());
          check(platform::copyPieceBytes(piece.bytes, bytes), "the pieces' bytes read");
          img.insert(img.end(), bytes.begin(), bytes.end());
          check(piece.made.length == 0, "an import makes no bytes while writing");
          img.resize(img.size() + static_cast<std::size_t>(piece.zeros));
        }
        return convert::WriteStep::leave;
      }};
  return convert::importOpened(input, head, "held", variant, paletted, steps).report;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzzsupport::FuzzInput in;
  if (!fuzzsupport::splitInput(data, size, in)) return 0;
  const Tga tga = readHeader(in.file);
  if (fuzzsupport::tooSlow(tga.width, tga.height)) return 0;

  const formats::Variant variant = in.pc ? formats::Variant::pc : formats::Variant::xbox;
  Bytes written;
  const convert::Report report = importHeld(in.file, variant, in.paletted, written);
  const Result got = report.result;
  const bool headerHeld = expectedHeaderResult(tga, in.paletted) == Result::converted;
  Result want = expectedHeaderResult(tga, in.paletted);
  Bytes pixels;
  Bytes img;
  if (want == Result::converted) {
    pixels = picture(in.file, tga);
    if (!in.paletted) {
      const formats::ImgHeader header = formats::makeImgHeader(
          variant, static_cast<uint16_t>(tga.width), static_cast<uint16_t>(tga.height), 0);
      img.assign(header.begin(), header.end());
      img.insert(img.end(), pixels.begin(), pixels.end());
    } else {
      img = palettedImg(tga, pixels, variant);
      if (img.empty()) want = Result::tooManyColors;
      checkPaletteKernels(tga, pixels);
    }
  }
  check(got == want, got == Result::converted
                         ? "converted a file it should refuse"
                         : "refused a file for another reason than the model's");
  check(report.hasDetails == headerHeld, "the details exactly when the header passed its checks");
  if (got != Result::converted) return 0;
  check(written == img, "the IMG file holds the picture");
  if (in.paletted) {
    const convert::DecodedImg back = convert::decodeImg(img, variant);
    check(back.report.result == Result::converted, "texin's paletted output exports");
    check(
        convert::encodeTga(back.picture) ==
            testsupport::makeTga(static_cast<int>(tga.width), static_cast<int>(tga.height), pixels),
        "paletted output exports back to the picture");
  }
  return 0;
}
