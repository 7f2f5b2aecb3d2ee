/*
 * Turns IMG, TGA and PNG bytes into a Decoded, and judges files by their heads. decodeFile picks a
 * reader by kind; the reader fills the shared record step by step, and on a failure sets problem
 * and stops, so a caller has to test failed() before using the rest. TGA headers are judged here
 * for imports as well, and pictureCutShort builds on that judgement, decoding only run-length data
 * whose size alone settles nothing.
 */
#include "texture/decode.h"

#include <algorithm>
#include <limits>
#include <new>

#include "convert/convert.h"
#include "formats/pngread.h"
#include "formats/tga.h"
#include "formats/tgaread.h"
#include "texture/names.h"
#include "texture/words.h"
#include "tileorder/tileorder.h"

namespace texture {
namespace {

// Joins notes with "; ": adding "a", then an empty text, then "b" gives "a; b". An empty text
// leaves no stray separator, so callers can pass a text without testing it.
void addNote(Decoded& decoded, std::string_view text) {
  if (text.empty()) return;
  if (!decoded.note.empty()) decoded.note += "; ";
  decoded.note += text;
}

// A TGA that holds less than its header needs: exact for raw pixels, the least for run-length
// data.
Problem tgaEndsEarly(const formats::TgaInfo& info, uint64_t held, uint64_t needed) {
  return endsEarly(held, needed, formats::isTgaRle(info));
}

void decodeImg(std::span<const uint8_t> file, PlatformChoice choice, Decoded& decoded) {
  const std::optional<Variant> named = resolveVariant(choice, file);
  if (!named) {
    decoded.problem.why = Why::noSignature;
    return;
  }
  const Variant variant = *named;
  decoded.variant = variant;
  // The size is tested before the decoder runs, so a cut-short file costs no picture memory. A
  // header that is refused needs 0 bytes, which no size falls short of; its reason comes from the
  // decoder's report below.
  decoded.problem = endsEarly(file.size(), convert::imgNeededBytes(file, variant));
  if (decoded.failed()) return;
  convert::DecodedImg img = convert::decodeImg(file, variant);
  // Stored before the result is looked at, so a refused picture keeps its sides.
  decoded.sides = {img.picture.width, img.picture.height};
  if (img.report.result != convert::Result::converted) {
    decoded.problem = refusal(img.report.result, sidesOf(img.picture.width, img.picture.height));
    return;
  }
  addNote(decoded, noticesText(img.report.notices, variant));
  decoded.paletted = img.report.details.paletteCount != 0;
  decoded.palette = std::move(img.picture.palette);
  decoded.pixels = std::move(img.picture.pixels);
}

void decodeTga(std::span<const uint8_t> file, Decoded& decoded) {
  // Parsed even when the file is shorter than a header, but these fields are used only on paths
  // where the size test has passed.
  const formats::TgaInfo info = formats::parseTgaHeader(formats::tgaHeaderOf(file));
  if (file.size() >= formats::kTgaHeaderSize &&
      formats::checkTgaPicture(info) == formats::TgaProblem::none) {
    decoded.sides = {info.width, info.height};
    // Raw pixels are fully judged here: 64 x 64 at 32 bits takes 16384 bytes after the header, and
    // one byte fewer is refused before decoding. Run-length data are only held to their least
    // size.
    decoded.problem = tgaEndsEarly(info, file.size(), formats::tgaLeastBytes(info));
    if (decoded.failed()) return;
  }
  convert::DecodedTga tga = convert::decodeTga(file);
  decoded.sides = {tga.info.width, tga.info.height};
  // The order matters: a file without a whole header has no fields worth judging, so that reason
  // comes before the form, and the form before memory and length.
  if (file.size() < formats::kTgaHeaderSize) {
    decoded.problem.why = Why::shorterThanTga;
  } else if (tga.problem != formats::TgaProblem::none) {
    // A picture of another format under a TGA's name is said to be one, as import says it.
    decoded.problem = unreadableTga(file, tga.problem, tga.info, Why::tgaForm);
  } else if (tga.noMemory) {
    decoded.problem = refusal(convert::Result::noMemory, sidesOf(tga.info.width, tga.info.height));
  } else if (tga.extent.endsEarly) {
    // Run-length data can pass the least-size test above and still run out of packets; the extent
    // found by decoding gives the sizes for the message.
    decoded.problem = tgaEndsEarly(info, tga.extent.fileBytes, tga.extent.neededBytes);
  }
  if (decoded.failed()) return;
  decoded.form = tgaFormText(tga.info);
  // An index outside the colour map is only noted: the picture still counts as read.
  if (tga.indexOutsideMap) addNote(decoded, kIndexOutsideMapText);
  decoded.pixels = std::move(tga.picture.pixels);
}

// A PNG's decoding takes no more than any picture of the IMG model needs: texbatch's pool budgets
// the files in flight by their headers, and a file within the model is read whatever its size,
// as IMG and TGA files are. A small file that claims a large picture is refused before the
// picture is allocated, by what its image data could inflate to.
constexpr uint64_t kPngBudget = std::numeric_limits<uint64_t>::max();

void decodePng(std::span<const uint8_t> file, PaletteIndices indices, Decoded& decoded) {
  formats::PngPicture png;
  const formats::PngStatus status =
      formats::decodePng(file, kPngBudget, indices == PaletteIndices::keep, png);
  // Copied before the status is tested, so a refusal keeps the sides the reader got from the
  // header.
  decoded.sides = {png.info.width, png.info.height};
  if (status != formats::PngStatus::ok) {
    decoded.problem = unreadablePng(status, png.info);
    return;
  }
  decoded.form = pngFormText(png.info);
  decoded.pixels = std::move(png.pixels);
  // The pixels are already full colours at this point; the palette and indices are kept beside
  // them for callers that want the file's own.
  if (png.info.colorType == formats::kPngPalette) {
    decoded.paletted = true;
    // Takes only the entries the file defines: 16 entries copy 64 bytes.
    decoded.palette.assign(png.info.palette.begin(),
                           png.info.palette.begin() + png.info.paletteEntries * 4);
    decoded.indices = std::move(png.indices);
  }
}

}  // namespace

Decoded decodeFile(std::span<const uint8_t> file, InputKind kind, PlatformChoice platform,
                   PaletteIndices indices) {
  Decoded decoded;
  decoded.kind = kind;
  // One handler covers the allocations of all three readers, so running out of memory becomes a
  // problem in the result like any other refusal.
  try {
    switch (kind) {
      case InputKind::img:
        decodeImg(file, platform, decoded);
        break;
      case InputKind::tga:
        decodeTga(file, decoded);
        break;
      case InputKind::png:
        decodePng(file, indices, decoded);
        break;
    }
  } catch (const std::bad_alloc&) {
    decoded.problem =
        refusal(convert::Result::noMemory, sidesOf(decoded.sides.width, decoded.sides.height));
  }
  // Memory can run out, or a reader stop, with the record half filled. Only the pixels are
  // emptied; kind, variant, sides and whatever else was set stay for the message.
  if (decoded.failed()) decoded.pixels.clear();
  return decoded;
}

// A failed opening returns here with the system's error; once the file is open, readWholeInput
// decides the result.
FileBytes readWholeFile(const std::string& path) {
  platform::InputFile file;
  const platform::FileError opened = platform::openInput(path, file);
  if (!opened.failed()) return readWholeInput(file);
  FileBytes bytes;
  bytes.error = opened;
  bytes.result = convert::Result::cannotOpen;
  return bytes;
}

FileBytes readWholeInput(platform::InputFile& file) {
  FileBytes bytes;
  bytes.error = platform::readInput(file, platform::kWholeFile, false, bytes.input);
  if (bytes.error.failed()) {
    // Only a lack of memory is told apart. Every other read fault counts as cannotOpen, with the
    // detail left in error.
    bytes.result = bytes.error.fault == platform::FileFault::noMemory ? convert::Result::noMemory
                                                                      : convert::Result::cannotOpen;
  }
  return bytes;
}

// The variant must already be settled, since no signature is tested here. The sides are returned
// even for a refused header, so neededBytes of 0 is the sign to look for.
ImgHead judgeImgHead(std::span<const uint8_t> head, Variant variant) {
  const formats::ImgFields fields = formats::parseImgHeader(formats::imgHeaderOf(head), variant);
  return {fields.width, fields.height, convert::imgNeededBytes(head, variant)};
}

// Fills in the sides, least size and form before judging, so they are set even when problem is.
// The first reason wins: an unreadable form, then sides the tile order cannot cover, then missing
// bytes.
TgaHead judgeTgaHead(std::span<const uint8_t> head, std::optional<uint64_t> size, bool paletted) {
  TgaHead judged;
  judged.info = formats::parseTgaHeader(formats::tgaHeaderOf(head));
  const formats::TgaInfo& info = judged.info;
  judged.width = info.width;
  judged.height = info.height;
  judged.leastBytes = formats::tgaLeastBytes(info);
  judged.texinForm =
      formats::isTrueColor(info) && info.depth == formats::kTgaDepth && !formats::isTgaRle(info);
  if (const formats::TgaProblem problem = formats::checkTgaPicture(info);
      problem != formats::TgaProblem::none) {
    judged.problem = unreadableTga(head, problem, info, Why::tgaForm);
  } else if (paletted && !tileable(info.width, info.height)) {
    judged.problem = refusal(convert::Result::canvasUntileable, sidesOf(info.width, info.height));
  } else {
    // Judged by its size before anything is allocated for it; run-length data once decoded.
    judged.problem = tgaEndsEarly(info, size.value_or(UINT64_MAX), judged.leastBytes);
  }
  return judged;
}

bool pictureCutShort(const std::string& path) {
  platform::InputFile file;
  if (platform::openInput(path, file).failed()) return false;
  if (isPngName(path)) {
    platform::InputBytes bytes;
    if (platform::readInput(file, platform::kWholeFile, false, bytes).failed()) return false;
    // A save begun: the signature's bytes so far, or chunks up to where the file ends.
    const std::span<const uint8_t> signature = formats::kPngSignature;
    // The length test also keeps the comparison within the signature. Three matching bytes count
    // as a save begun, and so does an empty file, which has nothing that differs.
    if (bytes.bytes.size() < signature.size()) {
      return std::equal(bytes.bytes.begin(), bytes.bytes.end(), signature.begin());
    }
    formats::PngInfo info;
    return formats::readPngInfo(bytes.bytes, info) == formats::PngStatus::truncated;
  }
  Head head{};
  if (platform::readHead(file, head).failed()) return false;
  // Comes before the header is judged: the bytes missing from the head would otherwise be read as
  // fields.
  if (file.size < formats::kTgaHeaderSize) return true;
  // Passing false for paletted keeps untileable sides from hiding a missing end.
  const TgaHead judged = judgeTgaHead(head, file.size, false);
  const Why why = judged.problem.why;
  if (why == Why::endsEarly || why == Why::endsEarlyLeast) return true;
  // Raw data that passed the size test are whole. Only run-length data go on to be read and
  // decoded in full, which is the costly path.
  if (judged.problem.failed() || !formats::isTgaRle(judged.info)) return false;
  platform::InputBytes bytes;
  if (platform::readInput(file, file.size, false, bytes).failed()) return false;
  return convert::decodeTga(bytes.bytes).extent.endsEarly;
}

// Only planCanvas's verdict is used; the canvas is dropped. The sides must fit a signed 32-bit
// value, as the 16-bit ones of a TGA header do.
bool tileable(uint32_t width, uint32_t height) {
  tileorder::Canvas canvas;
  return tileorder::planCanvas(static_cast<int32_t>(width), static_cast<int32_t>(height), canvas);
}

}  // namespace texture
