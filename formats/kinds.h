// Other picture files by their signatures, so that one given the wrong name is called what it
// is rather than a TGA of some odd type.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace formats {

// "PNG", "JPEG", "BMP", "GIF" or "DDS" when the file's first bytes are that format's signature;
// empty otherwise. None of them is also the start of a TGA that any reader takes: each puts a
// reserved colour map type in a TGA's second byte.
std::string_view otherPictureKind(std::span<const uint8_t> head);

}  // namespace formats
