// Pictures as the files a front end writes besides the game's own: PNG, for the gallery's
// pictures and for an export of an IMG file as PNG. (TGA and IMG bytes come from
// convert/convert.h.)
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "convert/report.h"
#include "texture/kinds.h"
#include "texture/problem.h"
#include "webpage/thumbnail.h"

namespace texture {

// A PNG file of `sides` 4-byte pixels (blue, green, red, alpha; bottom row first). false, with
// png empty, for a side of 0 or above 32767, pixels of another length, or memory that cannot be
// had. colors, when given, gets the picture's distinct colours, counted up to
// webpage::kCountedColors + 1, as a gallery card shows them.
bool encodePng(webpage::Sides sides, std::span<const uint8_t> pixels, std::vector<uint8_t>& png,
               uint32_t* colors = nullptr);

// An IMG file's PNG, as texbatch export --format png writes it. A paletted file becomes a palette
// PNG of its own palette, every entry in its order (tRNS holding the alphas), and its indices,
// so that an import of the PNG untouched gives the file back (convert::encodeIndexedImg); an
// unpaletted file an RGBA PNG. Two paletted files lie past what a palette PNG holds: of a
// palette of more than 256 entries, the first 256 are written (no index reaches the rest); and
// indices past the palette, which texout shows transparent black, get entries of transparent
// black. The report as convert::decodeImg's. A picture with a side of 0, which no PNG holds, is
// the problem noPixels, and memory that cannot be had noMemory; png is empty then, and when the
// report refuses the file.
struct ImgPng {
  convert::Report report;
  Problem problem;
  std::vector<uint8_t> png;
};
ImgPng pngOfImg(std::span<const uint8_t> file, Variant variant);

}  // namespace texture
