/*
 * Turns one texture into a PNG thumbnail. The input is read whole, drawn and encoded in memory,
 * and the output path is written only as the last step, so a failure before that leaves an
 * existing output as it was.
 */
#include "tools/texbatch/thumbnail.h"

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/folders.h"
#include "texture/decode.h"
#include "texture/encode.h"
#include "texture/thumbnail.h"
#include "texture/words.h"
#include "tools/texbatch/report.h"

namespace texbatch {
namespace {

// Its return value is the command's exit status, so a failing step reports and leaves in one
// statement. path is the file at fault: the input for reading, drawing and encoding, the output
// for writing.
int refused(const std::string& path, const std::string& why) {
  writeLine(platform::Stream::error, "texbatch: " + path + ": " + why);
  return 1;
}

}  // namespace

int runThumbnail(const Options& options) {
  // Both paths are taken by index with no check here, so the options must already hold two.
  const std::string& in = options.paths[0];
  const std::string& out = options.paths[1];
  // OUT given as IN by mistake would replace the texture with its own thumbnail.
  if (platform::sameFile(in, out)) {
    return refused(out, "cannot write it: it is the texture " + in + " itself");
  }
  const texture::FileBytes file = texture::readWholeFile(in);
  if (file.failed()) {
    texture::Facts facts;
    facts.reason = texture::faultText(file.error);
    return refused(in, texture::resultText(file.result, facts));
  }
  const texture::Thumbnail thumbnail =
      texture::thumbnailOf(file.input.bytes, options.thumbnailSide);
  if (thumbnail.failed()) return refused(in, texture::problemText(thumbnail.problem));
  std::vector<uint8_t> png;
  // A refusal by the encoder is reported as lack of memory, with the thumbnail's sides.
  if (!texture::encodePng(thumbnail.sides, thumbnail.pixels, png)) {
    return refused(in, texture::resultText(convert::Result::noMemory,
                                           {static_cast<int>(thumbnail.sides.width),
                                            static_cast<int>(thumbnail.sides.height),
                                            0,
                                            {}}));
  }
  const platform::Piece piece = platform::fromMemory(png);
  if (const platform::FileError error = platform::writeFile(out, {&piece, 1}); error.failed()) {
    return refused(out, "cannot write it: " + texture::faultText(error));
  }
  return 0;
}

}  // namespace texbatch
