// TGA files of every form paint programs save, encoded from the file layout, independently of
// the reader: true colour of 15, 16, 24 and 32 bits, colour-mapped, greyscale, raw or run-length,
// with any origin.
#pragma once

#include <cstdint>
#include <span>

#include "tests/support/fixtures.h"

namespace testsupport {

enum class TgaKind { trueColor, colorMapped, grey };

struct TgaEncoding {
  const char* name;
  TgaKind kind;
  int depth;        // bits per stored pixel
  int mapBits = 0;  // colour map entries, colour-mapped only
  bool rle = false;
  bool topOrigin = false;
  bool rightOrigin = false;
  uint8_t alphaBits = 0;  // the descriptor's low four bits
  uint16_t mapFirst = 0;
  uint8_t idLength = 0;
};

// One of each form, with the origins, image IDs and first map indices that matter.
std::span<const TgaEncoding> everyTgaForm();

// A picture of six colours with runs, some across row ends, and graded alpha.
Bytes fewColorPicture(int width, int height);

// The picture (bottom row first) as the form can hold it: what reading it back must give.
Bytes restrictToForm(const TgaEncoding& form, Bytes pixels);

// The picture, already restricted to the form, as a file of that form (no footer). Run-length
// packets, runs and raw alike, go on across row ends.
Bytes encodeTga(const TgaEncoding& form, int width, int height, const Bytes& pixels);

}  // namespace testsupport
