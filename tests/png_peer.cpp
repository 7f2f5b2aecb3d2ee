// Decodes PNG files with our reader and with libpng, for the PNG tests (tests/png_corpus.py):
//   png_peer FILE...
// One line a file: "same W x H" when both give the same picture, "refused: <our words> |
// libpng: <its words>" when both refuse it, "DIFFERENT: ..." otherwise. Exit status 0 when no
// file differs.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/pngread.h"
#include "tests/support/libpng_peer.h"

namespace {

constexpr uint64_t kBudget = uint64_t{1} << 32;

std::string compare(const std::vector<uint8_t>& file) {
  formats::PngPicture ours;
  const formats::PngStatus status = formats::decodePng(file, kBudget, false, ours);
  const testsupport::LibpngPicture theirs = testsupport::decodeWithLibpng(file);
  const std::string words = formats::pngStatusText(status, ours.info);
  if (status != formats::PngStatus::ok && !theirs.ok) {
    return "refused: " + words + " | libpng: " + theirs.error;
  }
  if (status != formats::PngStatus::ok) return "DIFFERENT: only ours refuses it: " + words;
  if (!theirs.ok) return "DIFFERENT: only libpng refuses it: " + theirs.error;
  const std::string size =
      std::to_string(ours.info.width) + " x " + std::to_string(ours.info.height);
  if (theirs.width != ours.info.width || theirs.height != ours.info.height) {
    return "DIFFERENT: ours " + size + ", libpng's " + std::to_string(theirs.width) + " x " +
           std::to_string(theirs.height);
  }
  for (std::size_t i = 0; i < ours.pixels.size(); ++i) {
    if (ours.pixels[i] != theirs.pixels[i]) {
      const std::size_t pixel = i / 4;
      return "DIFFERENT: byte " + std::to_string(i % 4) + " of pixel " +
             std::to_string(pixel % ours.info.width) + ", " +
             std::to_string(pixel / ours.info.width) + " from the bottom: ours " +
             std::to_string(ours.pixels[i]) + ", libpng's " + std::to_string(theirs.pixels[i]);
    }
  }
  return "same " + size;
}

}  // namespace

int main(int argc, char** argv) {
  bool differs = false;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const std::string line = in ? compare(file) : "DIFFERENT: cannot read the file";
    differs |= line.rfind("DIFFERENT", 0) == 0;
    std::printf("%s: %s\n", argv[i], line.c_str());
  }
  return differs ? 1 : 0;
}
