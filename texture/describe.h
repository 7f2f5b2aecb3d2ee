// What a file is, by its first bytes and its name, without decoding it: what texbatch info
// shows, and the sizes a front end budgets its work by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "texture/kinds.h"
#include "texture/problem.h"
#include "webpage/thumbnail.h"

namespace texture {

struct Description {
  // An IMG file when its head has a signature or its name is an IMG file's; a PNG by its name,
  // or by its signature when not named a TGA; any other a TGA.
  InputKind kind = InputKind::tga;
  std::size_t headerBytes = 0;     // the header the kind needs: a shorter file is no such file
  std::optional<Variant> variant;  // an IMG file's, by its signature
  uint16_t width = 0;
  uint16_t height = 0;
  int paletteCount = 0;                  // an IMG file's palette entries; 0: unpaletted
  std::optional<webpage::Sides> canvas;  // a paletted IMG file's, when the tile order covers it
  std::string form;                      // a TGA's form in words
  // The bytes from the file's start its header needs: exact for an IMG file (0 when the header
  // is refused) and raw TGA pixels; for run-length data the least (leastOnly), since only a
  // decoding finds where their packets end.
  uint64_t neededBytes = 0;
  bool leastOnly = false;
  // An IMG file named so that has neither signature; a TGA header that describes no picture
  // texbatch reads. The fields above hold what was told before it.
  Problem problem;
};

// head: the file's first kHeadBytes bytes (zeros for any it lacks).
Description describe(std::span<const uint8_t> head, std::string_view name);

// The bytes of a file's picture (width x height x 4) and the least bytes its file holds, by its
// header alone, unchecked: an IMG file's by its signature, a PNG's by its own (with a palette
// picture's indices), any other's as a TGA's.
struct HeaderSizes {
  uint64_t picture = 0;
  uint64_t least = 0;
  bool runLength = false;  // a TGA of run-length data, which only a decoding judges whole
};
HeaderSizes headerSizes(std::span<const uint8_t> head);

}  // namespace texture
