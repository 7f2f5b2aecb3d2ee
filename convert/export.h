// texout's converter: an IMG file of the chosen variant, unpaletted or paletted, to a TGA file
// named after it.
#pragma once

#include "shell/entry.h"

namespace convert {

bool exportImg(const shell::Request& request, shell::Console& console);

}  // namespace convert
