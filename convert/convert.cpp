/*
 * Runs whole conversions in memory: bytes in, a picture or file bytes out, with a report beside
 * the result. IMG decoding judges the header with startExport, measures the input with inputNeed,
 * then does the pixel work, all on an Export job local to the call. Results are therefore copied
 * or joined into vectors before the job goes, and its report is moved out last. Encoding runs the
 * other way, joining a job's pieces into one buffer. Failures travel in the returned values.
 */
#include "convert/convert.h"

#include <algorithm>
#include <array>

#include "convert/internal/buffer.h"
#include "convert/internal/export.h"
#include "convert/internal/import.h"
#include "formats/image.h"

namespace convert {

DecodedImg decodeImg(std::span<const uint8_t> file, formats::Variant variant) {
  DecodedImg decoded;
  Export job;
  const bool started = startExport(job, file, variant);
  // startExport stores the sides before it checks them, so they are there to copy even after a
  // refusal.
  decoded.picture.width = job.report.details.width;
  decoded.picture.height = job.report.details.height;
  decoded.extent.fileBytes = file.size();
  // An unpaletted 64 x 32 image needs 28 + 64 x 32 x 4 = 8220 bytes. A file of 8000 bytes then
  // sets endsEarly but is still decoded, its last 220 bytes as zeros.
  decoded.extent.neededBytes = started ? inputNeed(job).bytes : formats::kImgHeaderSize;
  decoded.extent.endsEarly = decoded.extent.fileBytes < decoded.extent.neededBytes;
  if (started && finishExport(job, file)) {
    // The pixel data as the TGA would hold it: bytes of the input, bands made on demand, zeros.
    decoded.picture.pixels = joinPieces({&job.pixels, 1});
    // For a paletted file the bands are made during the join, after finishExport has succeeded, so
    // a failure there shows only as a wrong size. An incomplete picture is dropped, not returned.
    if (decoded.picture.pixels.size() != static_cast<std::size_t>(job.report.details.imageSize)) {
      decoded.picture.pixels = {};
      refuse(job.report, Result::noMemory);
    } else {
      const std::span<const uint8_t> palette = job.palette.span();
      decoded.picture.palette.assign(palette.begin(), palette.end());
    }
  }
  decoded.report = std::move(job.report);
  return decoded;
}

DecodedIndices decodeImgIndices(std::span<const uint8_t> file, formats::Variant variant) {
  DecodedIndices decoded;
  Export job;
  const bool started = startExport(job, file, variant);
  IndexedPicture& picture = decoded.picture;
  picture.width = job.report.details.width;
  picture.height = job.report.details.height;
  decoded.extent.fileBytes = file.size();
  decoded.extent.neededBytes = started ? inputNeed(job).bytes : formats::kImgHeaderSize;
  decoded.extent.endsEarly = decoded.extent.fileBytes < decoded.extent.neededBytes;
  if (started && job.report.details.paletteCount != 0) {
    // finishExportIndices writes through the span without checking its length, so the full width x
    // height must be allocated first.
    if (!allocate(picture.indices, int64_t{picture.width} * picture.height)) {
      refuse(job.report, Result::noMemory);
    } else if (finishExportIndices(job, file, picture.indices)) {
      const std::span<const uint8_t> palette = job.palette.span();
      picture.palette.assign(palette.begin(), palette.end());
    } else {
      // The refusal is already in the report; rows written before it are discarded.
      picture.indices = {};
    }
  }
  decoded.report = std::move(job.report);
  return decoded;
}

uint64_t imgNeededBytes(std::span<const uint8_t> header, formats::Variant variant) {
  Export job;
  // An accepted header needs at least its own 28 bytes, so 0 can only mean a refusal.
  return startExport(job, header, variant) ? inputNeed(job).bytes : 0;
}

Result judgeImgHeader(std::span<const uint8_t> header, formats::Variant variant) {
  Export job;
  return startExport(job, header, variant) ? Result::converted : job.report.result;
}

DecodedImg decodeImg(std::span<const uint8_t> file) {
  return decodeImg(file, formats::detectVariant(file).value_or(formats::Variant::xbox));
}

DecodedTga decodeTga(std::span<const uint8_t> file) {
  DecodedTga decoded;
  formats::TgaHeader header{};
  copyOrZero(file, 0, header);
  decoded.info = formats::parseTgaHeader(header);
  decoded.picture.width = decoded.info.width;
  decoded.picture.height = decoded.info.height;
  decoded.extent.fileBytes = file.size();
  // This stands when the form is refused or memory runs out; otherwise the reader's figure
  // replaces it.
  decoded.extent.neededBytes = formats::kTgaHeaderSize;
  decoded.problem = formats::checkTgaPicture(decoded.info);
  if (decoded.problem == formats::TgaProblem::none) {
    if (!allocate(decoded.picture.pixels,
                  static_cast<int64_t>(formats::tgaPictureBytes(decoded.info)))) {
      decoded.noMemory = true;
    } else {
      const formats::TgaShortfall shortfall =
          formats::readTgaPicture(file, decoded.info, decoded.picture.pixels);
      decoded.extent.neededBytes = shortfall.neededBytes;
      decoded.extent.endsEarly = shortfall.endsEarly;
      decoded.indexOutsideMap = shortfall.indexOutsideMap;
    }
  }
  // Or-ing keeps a cut the reader found and adds the file too short for a header, which never
  // reaches the reader.
  decoded.extent.endsEarly |= decoded.extent.fileBytes < decoded.extent.neededBytes;
  return decoded;
}

std::vector<uint8_t> encodeTga(const Picture& picture) {
  const formats::TgaHeader header = formats::makeTgaHeader(picture.width, picture.height);
  const formats::TgaFooter footer = formats::makeTgaFooter();
  const std::array<platform::Piece, 3> pieces = {
      platform::fromMemory(header),
      pieceOf(picture.pixels, 0,
              static_cast<uint64_t>(formats::imageBytes(picture.width, picture.height))),
      platform::fromMemory(footer)};
  return joinPieces(pieces);
}

namespace {

// The IMG file an import made, in one buffer.
EncodedImg encodedOf(Import job) {
  EncodedImg encoded;
  if (job.report.result == Result::converted) {
    encoded.bytes = joinPieces(imgPieces(job));
    // An empty join is taken as failed memory, and must be recorded before the report is moved
    // out.
    if (encoded.bytes.empty()) refuse(job.report, Result::noMemory);
  }
  encoded.report = std::move(job.report);
  return encoded;
}

}  // namespace

EncodedImg encodeImg(const Picture& picture, formats::Variant variant, bool paletted) {
  return encodedOf(importPixels(picture.pixels, picture.width, picture.height, variant, paletted));
}

EncodedImg encodeIndexedImg(const IndexedPicture& picture, formats::Variant variant) {
  return encodedOf(importIndices(picture, variant));
}

}  // namespace convert
