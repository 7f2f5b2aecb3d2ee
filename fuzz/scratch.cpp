#include "fuzz/scratch.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "formats/image.h"

namespace fuzzsupport {
namespace {

// Enough pixels for every block side up to 256 and for canvases of many blocks.
constexpr uint64_t kMaxFuzzPixels = uint64_t{1} << 16;

std::string& dirStorage() {
  static std::string dir;
  return dir;
}

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(dirStorage(), ignored);
}

}  // namespace

const std::string& scratchDir() {
  std::string& dir = dirStorage();
  if (!dir.empty()) return dir;
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/texconv-fuzz-XXXXXX";
  check(mkdtemp(pattern.data()) != nullptr, "cannot make the scratch folder");
  dir = pattern;
  std::atexit(removeScratch);
  return dir;
}

bool writeBytes(const std::string& path, const uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

bool readBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return false;
  // One read of the whole file: byte-wise iterators would run through the instrumentation.
  bytes.resize(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return true;
}

void removeFile(const std::string& path) {
  std::remove(path.c_str());
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

uint32_t u16At(const uint8_t* data, std::size_t size, std::size_t offset) {
  const uint32_t low = offset < size ? data[offset] : 0;
  const uint32_t high = offset + 1 < size ? data[offset + 1] : 0;
  return low | high << 8;
}

bool tooSlow(uint64_t width, uint64_t height) {
  return width <= UINT32_MAX && height <= UINT32_MAX &&
         formats::imageFits(static_cast<uint32_t>(width), static_cast<uint32_t>(height)) &&
         width * height > kMaxFuzzPixels;
}

}  // namespace fuzzsupport
