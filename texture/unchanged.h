// Whether an output already holds what a conversion gives, so that a rerun leaves it alone, and
// whether two files hold the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/files.h"

namespace texture {

// true when the file at path holds exactly the bytes of the pieces, one after another (their
// bytes, made bytes and zeros); false when it differs or cannot be read.
bool holdsExactly(const std::string& path, std::span<const platform::Piece> pieces);

// Both files' size when they hold the same bytes, compared a window at a time; nothing when they
// differ, or when either is not a regular file or cannot be read.
std::optional<uint64_t> sameBytes(const std::string& a, const std::string& b);

}  // namespace texture
