// Writes a PNG with our writer for the peer tests:
//   png_probe WIDTH HEIGHT PIXELS OUT.png
// PIXELS holds WIDTH x HEIGHT colours of 4 bytes, blue, green, red, alpha, bottom row first.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "formats/png.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: png_probe WIDTH HEIGHT PIXELS OUT.png\n");
    return 2;
  }
  std::ifstream in(argv[3], std::ios::binary);
  const std::vector<uint8_t> pixels{std::istreambuf_iterator<char>(in), {}};
  std::vector<uint8_t> png;
  if (!formats::encodePng(static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10)),
                          static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)), pixels, png)) {
    std::fprintf(stderr, "png_probe: refused\n");
    return 1;
  }
  std::ofstream out(argv[4], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return out ? 0 : 1;
}
