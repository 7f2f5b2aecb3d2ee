// Whether an input holds all that its header says it needs. texout and texin take a file that
// ends early as zeros for what it lacks; texbatch refuses it, since a cut-short file is damage
// (a crashed save, a broken unpack), and judges it before it allocates for the picture.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "formats/tga.h"

namespace texbatch {

// Empty when held >= needed; otherwise the failure in words.
std::string endsEarly(uint64_t held, uint64_t needed);

// A TGA whose header passed its checks, before it is read: its size against the least its
// header needs (exact for raw pixels, a bound for run-length data).
std::string tgaSizeEndsEarly(const formats::TgaInfo& info, uint64_t size);

// A TGA read from its start: raw pixels by their bytes, run-length data by the pixels their
// packets hold.
std::string tgaEndsEarly(const formats::TgaInfo& info, std::span<const uint8_t> file);

}  // namespace texbatch
