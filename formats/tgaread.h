// Every TGA form that paint programs save, read as one picture: 4-byte colours (blue, green,
// red, alpha), bottom row first, left to right, the order of the IMG body. True-colour images of
// 15, 16, 24 or 32 bits, colour-mapped images of 8-bit indices into entries of 15, 16, 24 or 32
// bits, greyscale of 8 bits or 16 bits of grey and alpha, each raw or run-length encoded, with
// any origin. The caller holds the file in memory; nothing here reads or writes files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/tga.h"

namespace formats {

// Why a header describes no picture that readTgaPicture can give, found before any allocation.
enum class TgaProblem {
  none,
  noImageData,       // image type 0
  reservedColorMap,  // a colour map type past 1, whose meaning is unknown
  unknownType,       // not colour-mapped, true-colour or greyscale, raw or run-length
  unknownDepth,      // a pixel depth that the image type does not come in
  noColorMap,        // a colour-mapped image without its colour map
  unknownMapEntry,   // colour map entries other than 15, 16, 24 or 32 bits
  sideTooLarge,      // a side past the 16-bit limit of the IMG header
  imageTooLarge,     // width x height x 4 past the signed 32-bit image size
};

TgaProblem checkTgaPicture(const TgaInfo& info);

// What the picture lacked. Missing pixels, and pixels whose index has no colour map entry, are
// 00 00 00 00 (transparent black).
struct TgaShortfall {
  bool endsEarly = false;        // the file ended before the last pixel
  bool indexOutsideMap = false;  // an index below the first entry or past the last one
  // The bytes of the file that the picture needs, from its start: header, image ID, colour map
  // and pixel data (no footer). Run-length packets are walked: when the file cuts them, the end
  // of the cut packet (or of the least next packet), the fewest it lacks.
  uint64_t neededBytes = 0;
};

// Bytes of the picture: width x height x 4.
std::size_t tgaPictureBytes(const TgaInfo& info);

// Types 9, 10 and 11: the pixel data are run-length packets.
bool isTgaRle(const TgaInfo& info);

// The bytes from the file's start to the end of its pixel data, as the header gives them: exact
// for raw pixels; for run-length data the least that any stream of the picture takes, a packet
// of 128 pixels at a time. A file shorter than this ends early, whatever its pixels.
uint64_t tgaLeastBytes(const TgaInfo& info);

// Decodes `file`, the whole TGA file from its header on, whose header gave `info` and passed
// checkTgaPicture, into `pixels` of exactly tgaPictureBytes(info) bytes.
TgaShortfall readTgaPicture(std::span<const uint8_t> file, const TgaInfo& info,
                            std::span<uint8_t> pixels);

}  // namespace formats
