// Why a texture file could not be read, planned or imported, as data: what happened and the
// figures its words need. words.h says each in texbatch's words.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "convert/report.h"
#include "formats/pngread.h"
#include "formats/tga.h"
#include "formats/tgaread.h"
#include "texture/kinds.h"

namespace texture {

// The figures a message tells of a file.
struct Facts {
  int width = 0;
  int height = 0;
  int colors = 0;  // distinct colours, where the message needs them
  std::string output;
  int transparentColors = 0;  // of the colours, those only fully transparent pixels have
  std::string reason{};       // why a file could not be opened or written, when the system said
};

// The figures of a picture of these sides, for the messages that name its size.
inline Facts sidesOf(uint32_t width, uint32_t height) {
  return {static_cast<int>(width), static_cast<int>(height), 0, {}};
}

enum class Why {
  none,
  refused,           // the conversion's refusal, `result`, of the picture in `facts`
  noSignature,       // read as an IMG file, the platform automatic: it has neither signature
  xboxReadAsPc,      // read as PC, it has the Xbox signature and not the PC one
  endsEarly,         // it holds `held` bytes of the `needed` its header needs
  endsEarlyLeast,    // run-length data: it holds `held`, and its header needs `needed` at the least
  tooShort,          // `held` bytes, shorter than the header of `name` (an IMG, a TGA)
  shorterThanTga,    // decoded as a TGA, it is shorter than a TGA header
  tgaForm,           // a TGA header that describes no picture texbatch reads: `form`, `tga`
  otherPicture,      // another picture format's signature, `name`
  neitherImgNorTga,  // info on a file that is neither: `form` and `tga` say what was wrong
  noOriginal,        // an import with the platform automatic and no original beside `name`
  twoOriginals,      // both originals of `name` lie beside it
  originalsInCase,   // originals `name` that differ only in case, one file to the game
  noPixels,          // a picture of `facts`' sides, one of them 0: nothing to show
  pngForm,           // a PNG that is damaged or no picture texbatch reads: `png`, `pngFacts`
};

struct Problem {
  Why why = Why::none;
  convert::Result result = convert::Result::converted;
  Facts facts{};
  uint64_t held = 0;
  uint64_t needed = 0;
  formats::TgaProblem form = formats::TgaProblem::none;
  formats::TgaInfo tga{};
  formats::PngStatus png = formats::PngStatus::ok;
  formats::PngFacts pngFacts{};
  std::string name{};  // the texture's stem, or the other picture format's name

  bool failed() const { return why != Why::none; }
};

// The conversion's refusal of a picture of `facts`.
inline Problem refusal(convert::Result result, Facts facts = {}) {
  return {.why = Why::refused, .result = result, .facts = std::move(facts)};
}

// A TGA header that describes no picture texbatch reads (form): another picture format's file
// when its first bytes are that format's signature, else `why` (tgaForm, neitherImgNorTga).
Problem unreadableTga(std::span<const uint8_t> head, formats::TgaProblem form,
                      const formats::TgaInfo& info, Why why);

// A PNG that gives no picture: past the model's limits or out of memory, the conversion's
// refusal of its sides (as any picture's); else its status (pngForm).
Problem unreadablePng(formats::PngStatus status, const formats::PngInfo& info);

// A file of `size` bytes, shorter than the header of its kind.
Problem tooShort(uint64_t size, InputKind kind);

// A file that holds fewer bytes than its header needs; none when it holds them all. least:
// needed is only the least (run-length data, whose packets may take more).
Problem endsEarly(uint64_t held, uint64_t needed, bool least = false);

}  // namespace texture
