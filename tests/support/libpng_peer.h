// libpng as the peer that our PNG reader is measured against: the same file decoded to 4-byte
// colours (blue, green, red, alpha), bottom row first, 16-bit samples scaled as
// png_set_scale_16 scales them. Strict, libpng reads a file as our reader means to: every
// warning, benign error and CRC error is an error, sides past 32767 are refused, the chunks after
// the image data are checked, and the ancillary chunks other than tRNS are skipped unread (their
// CRCs still checked).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

struct LibpngPicture {
  bool ok = false;
  std::string error;  // libpng's message when not ok
  uint32_t width = 0;
  uint32_t height = 0;
  // Colours; or with indices, a palette picture's indices, one byte each.
  std::vector<uint8_t> pixels;
  uint32_t paletteEntries = 0;  // the PLTE entries libpng keeps
};

enum class LibpngForm { colors, indices };

LibpngPicture decodeWithLibpng(std::span<const uint8_t> file, bool strict = true,
                               LibpngForm form = LibpngForm::colors);

// An RGBA picture (red, green, blue, alpha; top row first) as libpng writes it by default: every
// row under the filter libpng finds best, deflated at zlib's default level.
std::vector<uint8_t> encodeWithLibpng(uint32_t width, uint32_t height,
                                      std::span<const uint8_t> rgba);

}  // namespace testsupport
