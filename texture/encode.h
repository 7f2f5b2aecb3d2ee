// Pictures as the files a front end writes besides the game's own: PNG, for the gallery's
// pictures. (TGA and IMG bytes come from convert/convert.h.)
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "webpage/thumbnail.h"

namespace texture {

// A PNG file of `sides` 4-byte pixels (blue, green, red, alpha; bottom row first). false, with
// png empty, for a side of 0 or above 32767, pixels of another length, or memory that cannot be
// had. colors, when given, gets the picture's distinct colours, counted up to
// webpage::kCountedColors + 1, as a gallery card shows them.
bool encodePng(webpage::Sides sides, std::span<const uint8_t> pixels, std::vector<uint8_t>& png,
               uint32_t* colors = nullptr);

}  // namespace texture
