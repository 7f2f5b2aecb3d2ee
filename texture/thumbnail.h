// A texture file's thumbnail, as the file managers show it: the picture its bytes hold, told by
// its signature and header rather than its name (a file manager may hand over a copy under any
// name), reduced with the gallery's box filter so that its longer side is at most `longest`
// pixels, the other in proportion; a smaller picture is kept as it is, never enlarged.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "texture/kinds.h"
#include "texture/problem.h"
#include "webpage/thumbnail.h"

namespace texture {

// The longest side a thumbnail is asked for when no size is given (texbatch thumbnail), and the
// largest one asked for (the largest side a PNG of ours holds).
inline constexpr uint32_t kThumbnailSide = 256;
inline constexpr uint32_t kLargestThumbnailSide = 32767;

struct Thumbnail {
  webpage::Sides sides;
  std::vector<uint8_t> pixels;  // 4-byte colours, blue first, bottom row first; empty on failure
  Problem problem;
  bool failed() const { return problem.failed(); }
};

// longest: from 1 up. A file that is no texture, a damaged one and one of no pixels are refused
// with the problem (before anything is allocated for a picture its file cannot hold).
Thumbnail thumbnailOf(std::span<const uint8_t> file, uint32_t longest);

}  // namespace texture
