// One texture file read into memory for comparing and showing: its pixels and what it is.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tools/texbatch/options.h"
#include "webpage/thumbnail.h"

namespace texbatch {

struct Texture {
  std::string kind;  // "PC", "Xbox" or "TGA"; empty when the platform could not be told
  webpage::Sides sides;
  std::vector<uint8_t> pixels;   // 4-byte colours, blue first, bottom row first
  bool paletted = false;         // an IMG file's own palette
  std::vector<uint8_t> palette;  // its entries, 4 bytes each as the pixels
  std::string form;              // a TGA's form in words ("32-bit true colour, ...")
  std::string failure;           // why it could not be read, in words; empty when it was
  std::string note;              // what was odd about a file that was read, or empty
};

// A whole file, or why not (in words).
struct FileBytes {
  platform::InputBytes input;
  std::string failure;
};
FileBytes readWholeFile(const std::string& path);

// An IMG file (the platform chosen, or the one its signature names) or, for a name ending in
// .tga, a TGA file of any form texbatch reads.
Texture decodeTexture(std::span<const uint8_t> file, bool tga, PlatformChoice platform);

}  // namespace texbatch
