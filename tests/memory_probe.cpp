// A front end that needs only the conversion in memory: it includes convert/convert.h and
// nothing else of the product, and links no console or signal code (tests/links.cmake checks
// its symbols). It encodes a picture as IMG files of both platforms, unpaletted and paletted,
// and as a TGA, decodes each again and checks that the picture comes back.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "convert/convert.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "memory_probe: %s\n", what);
  ++failures;
}

// 8 x 4 pixels of 5 colours, some of them see-through.
convert::Picture picture() {
  convert::Picture p{8, 4, {}, {}};
  for (int i = 0; i < 8 * 4; ++i) {
    const auto shade = static_cast<uint8_t>(i % 5 * 60);
    p.pixels.insert(p.pixels.end(), {shade, uint8_t(255 - shade), 7, uint8_t(shade ? 255 : 128)});
  }
  return p;
}

}  // namespace

int main() {
  const convert::Picture original = picture();
  for (const formats::Variant variant : {formats::Variant::pc, formats::Variant::xbox}) {
    for (const bool paletted : {false, true}) {
      const convert::EncodedImg img = convert::encodeImg(original, variant, paletted);
      check(img.report.result == convert::Result::converted, "an IMG is encoded");
      const convert::DecodedImg decoded = convert::decodeImg(img.bytes);
      check(decoded.report.result == convert::Result::converted, "the IMG decodes");
      check(decoded.report.details.variant == variant, "the IMG is of its platform");
      check(decoded.picture.pixels == original.pixels, "the IMG holds the picture");
      check(decoded.picture.palette.size() == (paletted ? 5u * 4 : 0u), "the palette is its own");
    }
  }
  const std::vector<uint8_t> tga = convert::encodeTga(original);
  const convert::DecodedTga decoded = convert::decodeTga(tga);
  check(decoded.problem == formats::TgaProblem::none && !decoded.extent.endsEarly,
        "the TGA decodes");
  check(decoded.picture.width == original.width && decoded.picture.height == original.height &&
            decoded.picture.pixels == original.pixels,
        "the TGA holds the picture");
  return failures == 0 ? 0 : 1;
}
