#include "convert/files.h"

#include <algorithm>
#include <new>

namespace convert {

bool openInput(const std::string& path, Input& input) {
  input.file.reset(platform::openForReading(path));
  return input.file != nullptr;
}

bool readOrZero(Input& input, std::span<uint8_t> bytes) {
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), input.file.get());
  if (got == bytes.size()) return true;
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), uint8_t{0});
  return false;
}

bool skipBytes(Input& input, std::size_t count) {
  uint8_t scratch[4096];
  while (count > 0) {
    const std::size_t want = std::min(count, sizeof scratch);
    if (std::fread(scratch, 1, want, input.file.get()) != want) return false;
    count -= want;
  }
  return true;
}

bool readRest(Input& input, std::size_t limit, std::vector<uint8_t>& bytes) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  bytes.clear();
  while (bytes.size() < limit) {
    const std::size_t start = bytes.size();
    const std::size_t want = std::min(kChunk, limit - start);
    if (!allocate(bytes, static_cast<int64_t>(start + want))) return false;
    const std::size_t got = std::fread(bytes.data() + start, 1, want, input.file.get());
    bytes.resize(start + got);
    if (got < want) break;
  }
  return true;
}

bool allocate(Buffer& buffer, int64_t size) {
  buffer.bytes.reset(platform::allocateBytes(static_cast<std::size_t>(size)));
  buffer.size = buffer.bytes != nullptr ? static_cast<std::size_t>(size) : 0;
  return buffer.bytes != nullptr;
}

bool allocate(std::vector<uint8_t>& buffer, int64_t size) {
  try {
    buffer.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

bool namesOutput(std::string_view input, std::size_t characters) {
  return platform::characterStart(input, characters) != std::string_view::npos;
}

std::string exportName(std::string_view input) {
  std::string name(input);
  const std::size_t ending = platform::characterStart(name, 3);
  name.replace(ending, std::string::npos, "tga");
  return name;
}

std::string importName(std::string_view input, bool pc) {
  const std::size_t fifth = platform::characterStart(input, 5);
  const std::size_t fourth = platform::characterStart(input, 4);
  const std::size_t ending = platform::characterStart(input, 3);
  std::string name(input.substr(0, fifth));
  name += '2';
  name += input.substr(fourth, ending - fourth);
  name += pc ? "wpc" : "xbx";
  return name;
}

}  // namespace convert
