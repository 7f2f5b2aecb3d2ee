// texout's converter on arbitrary IMG files, as both variants. A conversion that succeeds leaves
// a TGA of the declared sides whose pixels, for an unpaletted file, are the body as stored (zeros
// past a short file's end); one that fails leaves nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/export.h"
#include "fuzz/scratch.h"

namespace {

using fuzzsupport::check;
using fuzzsupport::tooSlow;
using fuzzsupport::u16At;

constexpr std::size_t kImgHeaderBytes = 28;
constexpr std::size_t kTgaHeaderBytes = 18;
constexpr std::size_t kTgaFooterBytes = 26;

struct Layout {
  bool pc;
  std::size_t paletteBytes;
  std::size_t width;
  std::size_t height;
};
constexpr Layout kLayouts[] = {{true, 8, 16, 18}, {false, 4, 12, 14}};

uint32_t u32At(const uint8_t* data, std::size_t size, std::size_t offset) {
  return u16At(data, size, offset) | u16At(data, size, offset + 2) << 16;
}

void exportAs(const Layout& layout, const uint8_t* data, std::size_t size, const std::string& input,
              const std::string& output) {
  const uint64_t width = u16At(data, size, layout.width);
  const uint64_t height = u16At(data, size, layout.height);
  if (tooSlow(width, height)) return;

  std::string captured;
  shell::Console console{&captured};
  const bool ok = convert::exportImg({input, layout.pc, false}, console);
  std::vector<uint8_t> tga;
  const bool written = fuzzsupport::readBytes(output, tga);
  fuzzsupport::removeFile(output);
  check(ok == written, "an output file exactly when the conversion succeeds");
  if (!ok) return;

  const std::size_t pixelBytes = static_cast<std::size_t>(width * height * 4);
  check(tga.size() == kTgaHeaderBytes + pixelBytes + kTgaFooterBytes, "TGA of the declared size");
  check(u16At(tga.data(), tga.size(), 12) == width && u16At(tga.data(), tga.size(), 14) == height,
        "TGA sides as declared");
  if (u32At(data, size, layout.paletteBytes) / 4 != 0) return;
  std::vector<uint8_t> want(pixelBytes, 0);
  if (size > kImgHeaderBytes) {
    std::copy_n(data + kImgHeaderBytes, std::min(size - kImgHeaderBytes, pixelBytes), want.begin());
  }
  check(std::equal(want.begin(), want.end(), tga.begin() + kTgaHeaderBytes),
        "unpaletted pixels copied as stored");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string input = fuzzsupport::scratchDir() + "/in.img";
  const std::string output = fuzzsupport::scratchDir() + "/in.tga";
  check(fuzzsupport::writeBytes(input, data, size), "input written");
  for (const Layout& layout : kLayouts) exportAs(layout, data, size, input, output);
  return 0;
}
