// Whether an output already holds what a conversion gives, so that a rerun leaves it alone.
#pragma once

#include <span>
#include <string>

#include "platform/files.h"

namespace texbatch {

// true when the file at path holds exactly the bytes of the pieces, one after another (their
// bytes, made bytes and zeros); false when it differs or cannot be read.
bool holdsExactly(const std::string& path, std::span<const platform::Piece> pieces);

}  // namespace texbatch
