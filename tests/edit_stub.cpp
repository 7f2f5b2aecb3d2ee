// A stand-in for a paint program, for texbatch edit's tests: it notes the files it was opened
// with, then saves each once with its colours inverted, the way paint programs save.
//   edit_stub inplace|rename RECORD FILE...
// inplace: the file cut to nothing and written again (GIMP); rename: a new file written beside it
// and renamed over it (Krita and most editors). RECORD gets one line per file, as it was given.
// The TGAs are texbatch's exports: uncompressed 32-bit, pixels from byte 18 on.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<char> readAll(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeAll(const std::filesystem::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: edit_stub inplace|rename RECORD FILE...\n");
    return 2;
  }
  const std::string mode = argv[1];
  std::ofstream record(std::filesystem::u8path(argv[2]), std::ios::app);
  for (int i = 3; i < argc; ++i) record << argv[i] << "\n";
  record.close();
  for (int i = 3; i < argc; ++i) {
    std::vector<char> bytes = readAll(argv[i]);
    if (bytes.size() < 18) return 1;
    const auto byte = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]));
    };
    const std::size_t first = 18 + byte(0);  // after the image id
    const std::size_t end = first + (byte(12) | byte(13) << 8) * (byte(14) | byte(15) << 8) * 4;
    if (end > bytes.size()) return 1;
    for (std::size_t at = first; at < end; at += 4) {
      for (std::size_t channel = 0; channel < 3; ++channel) bytes[at + channel] ^= '\xff';
    }
    const std::filesystem::path path = std::filesystem::u8path(argv[i]);
    if (mode == "inplace") {
      if (!writeAll(path, bytes)) return 1;
    } else {
      std::filesystem::path temporary = path;
      temporary += ".stub-save";
      if (!writeAll(temporary, bytes)) return 1;
      std::error_code error;
      std::filesystem::rename(temporary, path, error);
      if (error) return 1;
    }
  }
  return 0;
}
