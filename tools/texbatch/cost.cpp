#include "tools/texbatch/cost.h"

#include <algorithm>

#include "formats/image.h"
#include "formats/img.h"
#include "formats/tga.h"
#include "formats/tgaread.h"
#include "platform/files.h"

namespace texbatch {

uint64_t memoryCost(Action action, const std::string& path, bool paletted, bool quantize) {
  platform::InputFile file;
  formats::ImgHeader head{};
  if (platform::openInput(path, file).failed() || platform::readHead(file, head).failed()) return 0;
  return memoryCost(action, head, file.regular, file.size, paletted, quantize);
}

uint64_t memoryCost(Action action, const formats::ImgHeader& head, bool regular, uint64_t fileSize,
                    bool paletted, bool quantize) {
  const bool pc = formats::hasPcSignature(head);
  uint64_t picture = 0;  // width x height x 4
  uint64_t least = 0;    // a shorter file is refused before anything is allocated for it
  if (pc || formats::hasXboxSignature(head)) {
    const formats::ImgFields fields =
        formats::parseImgHeader(head, pc ? formats::Variant::pc : formats::Variant::xbox);
    picture = static_cast<uint64_t>(formats::imageBytes(fields.width, fields.height));
    least = formats::kImgHeaderSize + fields.paletteBytes +
            (fields.paletteBytes != 0 ? picture / formats::kBytesPerPixel : picture);
  } else {
    formats::TgaHeader tgaHead{};
    std::copy_n(head.begin(), tgaHead.size(), tgaHead.begin());
    const formats::TgaInfo info = formats::parseTgaHeader(tgaHead);
    picture = static_cast<uint64_t>(formats::imageBytes(info.width, info.height));
    least = formats::tgaLeastBytes(info);
  }
  // A stream's length is unknown: it is read up to what its header needs.
  const uint64_t size = regular ? fileSize : picture;
  if (size < least) return size;
  switch (action) {
    case Action::exportImg:
    case Action::info:
      return size;
    case Action::importTga:
      // Over a paletted original that has see-through pixels, also that original decoded.
      return size + picture * (2u + (paletted ? 1u : 0u) + (quantize ? 2u : 0u));
    case Action::gallery:
      // The pixels, a PNG of them, and for a picture with transparency its opaque copy.
      return size + 3 * picture;
    case Action::none:
      break;
  }
  return size;
}

}  // namespace texbatch
