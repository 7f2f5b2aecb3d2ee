// Whether an output already holds what a conversion gives, so that a rerun leaves it alone, and
// whether two files hold the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/files.h"
#include "texture/kinds.h"

namespace texture {

// true when the file at path holds exactly the bytes of the pieces, one after another (their
// bytes, made bytes and zeros); false when it differs or cannot be read.
bool holdsExactly(const std::string& path, std::span<const platform::Piece> pieces);

// Why an output that a later run finds there holds nothing worth keeping, what neither a
// conversion nor a paint program writes (a power cut soon after the run that wrote it, or a
// write cut short): it is empty, holds only zeros, holds the start of the pieces and no more, or
// is shorter than its own header needs. Empty when it is whole, or a file of another kind, which
// is kept.
std::string damageOf(const std::string& path, InputKind kind,
                     std::span<const platform::Piece> pieces);

// Both files' size when they hold the same bytes, compared a window at a time; nothing when they
// differ, or when either is not a regular file or cannot be read.
std::optional<uint64_t> sameBytes(const std::string& a, const std::string& b);

}  // namespace texture
