#include "texture/kinds.h"

#include "formats/tga.h"

namespace texture {

std::size_t headerBytes(InputKind kind) {
  switch (kind) {
    case InputKind::img:
      return formats::kImgHeaderSize;
    case InputKind::tga:
      break;
  }
  return formats::kTgaHeaderSize;
}

std::string_view platformName(Variant variant) {
  return variant == Variant::pc ? "PC" : "Xbox";
}

std::optional<Variant> signatureOf(std::span<const uint8_t> head) {
  return formats::detectVariant(head);
}

InputKind kindOfContent(std::span<const uint8_t> head) {
  return signatureOf(head) ? InputKind::img : InputKind::tga;
}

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
