/*
 * Tells what a file is from its head and name, without decoding. describe settles the kind first,
 * because it decides which reader interprets the bytes; that reader fills the same Description and
 * stops at its first problem. headerSizes works apart from this: it takes no name and reports no
 * problem, only the numbers the header implies.
 */
#include "texture/describe.h"

#include "convert/convert.h"
#include "formats/image.h"
#include "formats/img.h"
#include "formats/pngread.h"
#include "formats/tga.h"
#include "formats/tgaread.h"
#include "texture/names.h"
#include "texture/words.h"
#include "tileorder/tileorder.h"

namespace texture {
namespace {

void describeImg(std::span<const uint8_t> head, Description& d) {
  // describe sets the variant from the signature, so it is missing here only when the name alone
  // made this an IMG file.
  if (!d.variant) {
    d.problem.why = Why::noSignature;
    return;
  }
  const formats::ImgFields fields = formats::parseImgHeader(formats::imgHeaderOf(head), *d.variant);
  d.width = fields.width;
  d.height = fields.height;
  // Bytes to entries: a palette of 1024 bytes has 256 entries.
  d.paletteCount = static_cast<int>(fields.paletteBytes / formats::kBytesPerPixel);
  tileorder::Canvas canvas;
  // The canvas stays unset for an unpaletted file and for sides the tile order cannot cover, so
  // its absence alone does not tell which.
  if (d.paletteCount != 0 && tileorder::planCanvas(fields.width, fields.height, canvas)) {
    d.canvas =
        webpage::Sides{static_cast<uint32_t>(canvas.width), static_cast<uint32_t>(canvas.height)};
  }
  d.neededBytes = convert::imgNeededBytes(head, *d.variant);
  // What every conversion refuses, info refuses too.
  if (const convert::Result judged = convert::judgeImgHeader(head, *d.variant);
      judged != convert::Result::converted) {
    // The fields above are already filled in, so a refused header is still shown with its sides
    // and palette.
    Facts facts;
    facts.width = d.width;
    facts.height = d.height;
    d.problem = refusal(judged, facts);
  }
}

void describeTga(std::span<const uint8_t> head, Description& d) {
  const formats::TgaInfo info = formats::parseTgaHeader(formats::tgaHeaderOf(head));
  // Checked before anything is stored: bytes that form no TGA leave the sides at 0 and the form
  // empty, rather than showing chance numbers.
  if (const formats::TgaProblem problem = formats::checkTgaPicture(info);
      problem != formats::TgaProblem::none) {
    d.problem = unreadableTga(head, problem, info, Why::neitherImgNorTga);
    return;
  }
  d.width = info.width;
  d.height = info.height;
  d.form = tgaFormText(info);
  d.neededBytes = formats::tgaLeastBytes(info);
  d.leastOnly = formats::isTgaRle(info);
}

// A PNG by its signature and IHDR: the rest of the file is judged by decoding it.
void describePng(std::span<const uint8_t> head, Description& d) {
  formats::PngInfo info;
  const formats::PngStatus status = formats::readPngHeader(head, info);
  if (status != formats::PngStatus::ok) {
    d.problem = unreadablePng(status, info);
    return;
  }
  // PNG headers hold 32-bit sides; these casts keep the value only up to 65535.
  d.width = static_cast<uint16_t>(info.width);
  d.height = static_cast<uint16_t>(info.height);
  d.form = pngFormText(info);
  // IHDR does not give the length of the compressed data, so the head is the only size known to be
  // needed.
  d.neededBytes = formats::kPngHeadBytes;
  d.leastOnly = true;
}

}  // namespace

Description describe(std::span<const uint8_t> head, std::string_view name) {
  Description d;
  d.variant = signatureOf(head);
  // A .tga name is a TGA's, whatever its bytes: a PNG so named is told as another picture.
  const bool png = isPngName(name) || (hasPngSignature(head) && !isTgaName(name));
  // An IMG signature outranks every name. An IMG name without one still gives img, so that
  // describeImg can report the missing signature.
  d.kind = d.variant || isImgName(name) ? InputKind::img : png ? InputKind::png : InputKind::tga;
  d.headerBytes = headerBytes(d.kind);
  switch (d.kind) {
    case InputKind::img:
      describeImg(head, d);
      break;
    case InputKind::tga:
      describeTga(head, d);
      break;
    case InputKind::png:
      describePng(head, d);
      break;
  }
  return d;
}

HeaderSizes headerSizes(std::span<const uint8_t> head) {
  HeaderSizes sizes;
  if (const std::optional<Variant> variant = signatureOf(head)) {
    const formats::ImgFields fields = formats::parseImgHeader(formats::imgHeaderOf(head), *variant);
    sizes.picture = static_cast<uint64_t>(formats::imageBytes(fields.width, fields.height));
    // A paletted body has one index byte per pixel instead of four colour bytes: 64 x 64 with a
    // 1024-byte palette takes 1024 + 4096 bytes after the header, while its picture is 16384.
    sizes.least =
        formats::kImgHeaderSize + fields.paletteBytes +
        (fields.paletteBytes != 0 ? sizes.picture / formats::kBytesPerPixel : sizes.picture);
  } else if (hasPngSignature(head)) {
    formats::PngInfo info;
    // The status is not used: the sizes follow from whatever fields the reader set.
    formats::readPngHeader(head, info);
    // The picture, and a palette picture's indices, which texbatch reads with it.
    const uint64_t pixels = uint64_t{info.width} * info.height;
    // A 64 x 64 palette picture counts 16384 + 4096 = 20480 bytes.
    sizes.picture =
        pixels * formats::kBytesPerPixel + (info.colorType == formats::kPngPalette ? pixels : 0);
    sizes.least = formats::kPngHeadBytes;
  } else {
    const formats::TgaInfo info = formats::parseTgaHeader(formats::tgaHeaderOf(head));
    sizes.picture = static_cast<uint64_t>(formats::imageBytes(info.width, info.height));
    sizes.least = formats::tgaLeastBytes(info);
    sizes.runLength = formats::isTgaRle(info);
  }
  return sizes;
}

}  // namespace texture
