#include "texture/warnings.h"

#include <algorithm>
#include <vector>

#include "convert/convert.h"
#include "formats/image.h"
#include "formats/img.h"
#include "formats/tga.h"
#include "platform/files.h"
#include "platform/pathnames.h"

namespace texture {
namespace {

std::string sides(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

std::string fileName(const std::string& path) {
  return std::string(platform::fileNameOf(path));
}

// Whether any of `bytes` pixels from `offset` on is not fully opaque, read a piece at a time;
// nothing when the file cannot be read that far.
std::optional<bool> scanAlpha(const std::string& path, uint64_t offset, uint64_t bytes) {
  platform::InputFile file;
  if (platform::openInput(path, file).failed()) return std::nullopt;
  std::vector<uint8_t> chunk(std::size_t{1} << 20);  // whole pixels: a multiple of 4
  for (uint64_t done = 0; done < bytes;) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(bytes - done, chunk.size()));
    std::size_t got = 0;
    if (platform::readPart(file, offset + done, {chunk.data(), n}, got).failed() || got != n) {
      return std::nullopt;
    }
    if (seeThrough({chunk.data(), n})) return true;
    done += n;
  }
  return false;
}

// Whether the IMG file's picture has a pixel that is not fully opaque: an unpaletted body is
// scanned where it lies, a paletted file decoded.
bool originalSeeThrough(const Replacement& r, const formats::ImgFields& fields) {
  if (fields.paletteBytes == 0) {
    const auto body = static_cast<uint64_t>(formats::imageBytes(fields.width, fields.height));
    return scanAlpha(r.original, formats::kImgHeaderSize, body).value_or(false);
  }
  platform::InputFile file;
  platform::InputBytes bytes;
  if (platform::openInput(r.original, file).failed() ||
      platform::readInput(file, platform::kWholeFile, false, bytes).failed()) {
    return false;
  }
  const convert::DecodedImg decoded = convert::decodeImg(bytes.bytes, r.originalVariant);
  return decoded.report.result == convert::Result::converted && seeThrough(decoded.picture.pixels);
}

}  // namespace

bool seeThrough(std::span<const uint8_t> pixels) {
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 255) return true;
  }
  return false;
}

std::optional<bool> rawTgaSeeThrough(const std::string& path, const TgaHead& head) {
  const formats::TgaInfo& info = head.info;
  // tgaPixelOffset counts from the file's start, the header included.
  return scanAlpha(path, formats::tgaPixelOffset(info),
                   static_cast<uint64_t>(formats::imageBytes(info.width, info.height)));
}

std::vector<std::string> replacementWarnings(const Replacement& r, int width, int height,
                                             const std::function<bool()>& pictureSeeThrough) {
  std::vector<std::string> warnings;
  platform::InputFile file;
  formats::ImgHeader head{};
  if (platform::openInput(r.original, file).failed() || platform::readHead(file, head).failed())
    return warnings;
  closeInput(file);
  const std::string name = fileName(r.original);
  if (r.outputVariant != r.originalVariant && r.platform == PlatformChoice::automatic) {
    warnings.push_back(fileName(r.output) + " is written for " +
                       std::string(platformName(r.outputVariant)) + ", but its original " + name +
                       " is for " + std::string(platformName(r.originalVariant)));
  }
  const formats::ImgFields fields = formats::parseImgHeader(head, r.originalVariant);
  if (fields.width != width || fields.height != height) {
    warnings.push_back("the original " + name + " is " + sides(fields.width, fields.height) +
                       "; this picture is " + sides(width, height));
  }
  // Only a picture without see-through pixels can have lost them: the original is decoded then.
  if (!pictureSeeThrough() && originalSeeThrough(r, fields)) {
    warnings.push_back("the original " + name +
                       " has transparent or translucent pixels; this picture has none (saved "
                       "without alpha?)");
  }
  return warnings;
}

}  // namespace texture
