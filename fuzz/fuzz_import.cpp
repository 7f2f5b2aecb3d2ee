// texin's converter on arbitrary TGA files, as all four outputs (PC or Xbox, unpaletted or
// paletted). Each IMG it writes is exported back with texout's converter: the four must give the
// same TGA, since the variants differ only in their header and a palette of at most 256 colours
// loses nothing. An unpaletted IMG holds width * height * 4 bytes after its header.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/export.h"
#include "convert/import.h"
#include "fuzz/scratch.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fuzzsupport::check;
using fuzzsupport::u16At;

constexpr std::size_t kImgHeaderBytes = 28;

// The IMG texin wrote, and the TGA texout makes of it; nothing when texin refused.
struct Converted {
  Bytes img;
  Bytes tga;
};

std::optional<Converted> importAndBack(const std::string& input, bool pc, bool compressed) {
  const std::string& dir = fuzzsupport::scratchDir();
  const std::string img = dir + (pc ? "/t.im2.wpc" : "/t.im2.xbx");
  const std::string tga = dir + "/t.im2.tga";
  std::string captured;
  shell::Console console{&captured};
  const bool ok = convert::importTga({input, pc, compressed}, console);
  Converted result;
  const bool written = fuzzsupport::readBytes(img, result.img);
  check(ok == written, "an IMG file exactly when the import succeeds");
  if (!ok) return std::nullopt;

  check(convert::exportImg({img, pc, false}, console), "texin's output exports");
  check(fuzzsupport::readBytes(tga, result.tga), "the export wrote its TGA");
  fuzzsupport::removeFile(img);
  fuzzsupport::removeFile(tga);
  return result;
}

bool sameBody(const Bytes& a, const Bytes& b) {
  return a.size() == b.size() &&
         std::equal(a.begin() + kImgHeaderBytes, a.end(), b.begin() + kImgHeaderBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const uint64_t width = u16At(data, size, 12);
  const uint64_t height = u16At(data, size, 14);
  if (fuzzsupport::tooSlow(width, height)) return 0;
  const std::string input = fuzzsupport::scratchDir() + "/t.img.tga";
  check(fuzzsupport::writeBytes(input, data, size), "input written");

  std::optional<Converted> plain[2];
  std::optional<Converted> paletted[2];
  for (int pc = 0; pc < 2; ++pc) {
    plain[pc] = importAndBack(input, pc == 1, false);
    paletted[pc] = importAndBack(input, pc == 1, true);
  }
  check(plain[0].has_value() == plain[1].has_value(), "both variants accept the same files");
  check(paletted[0].has_value() == paletted[1].has_value(), "both variants accept the same files");
  check(!paletted[0] || plain[0], "every file accepted paletted is accepted unpaletted");
  if (!plain[0]) return 0;

  check(plain[0]->img.size() == kImgHeaderBytes + width * height * 4, "unpaletted IMG size");
  check(sameBody(plain[0]->img, plain[1]->img), "unpaletted variants share their body");
  check(plain[0]->tga == plain[1]->tga, "unpaletted variants export alike");
  if (!paletted[0]) return 0;
  check(sameBody(paletted[0]->img, paletted[1]->img), "paletted variants share their body");
  check(paletted[0]->tga == plain[0]->tga && paletted[1]->tga == plain[0]->tga,
        "paletted files export to the unpaletted picture");
  return 0;
}
