// Inside convert/: TGA to IMG in two stages, a 32-bit true-colour TGA (or a decoded picture) to
// the pieces of the IMG file of the chosen variant that texin writes, unpaletted or paletted.
// encodeImg (convert/convert.h) and the file functions (convert/files.h, batch.h) are built on
// it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "convert/convert.h"
#include "convert/internal/buffer.h"
#include "convert/internal/export.h"
#include "convert/report.h"
#include "formats/img.h"
#include "formats/tga.h"
#include "platform/files.h"
#include "tileorder/tileorder.h"

namespace convert {

// One import's state, from the TGA's header to the IMG body.
struct Import {
  formats::Variant variant = formats::Variant::xbox;
  bool paletted = false;  // paletted output asked for
  Report report;
  formats::TgaInfo tga;
  tileorder::Canvas canvas;  // paletted output only
  Buffer pixelData;          // the TGA's pixels decoded, bottom row first, when not copied
  platform::Piece pixels;  // the picture, bottom row first: the input's, the caller's or pixelData
  std::vector<uint8_t> palette;
  // Paletted output onto this palette as it is, order and entries kept, when not empty: every
  // pixel's colour must be one of its entries (the first of equal ones is taken).
  std::vector<uint8_t> fixedPalette;
  Buffer indexData;
  formats::ImgHeader imgHeader{};
};

// The checks of a TGA header that texin makes, in its order: depth 32, true colour (plain or
// run-length), then those of checkImage. converted when it passes.
Result checkTgaHeader(const formats::TgaInfo& tga, bool paletted);

// The checks of any picture to import: sides, image size, and for paletted output a canvas the
// block walk covers.
Result checkImage(uint32_t width, uint32_t height, bool paletted);

// Stage one, the header alone (its first 18 bytes; zeros stand for any it lacks): the checks
// and the details. false when the file is refused.
bool startImport(Import& job, std::span<const uint8_t> header, formats::Variant variant,
                 bool paletted);

InputNeed inputNeed(const Import& job);

// Stage two, the whole input (the bytes from its start, as far as it goes; zeros stand for the
// rest): the pixel data after the image ID and any colour map, run-length decoded and put
// bottom row first, then the body. The pieces may refer to the input's bytes.
bool finishImport(Import& job, std::span<const uint8_t> input);

// The IMG file: header, then the pixels, or the palette and the index stream.
std::array<platform::Piece, 3> imgPieces(const Import& job);

// A picture decoded elsewhere: width x height 4-byte pixels (blue, green, red, alpha), bottom
// row first, as texin holds a TGA's after reading it; zeros stand for pixels the span lacks. The
// IMG is byte for byte what texin writes for a TGA of that picture. The pieces may refer to the
// caller's pixels, which must outlive them.
Import importPixels(std::span<const uint8_t> pixels, uint16_t width, uint16_t height,
                    formats::Variant variant, bool paletted,
                    std::span<const uint8_t> fixedPalette = {});

// An indexed picture to the pieces of its paletted IMG file (encodeIndexedImg).
Import importIndices(const IndexedPicture& picture, formats::Variant variant);

// A paletted output over the paletted IMG file `original` (its bytes, read as the variant given)
// of the same sides and the very same palette takes that file's canvas padding, where it pads
// otherwise than texin (whose padding indices are all that of the image's first pixel): an
// untouched picture of a file another program made then comes back byte for byte. Any other
// output, and every output over a file padded as texin pads, is left as it is.
void keepOriginalPadding(Import& job, std::span<const uint8_t> original, formats::Variant variant);

}  // namespace convert
