#include "convert/import.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "convert/files.h"
#include "convert/palette.h"
#include "formats/image.h"
#include "formats/img.h"
#include "formats/tga.h"
#include "shell/texts.h"
#include "tileorder/tileorder.h"

namespace convert {
namespace {

namespace texts = shell::texts;
using shell::Block;

// A run-length packet holds at least one pixel in at most five bytes.
constexpr int64_t kMaxRleBytesPerPixel = 5;

// One import, from the TGA's header to the IMG body.
struct Import {
  formats::Variant variant = formats::Variant::xbox;
  bool compressed = false;
  formats::TgaInfo tga;
  int64_t imageSize = 0;
  tileorder::Canvas canvas;  // paletted output only
  Buffer pixelData;          // the TGA's pixels, bottom row first
  std::vector<uint8_t> palette;
  Buffer indexData;
};

// Refuses images that the model or the tile order does not hold, before anything is allocated.
bool checkImage(Import& job, shell::Console& console) {
  const formats::TgaInfo& tga = job.tga;
  if (tga.depth != formats::kTgaDepth) return shell::refuse(console, texts::kNot32Bit);
  if (!formats::isTrueColor(tga)) return shell::refuse(console, texts::kNotTrueColor);
  if (tga.width > formats::kMaxSide || tga.height > formats::kMaxSide) {
    return shell::refuse(console, texts::kSideTooLarge);
  }
  if (!formats::imageFits(tga.width, tga.height))
    return shell::refuse(console, texts::kImageTooLarge);
  job.imageSize = formats::imageBytes(tga.width, tga.height);
  if (job.compressed && !tileorder::planCanvas(tga.width, tga.height, job.canvas)) {
    return shell::refuse(console, texts::kCanvasUntileable);
  }
  return true;
}

void printDetails(const Import& job, shell::Console& console) {
  const bool pc = job.variant == formats::Variant::pc;
  shell::print(console, "\n");
  shell::printBlock(console, Block::boxed,
                    {shell::textLine(pc ? texts::kImportPcTitle : texts::kImportXboxTitle),
                     shell::blankLine(), shell::detailLine(texts::kImportWidth, job.tga.width),
                     shell::detailLine(texts::kImportHeight, job.tga.height),
                     shell::detailLine(texts::kImportCompressed, job.compressed ? 1 : 0),
                     shell::detailLine(texts::kImportSize, job.imageSize)});
}

// The pixel data after the image ID and any colour map, decoded when run-length encoded and put
// bottom row first. Bytes past the end of a short file are zeros.
bool readPixels(Import& job, Input& input, shell::Console& console) {
  if (!allocate(job.pixelData, job.imageSize)) return shell::refuse(console, texts::kNoMemory);
  const std::span<uint8_t> pixels = job.pixelData.span();
  if (!skipBytes(input, formats::tgaPixelOffset(job.tga) - formats::kTgaHeaderSize)) {
    std::fill(pixels.begin(), pixels.end(), uint8_t{0});
  } else if (job.tga.imageType == formats::kTgaTrueColorRle) {
    std::vector<uint8_t> packets;
    const int64_t limit = job.imageSize / formats::kBytesPerPixel * kMaxRleBytesPerPixel;
    if (!readRest(input, static_cast<std::size_t>(limit), packets)) {
      return shell::refuse(console, texts::kNoMemory);
    }
    const std::size_t decoded = formats::decodeTgaRle(packets, pixels);
    std::fill(pixels.begin() + static_cast<std::ptrdiff_t>(decoded), pixels.end(), uint8_t{0});
  } else {
    readOrZero(input, pixels);
  }
  formats::toBottomLeft(job.tga, pixels);
  return true;
}

// Canvas filled with the first pixel's colour, image placed, palette built, index stream made.
// An image without padding is its own canvas.
bool makePaletted(Import& job, shell::Console& console) {
  const tileorder::Canvas& canvas = job.canvas;
  const bool padded = canvas.paddingRows != 0 || canvas.paddingColumns != 0;
  Buffer canvasPixels;
  Buffer rowIndices;
  if ((padded && !allocate(canvasPixels, canvas.pixelCount * formats::kBytesPerPixel)) ||
      !allocate(rowIndices, canvas.pixelCount) || !allocate(job.indexData, canvas.pixelCount)) {
    return shell::refuse(console, texts::kNoMemory);
  }
  if (padded) {
    std::array<uint8_t, formats::kBytesPerPixel> first{};
    if (job.pixelData.size != 0)
      std::copy_n(job.pixelData.bytes.get(), first.size(), first.begin());
    tileorder::fillAndPlace(canvas, first, job.pixelData.span(), canvasPixels.span());
  } else {
    canvasPixels = std::move(job.pixelData);
  }
  job.pixelData = {};
  if (!buildPalette(canvasPixels.span(), job.palette, rowIndices.span())) {
    return shell::refuse(console, texts::kTooManyColors);
  }
  tileorder::swizzleCanvas(canvas, rowIndices.span(), job.indexData.span());
  return true;
}

// Uncompressed bottom-left pixel data is the IMG body byte for byte, so it goes from file to file
// without being read here.
bool copiesPixels(const Import& job) {
  return !job.compressed && job.tga.imageType != formats::kTgaTrueColorRle &&
         formats::isBottomLeft(job.tga);
}

bool writeImg(const Import& job, Input& input, const std::string& path, shell::Console& console) {
  const formats::ImgHeader header = formats::makeImgHeader(
      job.variant, job.tga.width, job.tga.height, static_cast<uint16_t>(job.palette.size()));
  std::array<platform::Piece, 3> pieces = {platform::fromMemory(header)};
  if (job.compressed) {
    pieces[1] = platform::fromMemory(job.palette);
    pieces[2] = platform::fromMemory(job.indexData.span());
  } else if (copiesPixels(job)) {
    pieces[1] = platform::fromFile(input.file.get(), formats::tgaPixelOffset(job.tga),
                                   static_cast<uint64_t>(job.imageSize));
  } else {
    pieces[1] = platform::fromMemory(job.pixelData.span());
  }
  return platform::writeFile(path, pieces) || shell::refuse(console, texts::kWriteFailed);
}

}  // namespace

bool importTga(const shell::Request& request, shell::Console& console) {
  if (!namesOutput(request.path, kMinImportPath)) return shell::refuse(console, texts::kPathTooShort);
  Input input;
  if (!openInput(request.path, input)) return shell::refuse(console, texts::kOpenFailed);

  Import job;
  job.variant = request.pc ? formats::Variant::pc : formats::Variant::xbox;
  job.compressed = request.compressed;
  formats::TgaHeader header{};
  readOrZero(input, header);
  job.tga = formats::parseTgaHeader(header);
  if (!checkImage(job, console)) return false;

  printDetails(job, console);
  if (!copiesPixels(job) && !readPixels(job, input, console)) return false;
  if (job.compressed && !makePaletted(job, console)) return false;
  return writeImg(job, input, importName(request.path, request.pc), console);
}

}  // namespace convert
