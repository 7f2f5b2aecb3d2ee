#include "tools/texbatch/cost.h"

#include "platform/files.h"
#include "texture/describe.h"

namespace texbatch {

uint64_t memoryCost(Action action, const std::string& path, bool paletted, bool quantize) {
  platform::InputFile file;
  texture::Head head{};
  if (platform::openInput(path, file).failed() || platform::readHead(file, head).failed()) return 0;
  return memoryCost(action, head, file.regular, file.size, paletted, quantize);
}

uint64_t memoryCost(Action action, const texture::Head& head, bool regular, uint64_t fileSize,
                    bool paletted, bool quantize, texture::PictureFormat format) {
  // least: a shorter file is refused before anything is allocated for it.
  const auto [picture, least, runLength] = texture::headerSizes(head);
  // A stream's length is unknown: it is read up to what its header needs.
  const uint64_t size = regular ? fileSize : picture;
  if (size < least) return size;
  switch (action) {
    case Action::exportImg:
      // A PNG is made of the decoded picture, at most about its size again.
      return size + (format == texture::PictureFormat::png ? 2 * picture : 0);
    case Action::info:
      // Run-length data and PNGs are judged by decoding them: the picture too, however small
      // the file.
      return runLength || texture::hasPngSignature(head) ? size + picture : size;
    case Action::importPicture:
      // Over a paletted original that has see-through pixels, also that original decoded; then
      // (once that is gone) its bytes, at most as many, for its canvas padding.
      return size + picture * (2u + (paletted ? 1u : 0u) + (quantize ? 2u : 0u));
    case Action::gallery:
      // The pixels, a PNG of them, and for a picture with transparency its opaque copy and that
      // copy's PNG (a picture of noise: a PNG as large as its pixels).
      return size + 4 * picture;
    case Action::none:
      break;
  }
  return size;
}

}  // namespace texbatch
