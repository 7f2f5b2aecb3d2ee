/*
 * Compares the original an import replaces with the new picture and returns a sentence for each
 * loss found: platform first, then size, then transparency. The checks do not depend on each
 * other, so one import can give all three. Nothing is printed here; the caller decides what
 * becomes of the sentences.
 */
#include "tools/texbatch/warnings.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>

#include "platform/files.h"
#include "tools/texbatch/paths.h"

namespace texbatch {
namespace {

std::string_view platformName(formats::Variant variant) {
  return variant == formats::Variant::pc ? "PC" : "Xbox";
}

std::string sides(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// Whether any pixel (4 bytes, alpha last) is not fully opaque.
bool seeThrough(std::span<const uint8_t> pixels) {
  // Starts at the first alpha byte and steps a whole pixel: 8 bytes are tested at 3 and 7. An
  // alpha of 254 already counts; no pixels at all count as opaque.
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 255) return true;
  }
  return false;
}

std::string fileName(const std::string& path) {
  return toUtf8(toPath(path).filename());
}

}  // namespace

std::vector<std::string> replacementWarnings(const Replacement& r,
                                             const convert::Picture& picture) {
  std::vector<std::string> warnings;
  platform::InputFile file;
  platform::InputBytes bytes;
  if (platform::openInput(r.original, file).failed() ||
      platform::readInput(file, std::numeric_limits<uint64_t>::max(), false, bytes).failed()) {
    // The caller cannot tell an unreadable original from one with nothing to warn about.
    return warnings;
  }
  const std::string name = fileName(r.original);
  if (r.outputVariant != r.originalVariant) {
    warnings.push_back(fileName(r.output) + " is written for " +
                       std::string(platformName(r.outputVariant)) + ", but its original " + name +
                       " is for " + std::string(platformName(r.originalVariant)));
  }
  // Zeroed first, so that a file shorter than a header leaves the missing fields' bytes zero.
  formats::ImgHeader head{};
  std::copy_n(bytes.bytes.begin(), std::min(head.size(), bytes.bytes.size()), head.begin());
  // Read as the original's variant, which may differ from the output's.
  const formats::ImgFields fields = formats::parseImgHeader(head, r.originalVariant);
  if (fields.width != picture.width || fields.height != picture.height) {
    warnings.push_back("the original " + name + " is " + sides(fields.width, fields.height) +
                       "; this picture is " + sides(picture.width, picture.height));
  }
  // Only a picture without see-through pixels can have lost them: the original is decoded then.
  if (!seeThrough(picture.pixels)) {
    const convert::DecodedImg decoded = convert::decodeImg(bytes.bytes, r.originalVariant);
    // An original that does not decode gives no warning about its pixels.
    if (decoded.report.result == convert::Result::converted && seeThrough(decoded.picture.pixels)) {
      warnings.push_back("the original " + name +
                         " has transparent or translucent pixels; this picture has none (saved "
                         "without alpha?)");
    }
  }
  return warnings;
}

}  // namespace texbatch
