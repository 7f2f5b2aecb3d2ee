// Any texture file to pixels, or why not: the one way every front end reads a picture (the
// gallery, diff, a thumbnail), with texbatch's policy for damaged files. The decoders work on the
// file's bytes; readWholeFile reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/report.h"
#include "platform/files.h"
#include "texture/kinds.h"
#include "texture/problem.h"
#include "webpage/thumbnail.h"

namespace texture {

// One texture file decoded for comparing and showing: its pixels and what it is.
struct Decoded {
  InputKind kind = InputKind::img;
  std::optional<Variant> variant;  // an IMG file's platform, once it could be told
  webpage::Sides sides;
  std::vector<uint8_t> pixels;   // 4-byte colours, blue first, bottom row first; empty on failure
  bool paletted = false;         // an IMG file's own palette, or a palette PNG's
  std::vector<uint8_t> palette;  // its entries, 4 bytes each as the pixels
  std::vector<uint8_t> indices;  // a palette PNG's index of each pixel, when asked for
  std::string form;              // a TGA's or a PNG's form in words ("32-bit true colour, ...")
  Problem problem;               // why it could not be read; Why::none when it was
  std::string note;              // what was odd about a file that was read, or empty

  bool failed() const { return problem.failed(); }
};

// A file of the kind given, as texbatch reads it. An IMG file is read as the platform chosen, or
// the one its signature names; a TGA in any form texbatch reads; a PNG of any form, a damaged
// one refused. A file that ends before its
// header says it does is refused (texout and texin would read zeros for the rest: here a
// cut-short file is damage, a crashed save or a broken unpack), by its size before anything is
// allocated for its picture.
// indices: a palette PNG's indices too (an import that keeps them); without them a PNG's decoding
// takes the picture and a few rows of memory.
enum class PaletteIndices { skip, keep };
Decoded decodeFile(std::span<const uint8_t> file, InputKind kind, PlatformChoice platform,
                   PaletteIndices indices = PaletteIndices::skip);

// A whole file read into memory, or why not: result cannotOpen (it cannot be opened or read) or
// noMemory, with the system's reason in error.
struct FileBytes {
  platform::InputBytes input;
  convert::Result result = convert::Result::converted;
  platform::FileError error;
  bool failed() const { return result != convert::Result::converted; }
};
FileBytes readWholeFile(const std::string& path);
// The same for an input already open (its head may have been read), which it closes.
FileBytes readWholeInput(platform::InputFile& file);

// An IMG file's header read as the platform given, before its file is read for an export: its
// sides and the bytes from its start it needs (convert::imgNeededBytes; 0 when it is refused).
struct ImgHead {
  uint16_t width = 0;
  uint16_t height = 0;
  uint64_t neededBytes = 0;
};
ImgHead judgeImgHead(std::span<const uint8_t> head, Variant variant);

// A TGA's header judged before its file is read for an import, with the size the file has (or
// nothing, for a stream): the sides, and the first reason it cannot be imported as asked.
struct TgaHead {
  uint16_t width = 0;
  uint16_t height = 0;
  Problem problem;
  // The form texin reads itself (32-bit true colour, not run-length), which an import converts
  // file to file; any other form is decoded whole first (decodeFile).
  bool texinForm = false;
  uint64_t leastBytes = 0;  // formats::tgaLeastBytes: the least a whole file holds
  formats::TgaInfo info;
};
TgaHead judgeTgaHead(std::span<const uint8_t> head, std::optional<uint64_t> size, bool paletted);

// Whether the picture at path is cut short, as an import judges it: a TGA shorter than its header
// says (by its size, and for run-length data by decoding them), a PNG (by its name) that ends
// before IEND. A save still being written looks so; a file that cannot be read, or whose header
// describes no picture, does not.
bool pictureCutShort(const std::string& path);

// Whether the tile order covers a picture of these sides, as a paletted file needs.
bool tileable(uint32_t width, uint32_t height);

}  // namespace texture
