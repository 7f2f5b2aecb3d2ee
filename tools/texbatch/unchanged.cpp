/*
 * Compares a file on disk with expected pieces, or with a second file, reading at most 1 MiB at a
 * time. Both functions first rule out other file types and sizes cheaply, then let a Comparer walk
 * the stream forward, each call going on where the last one ended, so the order of the calls must
 * be the order of the bytes. They end by checking for the end of the file, which may have grown
 * since its size was taken.
 */
#include "tools/texbatch/unchanged.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "tools/texbatch/paths.h"

namespace texbatch {
namespace {

constexpr std::size_t kChunk = 1 << 20;

// A piece counts its three parts together: 10 bytes, 20 made and 6 zeros give 36.
uint64_t totalSize(std::span<const platform::Piece> pieces) {
  uint64_t total = 0;
  for (const platform::Piece& piece : pieces)
    total += piece.bytes.size() + piece.made.length + piece.zeros;
  return total;
}

// The file's next bytes against `want`, a chunk at a time, so that even the largest output is
// compared in little memory.
struct Comparer {
  std::ifstream& file;
  std::vector<char> chunk = std::vector<char>(kChunk);
  // Kept apart from chunk, because same() fills chunk from the file while its argument still views
  // this window.
  std::vector<uint8_t> window = std::vector<uint8_t>(kChunk);

  // Bytes that may lie in a mapping of the input, read through a window of their own.
  bool sameAsInput(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), window.size());
      const std::span<uint8_t> part = std::span(window).first(n);
      // Input bytes that cannot be copied count as a difference.
      if (!platform::copyPieceBytes(bytes.first(n), part) || !same(part)) return false;
      bytes = bytes.subspan(n);
    }
    return true;
  }

  bool same(std::span<const uint8_t> want) {
    while (!want.empty()) {
      const std::size_t n = std::min(want.size(), chunk.size());
      // A short read fails the stream, so a file that ends early differs.
      if (!file.read(chunk.data(), static_cast<std::streamsize>(n))) return false;
      // char may be signed: without the cast a byte 0xFF would compare as -1 with 255.
      if (!std::equal(want.begin(), want.begin() + static_cast<std::ptrdiff_t>(n), chunk.begin(),
                      [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); })) {
        return false;
      }
      want = want.subspan(n);
    }
    return true;
  }
};

}  // namespace

bool holdsExactly(const std::string& path, std::span<const platform::Piece> pieces) {
  std::error_code error;
  const std::filesystem::path native = toPath(path);
  // error is tested last because file_size sets it.
  if (!std::filesystem::is_regular_file(native, error) ||
      std::filesystem::file_size(native, error) != totalSize(pieces) || error) {
    return false;
  }
  std::ifstream file(native, std::ios::binary);
  if (!file) return false;
  Comparer compare{file};
  static constexpr std::array<uint8_t, 4096> kZeros{};
  for (const platform::Piece& piece : pieces) {
    if (!compare.sameAsInput(piece.bytes)) return false;
    for (uint64_t offset = 0; offset < piece.made.length;) {
      std::span<const uint8_t> part = piece.made.part(piece.made.context, offset);
      // A part may reach past the made length and is cut to it: at offset 90 of 100, a part of 64
      // counts for 10.
      part = part.first(
          static_cast<std::size_t>(std::min<uint64_t>(part.size(), piece.made.length - offset)));
      // An empty part would never move offset on, and the loop would not end.
      if (part.empty() || !compare.same(part)) return false;
      offset += part.size();
    }
    // 10000 zeros are compared as 4096, 4096 and 1808.
    for (uint64_t left = piece.zeros; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, kZeros.size()));
      if (!compare.same(std::span(kZeros).first(n))) return false;
      left -= n;
    }
  }
  return file.peek() == std::ifstream::traits_type::eof();
}

// Gives the common size, so two empty files give 0, which is not the same as nothing.
std::optional<uint64_t> sameBytes(const std::string& a, const std::string& b) {
  std::error_code error;
  const std::filesystem::path first = toPath(a);
  const std::filesystem::path second = toPath(b);
  if (!std::filesystem::is_regular_file(first, error) ||
      !std::filesystem::is_regular_file(second, error)) {
    return std::nullopt;
  }
  const uint64_t size = std::filesystem::file_size(first, error);
  // error is tested after each call, as a second call that succeeds clears it.
  if (error || std::filesystem::file_size(second, error) != size || error) return std::nullopt;
  std::ifstream one(first, std::ios::binary);
  std::ifstream other(second, std::ios::binary);
  if (!one || !other) return std::nullopt;
  Comparer compare{one};
  std::vector<uint8_t> window(kChunk);
  for (uint64_t left = size; left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, window.size()));
    if (!other.read(reinterpret_cast<char*>(window.data()), static_cast<std::streamsize>(n)) ||
        !compare.same(std::span(window).first(n))) {
      return std::nullopt;
    }
    left -= n;
  }
  // Neither grew meanwhile.
  if (one.peek() != std::ifstream::traits_type::eof() ||
      other.peek() != std::ifstream::traits_type::eof()) {
    return std::nullopt;
  }
  return size;
}

}  // namespace texbatch
