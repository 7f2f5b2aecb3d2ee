#include "convert/internal/export.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "formats/image.h"

namespace convert {
namespace {

// The signature notices, and the Xbox refusal when the Xbox variant was chosen.
bool checkSignatures(Export& job) {
  Report& report = job.report;
  if (!formats::hasPcSignature(job.header)) report.notices.push_back(Notice::notPcSignature);
  if (job.variant == formats::Variant::pc) return true;
  report.notices.push_back(Notice::checkingXbox);
  return formats::hasXboxSignature(job.header) || refuse(report, Result::notXbox);
}

// Refuses header values that the image model does not hold, before anything is allocated.
bool checkFields(Export& job) {
  const formats::ImgFields& fields = job.fields;
  Report& report = job.report;
  if (fields.width > formats::kMaxSide || fields.height > formats::kMaxSide) {
    return refuse(report, Result::sideTooLarge);
  }
  if (!formats::imageFits(fields.width, fields.height))
    return refuse(report, Result::imageTooLarge);
  if (fields.paletteBytes > kMaxPaletteBytes) return refuse(report, Result::paletteTooLarge);
  const auto paletteCount = static_cast<int32_t>(fields.paletteBytes / formats::kBytesPerPixel);
  if (paletteCount != 0 && !tileorder::planCanvas(fields.width, fields.height, job.canvas)) {
    return refuse(report, Result::canvasUntileable);
  }
  report.hasDetails = true;
  report.details = {.direction = Direction::imgToTga,
                    .variant = job.variant,
                    .width = fields.width,
                    .height = fields.height,
                    .imageSize = formats::imageBytes(fields.width, fields.height),
                    .paletteCount = paletteCount,
                    .paletted = paletteCount != 0};
  return true;
}

uint64_t paletteBytes(const Export& job) {
  return static_cast<uint64_t>(job.report.details.paletteCount) * formats::kBytesPerPixel;
}

// A band's worth of canvas rows in bytes, small enough to stay in the processor's cache between
// being made and being written. Each band is laid in its buffer where it agrees with its place in
// the TGA (platform::placedFor), for the write's copy.
constexpr std::size_t kBandBytes = std::size_t{256} << 10;

// The made pixel data from offset on: the image's rows of the canvas (padding left out), from
// the row that holds offset to the end of its band.
std::span<const uint8_t> bandAt(void* context, uint64_t offset) {
  Bands& bands = *static_cast<Bands*>(context);
  const tileorder::Canvas& canvas = bands.canvas;
  const uint64_t rowBytes =
      uint64_t{static_cast<uint32_t>(canvas.imageWidth)} * formats::kBytesPerPixel;
  const auto first = canvas.paddingRows + static_cast<int32_t>(offset / rowBytes);
  const int32_t end =
      std::min(canvas.paddingRows + canvas.imageHeight, (first / bands.rows + 1) * bands.rows);
  const auto skip = static_cast<std::size_t>(offset % rowBytes);
  const std::span<uint8_t> band = bands.band.span().subspan(
      platform::placedFor(bands.band.bytes.get(), formats::kTgaHeaderSize + offset - skip));
  if (first >= end || !tileorder::unswizzleRows(canvas, bands.indices, bands.colors, first,
                                                end - first, canvas.imageWidth, band)) {
    return {};
  }
  return band.subspan(
      skip, static_cast<std::size_t>(static_cast<uint64_t>(end - first) * rowBytes) - skip);
}

// Canvas rows to a band of `rowBytes` each, a multiple of four.
int32_t bandRows(std::size_t rowBytes) {
  return rowBytes == 0 ? 0 : std::max<int32_t>(4, static_cast<int32_t>(kBandBytes / rowBytes) & ~3);
}

// The palette and the index stream (bands.indices: the input's, or indexData when the input
// holds less than all of it, zeros standing for the rest), with the notice of indices past the
// palette; then a band buffer of rowBytes to a row.
bool readPaletteAndStream(Export& job, std::span<const uint8_t> input, std::size_t rowBytes) {
  const tileorder::Canvas& canvas = job.canvas;
  const uint64_t paletteAt = formats::kImgHeaderSize;
  const uint64_t streamAt = paletteAt + paletteBytes(job);
  const platform::Piece stream = pieceOf(input, streamAt, static_cast<uint64_t>(canvas.pixelCount));
  const int32_t rows = bandRows(rowBytes);
  try {
    job.bands = std::make_unique<Bands>();
  } catch (const std::bad_alloc&) {
    return refuse(job.report, Result::noMemory);
  }
  Bands& bands = *job.bands;
  if (!allocate(job.palette, static_cast<int64_t>(paletteBytes(job))) ||
      !allocate(bands.band, int64_t{rows} * static_cast<int64_t>(rowBytes) +
                                static_cast<int64_t>(platform::kWriteAlignment - 1)) ||
      (stream.zeros != 0 && !allocate(job.indexData, canvas.pixelCount))) {
    return refuse(job.report, Result::noMemory);
  }
  copyOrZero(input, paletteAt, job.palette.span());
  bands.indices = stream.bytes;
  if (stream.zeros != 0) {
    copyOrZero(input, streamAt, job.indexData.span());
    bands.indices = job.indexData.span();
  }
  bands.canvas = canvas;
  bands.colors = tileorder::indexColors(job.palette.span());
  bands.rows = rows;
  if (tileorder::indexPastPalette(bands.indices, bands.colors)) {
    job.report.notices.push_back(Notice::indexPastPalette);
  }
  return true;
}

// The index stream and the palette, from which the pixels are made while the TGA is written.
bool readPaletted(Export& job, std::span<const uint8_t> input) {
  const auto rowBytes = static_cast<std::size_t>(job.canvas.imageWidth) * formats::kBytesPerPixel;
  if (!readPaletteAndStream(job, input, rowBytes)) return false;
  job.pixels = platform::madeWhileWriting(
      {bandAt, job.bands.get(), static_cast<uint64_t>(job.report.details.imageSize)});
  return true;
}

// Every index byte as a colour of its own whose first byte is the index: the unswizzle kernel
// then puts each pixel's index where its colour would go.
tileorder::IndexColors indicesAsColors() {
  tileorder::IndexColors identity;
  for (std::size_t i = 0; i < tileorder::kIndexValues; ++i) {
    const uint8_t bytes[formats::kBytesPerPixel] = {static_cast<uint8_t>(i), 0, 0, 0};
    std::memcpy(&identity.colors[i], bytes, sizeof bytes);
  }
  identity.entries = tileorder::kIndexValues;
  return identity;
}

}  // namespace

bool startExport(Export& job, std::span<const uint8_t> header, formats::Variant variant) {
  job.variant = variant;
  copyOrZero(header, 0, job.header);
  job.fields = formats::parseImgHeader(job.header, job.variant);
  job.report.details.width = job.fields.width;
  job.report.details.height = job.fields.height;
  return checkSignatures(job) && checkFields(job);
}

InputNeed inputNeed(const Export& job) {
  const Details& details = job.report.details;
  if (details.paletteCount == 0) {
    return {formats::kImgHeaderSize + static_cast<uint64_t>(details.imageSize), true};
  }
  return {.bytes = formats::kImgHeaderSize + paletteBytes(job) +
                   static_cast<uint64_t>(job.canvas.pixelCount),
          .inOrder = true};
}

bool finishExport(Export& job, std::span<const uint8_t> input) {
  const Details& details = job.report.details;
  job.tgaHeader = formats::makeTgaHeader(details.width, details.height);
  job.tgaFooter = formats::makeTgaFooter();
  // An unpaletted pixel block is the TGA's pixel data byte for byte.
  if (details.paletteCount == 0) {
    job.pixels = pieceOf(input, formats::kImgHeaderSize, static_cast<uint64_t>(details.imageSize));
    return true;
  }
  return readPaletted(job, input);
}

bool finishExportIndices(Export& job, std::span<const uint8_t> input, std::span<uint8_t> indices) {
  const tileorder::Canvas& canvas = job.canvas;
  const auto width = static_cast<std::size_t>(canvas.imageWidth);
  if (job.report.details.paletteCount == 0 ||
      !readPaletteAndStream(job, input, width * formats::kBytesPerPixel)) {
    return false;
  }
  Bands& bands = *job.bands;
  const tileorder::IndexColors identity = indicesAsColors();
  // Bottom row first, as the image's rows stand on the canvas below its padding rows.
  for (int32_t row = 0; row < canvas.imageHeight; row += bands.rows) {
    const int32_t count = std::min(bands.rows, canvas.imageHeight - row);
    if (!tileorder::unswizzleRows(canvas, bands.indices, identity, canvas.paddingRows + row, count,
                                  canvas.imageWidth, bands.band.span())) {
      return refuse(job.report, Result::noMemory);
    }
    const uint8_t* made = bands.band.bytes.get();
    uint8_t* out = indices.data() + static_cast<std::size_t>(row) * width;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count) * width; ++i) {
      out[i] = made[i * formats::kBytesPerPixel];
    }
  }
  return true;
}

std::array<platform::Piece, 3> tgaPieces(const Export& job) {
  return {platform::fromMemory(job.tgaHeader), job.pixels, platform::fromMemory(job.tgaFooter)};
}

}  // namespace convert
