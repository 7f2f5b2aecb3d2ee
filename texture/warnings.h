// What an import that replaces an original may lose without a word: the warnings a modder
// should see (and texbatch's --strict turns into failures).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "texture/decode.h"
#include "texture/kinds.h"

namespace texture {

struct Replacement {
  std::string original;  // the IMG file replaced or exported from
  Variant originalVariant = Variant::pc;
  std::string output;  // the file the import writes, for the wording
  Variant outputVariant = Variant::pc;
  // The platform the user asked for: a platform asked for is what the user builds (a mod's Xbox
  // files from its PC ones), so the other platform is a warning only when it was not.
  PlatformChoice platform = PlatformChoice::automatic;
};

// The size differs; the original has transparent or translucent pixels and the picture none;
// the output is for the other platform, which was not asked for. seeThrough tells whether the
// picture has a pixel that is not fully opaque; it is asked only when the answer matters. Nothing
// is said of an original that cannot be read.
std::vector<std::string> replacementWarnings(const Replacement& replacement, int width, int height,
                                             const std::function<bool()>& seeThrough);

// Whether any pixel (4 bytes, alpha last) is not fully opaque.
bool seeThrough(std::span<const uint8_t> pixels);

// The same for a TGA file in texin's own form (TgaHead::texinForm), read a piece at a time;
// nothing when it cannot be read.
std::optional<bool> rawTgaSeeThrough(const std::string& path, const TgaHead& head);

}  // namespace texture
