#include "convert/internal/import.h"

#include <algorithm>
#include <array>

#include "convert/internal/palette.h"
#include "formats/image.h"

namespace convert {
namespace {

// A run-length packet holds at least one pixel in at most five bytes.
constexpr int64_t kMaxRleBytesPerPixel = 5;

void setDetails(Import& job, uint16_t width, uint16_t height) {
  job.report.hasDetails = true;
  job.report.details = {.direction = Direction::tgaToImg,
                        .variant = job.variant,
                        .width = width,
                        .height = height,
                        .imageSize = formats::imageBytes(width, height),
                        .paletteCount = 0,
                        .paletted = job.paletted};
}

// A picture decoded elsewhere: the checks of its sides, its canvas, the details; false when it
// is refused.
bool startPicture(Import& job, uint16_t width, uint16_t height, formats::Variant variant,
                  bool paletted) {
  job.variant = variant;
  job.paletted = paletted;
  job.report.details.width = width;
  job.report.details.height = height;
  const Result checked = checkImage(width, height, paletted);
  if (checked != Result::converted) return refuse(job.report, checked);
  if (paletted) tileorder::planCanvas(width, height, job.canvas);
  setDetails(job, width, height);
  return true;
}

uint64_t imageSize(const Import& job) {
  return static_cast<uint64_t>(job.report.details.imageSize);
}

// Uncompressed bottom-left pixel data is the picture as it stands: the IMG body byte for byte,
// or what the palette builder reads.
bool storedAsPicture(const Import& job) {
  return job.tga.imageType != formats::kTgaTrueColorRle && formats::isBottomLeft(job.tga);
}

bool copiesPixels(const Import& job) {
  return !job.paletted && storedAsPicture(job);
}

// The pixel data after the image ID and any colour map, decoded when run-length encoded and put
// bottom row first. Bytes past the end of a short file are zeros.
bool readPixels(Import& job, std::span<const uint8_t> input) {
  if (!allocate(job.pixelData, job.report.details.imageSize)) {
    return refuse(job.report, Result::noMemory);
  }
  const std::span<uint8_t> pixels = job.pixelData.span();
  const std::size_t offset = formats::tgaPixelOffset(job.tga);
  if (job.tga.imageType == formats::kTgaTrueColorRle) {
    const std::size_t decoded =
        offset < input.size() ? formats::decodeTgaRle(input.subspan(offset), pixels) : 0;
    std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(decoded), pixels.end(), uint8_t{0});
  } else {
    copyOrZero(input, offset, pixels);
  }
  formats::toBottomLeft(job.tga, pixels);
  job.pixels = platform::fromMemory(pixels);
  return true;
}

// The stream's indices into the palette built (colours in order of first appearance) turned
// into indices into the fixed one; false if a colour is not in it.
bool ontoFixedPalette(Import& job) {
  const std::vector<uint8_t>& fixed = job.fixedPalette;
  std::array<uint8_t, 256> into{};
  for (size_t built = 0; built * 4 < job.palette.size(); ++built) {
    size_t entry = 0;
    while (entry * 4 < fixed.size() &&
           !std::equal(fixed.begin() + static_cast<std::ptrdiff_t>(entry * 4),
                       fixed.begin() + static_cast<std::ptrdiff_t>(entry * 4 + 4),
                       job.palette.begin() + static_cast<std::ptrdiff_t>(built * 4))) {
      ++entry;
    }
    if (entry * 4 >= fixed.size()) return false;
    into[built] = static_cast<uint8_t>(entry);
  }
  for (uint8_t& index : job.indexData.span()) index = into[index];
  job.palette = fixed;
  return true;
}

// Palette built and index stream made in one pass over the picture, as if it had been placed in
// a canvas filled with its first pixel's colour. The picture must be whole: a short one (zeros
// standing for the rest) is completed first.
bool makePaletted(Import& job) {
  const tileorder::Canvas& canvas = job.canvas;
  if (!allocate(job.indexData, canvas.pixelCount)) return refuse(job.report, Result::noMemory);
  if (job.pixels.zeros != 0) {
    Buffer whole;
    if (!allocate(whole, job.report.details.imageSize)) return refuse(job.report, Result::noMemory);
    copyOrZero(job.pixels.bytes, 0, whole.span());
    job.pixelData = std::move(whole);
    job.pixels = platform::fromMemory(job.pixelData.span());
  }
  if (!buildIndexStream(canvas, job.pixels.bytes, job.palette, job.indexData.span())) {
    return refuse(job.report, Result::tooManyColors);
  }
  if (!job.fixedPalette.empty() && !ontoFixedPalette(job)) {
    return refuse(job.report, Result::tooManyColors);
  }
  job.report.details.paletteCount =
      static_cast<int32_t>(job.palette.size() / formats::kBytesPerPixel);
  job.pixelData = {};
  job.pixels = {};
  return true;
}

// The body from the picture in job.pixels, and the header.
bool makeBody(Import& job) {
  if (job.paletted && !makePaletted(job)) return false;
  const Details& details = job.report.details;
  job.imgHeader = formats::makeImgHeader(job.variant, details.width, details.height,
                                         static_cast<uint16_t>(job.palette.size()));
  return true;
}

}  // namespace

Result checkImage(uint32_t width, uint32_t height, bool paletted) {
  if (width > formats::kMaxSide || height > formats::kMaxSide) return Result::sideTooLarge;
  if (!formats::imageFits(width, height)) return Result::imageTooLarge;
  tileorder::Canvas canvas;
  if (paletted &&
      !tileorder::planCanvas(static_cast<int32_t>(width), static_cast<int32_t>(height), canvas)) {
    return Result::canvasUntileable;
  }
  return Result::converted;
}

Result checkTgaHeader(const formats::TgaInfo& tga, bool paletted) {
  if (tga.depth != formats::kTgaDepth) return Result::notThirtyTwoBit;
  if (!formats::isTrueColor(tga)) return Result::notTrueColor;
  return checkImage(tga.width, tga.height, paletted);
}

bool startImport(Import& job, std::span<const uint8_t> header, formats::Variant variant,
                 bool paletted) {
  job.variant = variant;
  job.paletted = paletted;
  formats::TgaHeader bytes{};
  copyOrZero(header, 0, bytes);
  job.tga = formats::parseTgaHeader(bytes);
  job.report.details.width = job.tga.width;
  job.report.details.height = job.tga.height;
  const Result checked = checkTgaHeader(job.tga, paletted);
  if (checked != Result::converted) return refuse(job.report, checked);
  if (paletted) tileorder::planCanvas(job.tga.width, job.tga.height, job.canvas);
  setDetails(job, job.tga.width, job.tga.height);
  return true;
}

InputNeed inputNeed(const Import& job) {
  const uint64_t offset = formats::tgaPixelOffset(job.tga);
  if (job.tga.imageType == formats::kTgaTrueColorRle) {
    return {offset + imageSize(job) / formats::kBytesPerPixel * kMaxRleBytesPerPixel, false, true,
            false};
  }
  return {offset + imageSize(job), copiesPixels(job), true};
}

bool finishImport(Import& job, std::span<const uint8_t> input) {
  if (storedAsPicture(job)) {
    job.pixels = pieceOf(input, formats::tgaPixelOffset(job.tga), imageSize(job));
  } else if (!readPixels(job, input)) {
    return false;
  }
  return makeBody(job);
}

std::array<platform::Piece, 3> imgPieces(const Import& job) {
  if (job.paletted) {
    return {platform::fromMemory(job.imgHeader), platform::fromMemory(job.palette),
            platform::fromMemory(job.indexData.span())};
  }
  return {platform::fromMemory(job.imgHeader), job.pixels, platform::Piece{}};
}

Import importPixels(std::span<const uint8_t> pixels, uint16_t width, uint16_t height,
                    formats::Variant variant, bool paletted,
                    std::span<const uint8_t> fixedPalette) {
  Import job;
  job.fixedPalette.assign(fixedPalette.begin(), fixedPalette.end());
  if (!startPicture(job, width, height, variant, paletted)) return job;
  job.pixels = pieceOf(pixels, 0, imageSize(job));
  makeBody(job);
  return job;
}

void keepOriginalPadding(Import& job, std::span<const uint8_t> original, formats::Variant variant) {
  const tileorder::Canvas& canvas = job.canvas;
  if (!job.paletted || job.report.result != Result::converted ||
      original.size() < formats::kImgHeaderSize || canvas.imageWidth == 0 ||
      canvas.imageHeight == 0 ||
      canvas.pixelCount == int64_t{canvas.imageWidth} * canvas.imageHeight) {
    return;
  }
  formats::ImgHeader header{};
  std::copy_n(original.begin(), header.size(), header.begin());
  const formats::ImgFields fields = formats::parseImgHeader(header, variant);
  const uint64_t streamAt = uint64_t{formats::kImgHeaderSize} + fields.paletteBytes;
  if (fields.width != canvas.imageWidth || fields.height != canvas.imageHeight ||
      fields.paletteBytes != job.palette.size() || original.size() < streamAt ||
      original.size() - streamAt < static_cast<uint64_t>(canvas.pixelCount) ||
      !std::equal(job.palette.begin(), job.palette.end(),
                  original.begin() + formats::kImgHeaderSize)) {
    return;
  }
  const std::span<const uint8_t> stream = original.subspan(
      static_cast<std::size_t>(streamAt), static_cast<std::size_t>(canvas.pixelCount));
  // The same stream already (an untouched picture of a file texin made): nothing to look for.
  const std::span<uint8_t> made = job.indexData.span();
  if (std::equal(stream.begin(), stream.end(), made.begin())) return;
  const uint8_t first =
      stream[static_cast<std::size_t>(tileorder::streamPosition(canvas, 0, canvas.paddingRows))];
  if (!tileorder::paddingIs(canvas, stream, first)) tileorder::copyPadding(canvas, stream, made);
}

Import importIndices(const IndexedPicture& picture, formats::Variant variant) {
  Import job;
  const uint16_t width = picture.width;
  const uint16_t height = picture.height;
  if (!startPicture(job, width, height, variant, true)) return job;
  const std::size_t entries = picture.palette.size() / formats::kBytesPerPixel;
  if (entries > static_cast<std::size_t>(kMaxPaletteColors)) {
    refuse(job.report, Result::tooManyColors);
    return job;
  }
  // Each index as a colour of its own (the index in its first byte), so that the palette
  // builder places the indices and pads the canvas with the first pixel's, as texin pads it with
  // the first pixel's colour; its entries, in their order of appearance, carry each index back.
  const std::size_t pixels = std::size_t{width} * height;
  Buffer asColors;
  if (!allocate(asColors, static_cast<int64_t>(pixels * formats::kBytesPerPixel)) ||
      !allocate(job.indexData, job.canvas.pixelCount)) {
    refuse(job.report, Result::noMemory);
    return job;
  }
  uint8_t* color = asColors.bytes.get();
  for (std::size_t i = 0; i < pixels; ++i, color += formats::kBytesPerPixel) {
    color[0] = i < picture.indices.size() ? picture.indices[i] : 0;
    color[1] = color[2] = color[3] = 0;
  }
  std::vector<uint8_t> seen;
  buildIndexStream(job.canvas, asColors.span(), seen, job.indexData.span());
  for (uint8_t& index : job.indexData.span())
    index = seen[std::size_t{index} * formats::kBytesPerPixel];
  job.palette = picture.palette;
  job.report.details.paletteCount = static_cast<int32_t>(entries);
  job.imgHeader =
      formats::makeImgHeader(variant, width, height, static_cast<uint16_t>(job.palette.size()));
  return job;
}

}  // namespace convert
