#include "convert/export.h"

#include <algorithm>
#include <array>
#include <span>

#include "convert/files.h"
#include "formats/image.h"
#include "formats/img.h"
#include "formats/tga.h"
#include "shell/texts.h"
#include "tileorder/tileorder.h"

namespace convert {
namespace {

namespace texts = shell::texts;
using shell::Block;

// texout holds the palette size as a signed 16-bit number.
constexpr uint32_t kMaxPaletteBytes = 32767;

// One export, from the input's header to the output's pixels.
struct Export {
  formats::Variant variant = formats::Variant::xbox;
  formats::ImgHeader header{};
  formats::ImgFields fields;
  int64_t imageSize = 0;
  int32_t paletteCount = 0;
  tileorder::Canvas canvas;  // paletted files only
  Buffer palette;
  Buffer pixelData;  // the pixel block, or the canvas of a paletted file
  Buffer indexData;
};

// The signature notices, and the Xbox refusal when the Xbox variant was chosen.
bool checkSignatures(const Export& job, shell::Console& console) {
  if (!formats::hasPcSignature(job.header)) {
    shell::printBlock(console, Block::boxed, {shell::textLine(texts::kNotPc)});
  }
  if (job.variant == formats::Variant::pc) return true;
  shell::printBlock(console, Block::message, {shell::textLine(texts::kCheckingXbox)});
  return formats::hasXboxSignature(job.header) || shell::refuse(console, texts::kNotXbox);
}

// Refuses header values that the image model does not hold, before anything is allocated.
bool checkFields(Export& job, shell::Console& console) {
  const formats::ImgFields& fields = job.fields;
  if (fields.width > formats::kMaxSide || fields.height > formats::kMaxSide) {
    return shell::refuse(console, texts::kSideTooLarge);
  }
  if (!formats::imageFits(fields.width, fields.height))
    return shell::refuse(console, texts::kImageTooLarge);
  if (fields.paletteBytes > kMaxPaletteBytes)
    return shell::refuse(console, texts::kPaletteTooLarge);
  job.imageSize = formats::imageBytes(fields.width, fields.height);
  job.paletteCount = static_cast<int32_t>(fields.paletteBytes / formats::kBytesPerPixel);
  if (job.paletteCount != 0 && !tileorder::planCanvas(fields.width, fields.height, job.canvas)) {
    return shell::refuse(console, texts::kCanvasUntileable);
  }
  return true;
}

void printDetails(const Export& job, shell::Console& console) {
  const bool pc = job.variant == formats::Variant::pc;
  shell::printBlock(console, pc ? Block::boxed : Block::message,
                    {shell::textLine(pc ? texts::kExportPcTitle : texts::kExportXboxTitle),
                     shell::blankLine(), shell::detailLine(texts::kExportWidth, job.fields.width),
                     shell::detailLine(texts::kExportHeight, job.fields.height),
                     shell::detailLine(texts::kExportSize, job.imageSize)});
}

// The index stream back to colours, then the image cropped out of the canvas.
bool readPaletted(Export& job, Input& input, shell::Console& console) {
  const tileorder::Canvas& canvas = job.canvas;
  if (!allocate(job.pixelData, canvas.pixelCount * formats::kBytesPerPixel) ||
      !allocate(job.indexData, canvas.pixelCount)) {
    return shell::refuse(console, texts::kNoMemory);
  }
  readOrZero(input, job.indexData.span());
  if (tileorder::unswizzleCanvas(canvas, job.indexData.span(), job.palette.span(),
                                 job.pixelData.span())) {
    shell::printBlock(console, Block::message, {shell::textLine(texts::kIndexPastPalette)});
  }
  tileorder::cropCanvas(canvas, job.pixelData.span());
  return true;
}

// An unpaletted pixel block is the TGA's pixel data byte for byte, so it goes from file to file
// without being read here.
bool writeTga(const Export& job, Input& input, const std::string& path, shell::Console& console) {
  const formats::TgaHeader header = formats::makeTgaHeader(job.fields.width, job.fields.height);
  const formats::TgaFooter footer = formats::makeTgaFooter();
  const auto size = static_cast<uint64_t>(job.imageSize);
  const platform::Piece pixels =
      job.paletteCount == 0
          ? platform::fromFile(input.file.get(), formats::kImgHeaderSize, size)
          : platform::fromMemory(job.pixelData.span().first(static_cast<std::size_t>(size)));
  const std::array<platform::Piece, 3> pieces = {
      {platform::fromMemory(header), pixels, platform::fromMemory(footer)}};
  return platform::writeFile(path, pieces) || shell::refuse(console, texts::kWriteFailed);
}

}  // namespace

bool exportImg(const shell::Request& request, shell::Console& console) {
  if (!namesOutput(request.path, kMinExportPath)) return shell::refuse(console, texts::kPathTooShort);
  Input input;
  if (!openInput(request.path, input)) return shell::refuse(console, texts::kOpenFailed);

  Export job;
  job.variant = request.pc ? formats::Variant::pc : formats::Variant::xbox;
  readOrZero(input, job.header);
  if (!checkSignatures(job, console)) return false;
  job.fields = formats::parseImgHeader(job.header, job.variant);
  if (!checkFields(job, console)) return false;

  if (job.paletteCount != 0) {
    if (!allocate(job.palette, int64_t{job.paletteCount} * formats::kBytesPerPixel)) {
      return shell::refuse(console, texts::kNoMemory);
    }
    readOrZero(input, job.palette.span());
  }
  printDetails(job, console);
  if (job.paletteCount != 0 && !readPaletted(job, input, console)) return false;
  return writeTga(job, input, exportName(request.path), console);
}

}  // namespace convert
