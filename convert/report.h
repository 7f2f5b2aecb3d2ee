// What a conversion tells its front end, as data: how it ended, the notices met on the way, the
// details of the image once its header has been read, and the output's path. The converters
// print nothing; texout and texin render this report as their framed console (shell/), other
// front ends as they like.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/img.h"
#include "platform/files.h"

namespace convert {

// How a conversion ended: converted, or the one reason it refused.
enum class Result {
  converted,
  pathTooShort,      // no room for the output name's rewrite
  cannotOpen,        // the input cannot be opened (missing, a folder, no permission)
  notXbox,           // the Xbox variant was chosen and the file lacks its signature
  sideTooLarge,      // a side over 32767 pixels
  imageTooLarge,     // width x height x 4 over a signed 32-bit number
  paletteTooLarge,   // an IMG palette block over 32767 bytes
  canvasUntileable,  // paletted sides the block walk cannot cover
  notThirtyTwoBit,   // a TGA pixel depth other than 32
  notTrueColor,      // a 32-bit TGA that is grey, colour-mapped or of another type
  tooManyColors,     // paletted output of more than 256 colours
  noMemory,          // a buffer the image needs cannot be had
  writeFailed,       // the output cannot be created or written; nothing is left behind
};

// Things worth telling that do not stop the conversion, in the order they were met.
enum class Notice {
  notPcSignature,    // the header lacks the PC signature (said whatever the variant chosen)
  checkingXbox,      // the Xbox variant was chosen: its signature is tested next
  indexPastPalette,  // some index lies past the palette; those pixels are 00 00 00 00
};

enum class Direction { imgToTga, tgaToImg };

// The image as its header gives it, known before any pixel is worked on.
struct Details {
  Direction direction = Direction::imgToTga;
  formats::Variant variant = formats::Variant::xbox;  // IMG side: the input's or the output's
  uint16_t width = 0;
  uint16_t height = 0;
  int64_t imageSize = 0;     // width x height x 4: the pixel bytes of the TGA
  int32_t paletteCount = 0;  // IMG to TGA: the input's palette entries, 0 when unpaletted
  bool paletted = false;     // paletted: the IMG input is (IMG to TGA), the output is asked for
};

struct Report {
  Result result = Result::converted;
  std::vector<Notice> notices;
  bool hasDetails = false;  // details hold the image's header once it passed its checks
  Details details;          // width and height are the header's once read, even when refused
  std::string outputPath;   // set once the output is written (file front ends only)
  // The file functions, refused by a file operation (cannotOpen, noMemory while reading,
  // writeFailed): the system's reason, for front ends that tell it.
  platform::FileError fileError;
};

// Ends the conversion with a refusal; false, so that a stage can return it.
inline bool refuse(Report& report, Result result) {
  report.result = result;
  return false;
}

}  // namespace convert
