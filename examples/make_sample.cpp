// Draws the bundled sample picture, a 64 x 48 target of sixteen colours, as a 32-bit TGA.
// texin turns it into the sample IMG files: make_sample sample.tga, then
// texin sample.tga 1 1 (paletted PC) and texin sample.tga 2 (unpaletted Xbox).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "formats/tga.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample output.tga\n");
    return 2;
  }
  constexpr int kWidth = 64;
  constexpr int kHeight = 48;
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int dx = x - kWidth / 2;
      const int dy = y - kHeight / 2;
      const int ring = (dx * dx + dy * dy) / 40 % 16;
      pixels.insert(pixels.end(),
                    {static_cast<uint8_t>(ring * 16), static_cast<uint8_t>(255 - ring * 12),
                     static_cast<uint8_t>(ring * 5 + 40), 255});
    }
  }
  const formats::TgaHeader header = formats::makeTgaHeader(kWidth, kHeight);
  const formats::TgaFooter footer = formats::makeTgaFooter();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  std::fwrite(header.data(), 1, header.size(), out);
  std::fwrite(pixels.data(), 1, pixels.size(), out);
  std::fwrite(footer.data(), 1, footer.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
