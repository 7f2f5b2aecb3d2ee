// Test fixtures built byte by byte from the file layouts, independent of the code under test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// A fresh empty folder under TMPDIR (or /tmp), removed with all it holds when the test is done.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& name) const { return path + "/" + name; }

  const std::string path;
};

Bytes readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const Bytes& bytes);
// Also true for a link whose target is missing.
bool fileExists(const std::string& path);
// The names in a folder, sorted, so that a file left behind shows in a comparison.
std::vector<std::string> filesIn(const std::string& dir);

// width * height 4-byte pixels drawn from `colors` distinct colours, scattered so that
// neighbouring pixels differ; colour k is (k, 255 - k, k * 7, 255 - k / 2) cut to bytes.
Bytes patternPixels(int width, int height, int colors);

struct TgaForm {
  bool rle = false;
  bool topLeft = false;      // rows stored top row first
  bool rightToLeft = false;  // each row stored right pixel first
  uint8_t idLength = 0;
  uint16_t colorMapLength = 0;  // entries of a colour map before the pixels, when not 0
  uint8_t colorMapBits = 24;    // bits of one colour map entry
  uint8_t alphaBits = 8;        // the descriptor's low four bits
  bool footer = true;
};
// A 32-bit TGA whose picture is `pixels`, given bottom row first, stored in the given form. Its
// run-length packets, run and raw alike, go on across the ends of rows.
Bytes makeTga(int width, int height, const Bytes& pixels, const TgaForm& form = {});

// An IMG file: the header of the variant's layout, then palette and body as given.
Bytes makeImg(bool pc, int width, int height, const Bytes& palette, const Bytes& body);

}  // namespace testsupport
