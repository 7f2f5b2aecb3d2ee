// A file's thumbnail: the texture its bytes hold, reduced as the gallery reduces it to a longest
// side of at most `longest` pixels (never enlarged).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "webpage/thumbnail.h"

namespace texthumb {

enum class Refusal { none, notTexture, damaged, noMemory };

struct Thumbnail {
  webpage::Sides sides;
  std::vector<uint8_t> pixels;  // 4-byte colours, blue first, bottom row first
  Refusal refusal = Refusal::none;
};

Thumbnail thumbnailOf(std::span<const uint8_t> file, uint32_t longest);

}  // namespace texthumb
