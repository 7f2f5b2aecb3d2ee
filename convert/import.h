// texin's converter: a 32-bit TGA file to an IMG file of the chosen variant, unpaletted or,
// with the Compressed flag, paletted.
#pragma once

#include "shell/entry.h"

namespace convert {

bool importTga(const shell::Request& request, shell::Console& console);

}  // namespace convert
