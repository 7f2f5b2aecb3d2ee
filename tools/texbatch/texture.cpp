#include "tools/texbatch/texture.h"

#include <algorithm>
#include <limits>

#include "convert/buffer.h"
#include "convert/export.h"
#include "formats/tgaread.h"
#include "tools/texbatch/messages.h"

namespace texbatch {
namespace {

constexpr uint64_t kWholeFile = std::numeric_limits<uint64_t>::max();

void addNote(Texture& texture, const std::string& text) {
  if (text.empty()) return;
  if (!texture.note.empty()) texture.note += "; ";
  texture.note += text;
}

void decodeImg(std::span<const uint8_t> file, PlatformChoice choice, Texture& texture) {
  formats::ImgHeader head{};
  std::copy_n(file.begin(), std::min(file.size(), head.size()), head.begin());
  formats::Variant variant = formats::Variant::pc;
  if (choice == PlatformChoice::xbox) {
    variant = formats::Variant::xbox;
  } else if (choice == PlatformChoice::automatic && !formats::hasPcSignature(head)) {
    if (!formats::hasXboxSignature(head)) {
      texture.failure = std::string(kNoSignatureText);
      return;
    }
    variant = formats::Variant::xbox;
  }
  texture.kind = variant == formats::Variant::pc ? "PC" : "Xbox";
  const convert::Export job = convert::exportImg(file, variant);
  const formats::ImgFields fields = formats::parseImgHeader(head, variant);
  texture.sides = {fields.width, fields.height};
  if (job.report.result != convert::Result::converted) {
    texture.failure = resultText(job.report.result, {fields.width, fields.height, 0, {}});
    return;
  }
  for (const convert::Notice notice : job.report.notices) {
    if (notice != convert::Notice::notPcSignature || variant == formats::Variant::pc) {
      addNote(texture, noticeText(notice));
    }
  }
  const convert::Details& details = job.report.details;
  texture.paletted = details.paletteCount != 0;
  const std::span<const uint8_t> palette = job.palette.span();
  const std::span<const uint8_t> entries =
      palette.first(std::min(palette.size(), static_cast<std::size_t>(details.paletteCount) * 4));
  texture.palette.assign(entries.begin(), entries.end());
  texture.pixels = convert::joinPieces({&job.pixels, 1});
  if (texture.pixels.size() != static_cast<std::size_t>(details.imageSize)) {
    texture.failure = resultText(convert::Result::noMemory, {fields.width, fields.height, 0, {}});
  }
}

void decodeTga(std::span<const uint8_t> file, Texture& texture) {
  texture.kind = "TGA";
  formats::TgaHeader head{};
  std::copy_n(file.begin(), std::min(file.size(), head.size()), head.begin());
  const formats::TgaInfo info = formats::parseTgaHeader(head);
  texture.sides = {info.width, info.height};
  if (file.size() < formats::kTgaHeaderSize) {
    texture.failure = "not a TGA: the file is shorter than a TGA header";
    return;
  }
  if (const formats::TgaProblem problem = formats::checkTgaPicture(info);
      problem != formats::TgaProblem::none) {
    texture.failure = tgaProblemText(problem, info);
    return;
  }
  texture.form = tgaFormText(info);
  texture.pixels.resize(formats::tgaPictureBytes(info));
  const formats::TgaShortfall shortfall = formats::readTgaPicture(file, info, texture.pixels);
  if (shortfall.endsEarly) {
    addNote(texture, "the file ends early; the pixels it lacks are transparent black");
  }
  if (shortfall.indexOutsideMap) {
    addNote(texture, "some indices have no colour map entry; those pixels are transparent black");
  }
}

}  // namespace

FileBytes readWholeFile(const std::string& path) {
  FileBytes bytes;
  platform::InputFile file;
  if (!platform::openInput(path, file)) {
    bytes.failure = resultText(convert::Result::cannotOpen, {});
  } else if (!platform::readInput(file, kWholeFile, false, bytes.input)) {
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
    texture.failure = resultText(
        convert::Result::noMemory,
        {static_cast<int>(texture.sides.width), static_cast<int>(texture.sides.height), 0, {}});
  }
  if (!texture.failure.empty()) texture.pixels.clear();
  return texture;
}

}  // namespace texbatch
