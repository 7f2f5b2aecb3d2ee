/*
 * Turns the bytes of an IMG or TGA file into a Texture. decodeTexture picks the decoder, and both
 * decoders fill the same Texture and tell of trouble through its failure text, returning at the
 * first one. Each checks the file's length against its header before decoding, so a file cut short
 * is described by its sizes. Oddities that still leave a picture become notes instead. Once a
 * failure is set the pixels are dropped, while the kind and sides found so far stay.
 */
#include "tools/texbatch/texture.h"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>

#include "convert/convert.h"
#include "tools/texbatch/messages.h"
#include "tools/texbatch/variant.h"
#include "tools/texbatch/whole.h"

namespace texbatch {
namespace {

// The largest limit there is, so that a read is never capped.
constexpr uint64_t kWholeFile = std::numeric_limits<uint64_t>::max();

// Joins notes with a semicolon: "a" and then "b" give "a; b". An empty text adds nothing, not even
// a separator.
void addNote(Texture& texture, const std::string& text) {
  if (text.empty()) return;
  if (!texture.note.empty()) texture.note += "; ";
  texture.note += text;
}

void decodeImg(std::span<const uint8_t> file, PlatformChoice choice, Texture& texture) {
  const std::optional<formats::Variant> named = resolveVariant(choice, file);
  if (!named) {
    texture.failure = std::string(kNoSignatureText);
    return;
  }
  const formats::Variant variant = *named;
  texture.kind = variant == formats::Variant::pc ? "PC" : "Xbox";
  texture.failure = endsEarly(file.size(), convert::imgNeededBytes(file, variant));
  if (!texture.failure.empty()) return;
  convert::DecodedImg decoded = convert::decodeImg(file, variant);
  texture.sides = {decoded.picture.width, decoded.picture.height};
  if (decoded.report.result != convert::Result::converted) {
    texture.failure =
        resultText(decoded.report.result, {decoded.picture.width, decoded.picture.height, 0, {}});
    return;
  }
  for (const convert::Notice notice : decoded.report.notices) {
    // A missing PC signature is no news for a file read as Xbox, so that notice is kept only for
    // PC.
    if (notice != convert::Notice::notPcSignature || variant == formats::Variant::pc) {
      addNote(texture, noticeText(notice));
    }
  }
  texture.paletted = decoded.report.details.paletteCount != 0;
  texture.palette = std::move(decoded.picture.palette);
  texture.pixels = std::move(decoded.picture.pixels);
}

void decodeTga(std::span<const uint8_t> file, Texture& texture) {
  texture.kind = "TGA";
  formats::TgaHeader head{};
  // A file shorter than the header leaves the remaining bytes zero, so parsing has defined input;
  // the size test below keeps such a result from being used.
  std::copy_n(file.begin(), std::min(file.size(), head.size()), head.begin());
  const formats::TgaInfo info = formats::parseTgaHeader(head);
  // Only a header that describes a picture has a size to compare with. Other files go on to the
  // decoder, whose problem is put into words further down.
  if (file.size() >= head.size() && formats::checkTgaPicture(info) == formats::TgaProblem::none) {
    texture.sides = {info.width, info.height};
    texture.failure = tgaSizeEndsEarly(info, file.size());
    if (!texture.failure.empty()) return;
  }
  convert::DecodedTga decoded = convert::decodeTga(file);
  texture.sides = {decoded.info.width, decoded.info.height};
  // Tested before the decoder's problem, so that a short file gets this message whatever the
  // decoder made of it.
  if (file.size() < formats::kTgaHeaderSize) {
    texture.failure = "not a TGA: the file is shorter than a TGA header";
    return;
  }
  if (decoded.problem != formats::TgaProblem::none) {
    texture.failure = tgaProblemText(decoded.problem, decoded.info);
    return;
  }
  if (decoded.noMemory) {
    texture.failure =
        resultText(convert::Result::noMemory, {decoded.info.width, decoded.info.height, 0, {}});
    return;
  }
  // The size test above cannot see where run-length data end; that shows only in decoding them.
  if (decoded.extent.endsEarly) {
    texture.failure = tgaEndsEarly(info, decoded.extent.fileBytes, decoded.extent.neededBytes);
    return;
  }
  texture.form = tgaFormText(decoded.info);
  if (decoded.indexOutsideMap) {
    addNote(texture, "some indices have no colour map entry; those pixels are transparent black");
  }
  texture.pixels = std::move(decoded.picture.pixels);
}

}  // namespace

FileBytes readWholeFile(const std::string& path) {
  FileBytes bytes;
  platform::InputFile file;
  if (platform::openInput(path, file).failed()) {
    bytes.failure = resultText(convert::Result::cannotOpen, {});
  } else if (platform::readInput(file, kWholeFile, false, bytes.input).failed()) {
    bytes.failure = resultText(convert::Result::noMemory, {});
  }
  return bytes;
}

Texture decodeTexture(std::span<const uint8_t> file, bool tga, PlatformChoice platform) {
  Texture texture;
  try {
    if (tga) {
      decodeTga(file, texture);
    } else {
      decodeImg(file, platform, texture);
    }
  } catch (const std::bad_alloc&) {
    // The message uses whatever sides were set before memory ran out; a TGA's are taken from its
    // header before its pixels are decoded.
    texture.failure = resultText(
        convert::Result::noMemory,
        {static_cast<int>(texture.sides.width), static_cast<int>(texture.sides.height), 0, {}});
  }
  // A decoder may fail after pixels were stored, so a failed texture is left with none.
  if (!texture.failure.empty()) texture.pixels.clear();
  return texture;
}

}  // namespace texbatch
