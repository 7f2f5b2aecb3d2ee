/*
 * Answers which kind of file and which platform some first bytes belong to. The tests run from the
 * surest sign to none: an IMG signature, then a PNG's, then TGA as the remainder.
 */
#include "texture/kinds.h"

#include <algorithm>

#include "formats/tga.h"

namespace texture {

std::size_t headerBytes(InputKind kind) {
  switch (kind) {
    case InputKind::img:
      return formats::kImgHeaderSize;
    case InputKind::png:
      return formats::kPngHeadBytes;
    case InputKind::tga:
      break;
  }
  return formats::kTgaHeaderSize;
}

std::string_view pictureEnding(PictureFormat format) {
  return format == PictureFormat::png ? ".png" : ".tga";
}

bool hasPngSignature(std::span<const uint8_t> head) {
  // The length is tested first, since the comparison reads as many bytes of head as the signature
  // has.
  return head.size() >= formats::kPngSignature.size() &&
         std::equal(formats::kPngSignature.begin(), formats::kPngSignature.end(), head.begin());
}

std::string_view platformName(Variant variant) {
  return variant == Variant::pc ? "PC" : "Xbox";
}

std::optional<Variant> signatureOf(std::span<const uint8_t> head) {
  return formats::detectVariant(head);
}

InputKind kindOfContent(std::span<const uint8_t> head) {
  if (signatureOf(head)) return InputKind::img;
  return hasPngSignature(head) ? InputKind::png : InputKind::tga;
}

// An explicit choice is returned without looking at the bytes, so only automatic can give nothing,
// and a wrong choice is not noticed here.
std::optional<Variant> resolveVariant(PlatformChoice choice, std::span<const uint8_t> head) {
  switch (choice) {
    case PlatformChoice::pc:
      return Variant::pc;
    case PlatformChoice::xbox:
      return Variant::xbox;
    case PlatformChoice::automatic:
      break;
  }
  return signatureOf(head);
}

}  // namespace texture
