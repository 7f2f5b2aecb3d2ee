// Draws the bundled sample picture, a 64 x 48 target of sixteen colours, as a 32-bit TGA.
// texin turns it into the sample IMG files: make_sample sample.tga, then
// texin sample.tga 1 1 (paletted PC) and texin sample.tga 2 (unpaletted Xbox).
// With a size and a colour count it draws the benchmarks' pictures instead:
//   make_sample output.tga width height colours
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "formats/tga.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    std::fprintf(stderr, "usage: make_sample output.tga [width height colours]\n");
    return 2;
  }
  const long width = argc == 5 ? std::strtol(argv[2], nullptr, 10) : 64;
  const long height = argc == 5 ? std::strtol(argv[3], nullptr, 10) : 48;
  const long colours = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 16;
  if (width < 1 || width > 32767 || height < 1 || height > 32767 || colours < 1 || colours > 256) {
    std::fprintf(stderr, "make_sample: sides 1 to 32767, colours 1 to 256\n");
    return 2;
  }
  // Rings around the centre, one colour per ring, each colour twice from the centre to a corner.
  const long spread =
      argc == 5 ? std::max(1L, (width * width + height * height) / 8 / colours) : 40;
  std::vector<uint8_t> pixels;
  pixels.reserve(static_cast<std::size_t>(width * height * 4));
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      const long dx = x - width / 2;
      const long dy = y - height / 2;
      const long ring = (dx * dx + dy * dy) / spread % colours;
      pixels.insert(pixels.end(),
                    {static_cast<uint8_t>(ring * 16), static_cast<uint8_t>(255 - ring * 12),
                     static_cast<uint8_t>(ring * 5 + 40), 255});
    }
  }
  const formats::TgaHeader header =
      formats::makeTgaHeader(static_cast<uint16_t>(width), static_cast<uint16_t>(height));
  const formats::TgaFooter footer = formats::makeTgaFooter();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  std::fwrite(header.data(), 1, header.size(), out);
  std::fwrite(pixels.data(), 1, pixels.size(), out);
  std::fwrite(footer.data(), 1, footer.size(), out);
  return std::fclose(out) == 0 ? 0 : 1;
}
