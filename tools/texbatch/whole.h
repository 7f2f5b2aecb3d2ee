// Whether an input holds all that its header says it needs. texout and texin take a file that
// ends early as zeros for what it lacks; texbatch refuses it, since a cut-short file is damage
// (a crashed save, a broken unpack), and judges it by its size before it allocates anything for
// the picture.
#pragma once

#include <cstdint>
#include <string>

#include "formats/tga.h"

namespace texbatch {

// Empty when held >= needed; otherwise the failure in words.
std::string endsEarly(uint64_t held, uint64_t needed);

// The same for a TGA, whose run-length data make needed the least the file can hold.
std::string tgaEndsEarly(const formats::TgaInfo& info, uint64_t held, uint64_t needed);

// A TGA whose header passed its checks, before it is read: its size against the least its
// header needs (exact for raw pixels, a bound for run-length data).
std::string tgaSizeEndsEarly(const formats::TgaInfo& info, uint64_t size);

}  // namespace texbatch
