/*
 * Gives tests their files: temporary folders, plain reading and writing, and TGA and IMG images
 * put together byte by byte. patternPixels makes pixels that makeTga can store, bottom row first,
 * while makeImg takes palette and body as finished bytes. Both image builders start from a zeroed
 * header and set fields at fixed offsets, so a byte they don't set stays 0.
 */
#include "tests/support/fixtures.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {
namespace {

// Low byte first: 300 is stored as 2C 01. Bits above the sixteenth are dropped, and an odd offset
// works since the bytes are written one by one.
void put16(Bytes& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

namespace {

std::string makeTempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X characters in place, so they must end the string and the buffer
  // must be writable. An empty TMPDIR counts as unset.
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/texconv-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + pattern);
  return pattern;
}

}  // namespace

TempDir::TempDir() : path(makeTempDir()) {}

TempDir::~TempDir() {
  // The error_code overloads report a failed removal here instead of throwing out of the
  // destructor.
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (!error) return;
  // A test that took the owner's rights away from a folder inside gives them back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_directory(error)) {
      // The iterator enters a folder only on the next increment, so the rights are back before its
      // contents are listed.
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  std::filesystem::remove_all(path, error);
}

Bytes readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // The stream was opened at its end, so the position is the size; it is -1 when the file did not
  // open or has no position.
  const std::streamoff size = in.tellg();
  if (size < 0) {  // not a file with a size: read it to its end
    // Clears the failed state. A file that did not open also comes this way and gives empty bytes,
    // so only fileExists tells it from an empty file.
    in.clear();
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  Bytes bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Keeps only what was really read, in case the file gave fewer bytes than its size.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void writeFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself, where stat would follow it and fail on a missing target.
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // A directory iterator promises no order, so comparisons need the sort.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes patternPixels(int width, int height, int colors) {
  Bytes pixels;
  const int64_t count = int64_t{width} * height;
  for (int64_t i = 0; i < count; ++i) {
    // With 256 colours the first pixels get k = 0, 239, 222, 206. The first byte of a pixel is k
    // itself, so up to 256 colours stay distinct.
    const int64_t k = colors <= 1 ? 0 : (i * 7919 + i / 3) % colors;
    pixels.push_back(static_cast<uint8_t>(k));
    pixels.push_back(static_cast<uint8_t>(255 - k));
    pixels.push_back(static_cast<uint8_t>(k * 7));
    pixels.push_back(static_cast<uint8_t>(255 - k / 2));
  }
  return pixels;
}

Bytes makeTga(int width, int height, const Bytes& pixels, const TgaForm& form) {
  Bytes file(18, 0);
  file[0] = form.idLength;
  file[1] = form.colorMapLength != 0 ? 1 : 0;
  file[2] = form.rle ? 10 : 2;
  put16(file, 5, form.colorMapLength);
  file[7] = form.colorMapLength != 0 ? form.colorMapBits : 0;
  put16(file, 12, width);
  put16(file, 14, height);
  file[16] = 32;
  file[17] = static_cast<uint8_t>((form.alphaBits & 0x0F) | (form.rightToLeft ? 0x10 : 0) |
                                  (form.topLeft ? 0x20 : 0));
  for (int i = 0; i < form.idLength; ++i) file.push_back(static_cast<uint8_t>('A' + i));
  // Entry bits are rounded up to whole bytes: 15 bits take 2 bytes, 24 bits take 3.
  const std::size_t mapBytes = std::size_t{form.colorMapLength} * ((form.colorMapBits + 7u) / 8u);
  for (std::size_t i = 0; i < mapBytes; ++i) file.push_back(static_cast<uint8_t>(0xC0 + i));

  Bytes stored;
  for (int row = 0; row < height; ++row) {
    // The source has its bottom row first, so a file stored top row first begins with source row
    // height - 1.
    const int sourceRow = form.topLeft ? height - 1 - row : row;
    for (int column = 0; column < width; ++column) {
      const int sourceColumn = form.rightToLeft ? width - 1 - column : column;
      const auto pixel =
          pixels.begin() + (static_cast<std::ptrdiff_t>(sourceRow) * width + sourceColumn) * 4;
      stored.insert(stored.end(), pixel, pixel + 4);
    }
  }
  if (!form.rle) {
    file.insert(file.end(), stored.begin(), stored.end());
  } else {
    // Runs of two or more equal pixels as run packets, the pixels between them as raw packets,
    // each of up to 128 pixels.
    const std::size_t count = stored.size() / 4;
    auto same = [&](std::size_t a, std::size_t b) {
      return std::equal(stored.begin() + a * 4, stored.begin() + a * 4 + 4, stored.begin() + b * 4);
    };
    // Length of the run starting at a pixel, at least 1. It stops at 128 because a packet header
    // keeps the length minus one in seven bits.
    auto runAt = [&](std::size_t at) {
      std::size_t run = 1;
      while (run < 128 && at + run < count && same(at, at + run)) ++run;
      return run;
    };
    std::size_t at = 0;
    while (at < count) {
      std::size_t length = runAt(at);
      if (length > 1) {
        // The high bit marks a run: five equal pixels become 0x84 and one pixel.
        file.push_back(static_cast<uint8_t>(0x80 | (length - 1)));
        file.insert(file.end(), stored.begin() + at * 4, stored.begin() + at * 4 + 4);
      } else {
        while (length < 128 && at + length < count && runAt(at + length) == 1) ++length;
        // A raw packet ends before the next pixel that starts a run: A B C C gives 0x01 A B, then
        // 0x81 C.
        file.push_back(static_cast<uint8_t>(length - 1));
        file.insert(file.end(), stored.begin() + at * 4, stored.begin() + (at + length) * 4);
      }
      at += length;
    }
  }
  if (form.footer) {
    const std::string signature = "TRUEVISION-XFILE.";
    // The footer is 26 bytes: two 4-byte offsets, 0 for no such area, the 17 signature characters
    // and a closing zero.
    file.insert(file.end(), 8, 0);
    file.insert(file.end(), signature.begin(), signature.end());
    file.push_back(0);
  }
  return file;
}

Bytes makeImg(bool pc, int width, int height, const Bytes& palette, const Bytes& body) {
  Bytes file(28, 0);
  // A count of bytes, not entries: 256 colours of 4 bytes give 1024. Each layout stores it twice,
  // and the sides at least twice, so a change must reach every copy.
  const int paletteBytes = static_cast<int>(palette.size());
  if (pc) {
    const uint8_t signature[] = {0x0D, 0xD0, 0xAD, 0xAB, 0x02, 0x00, 0x14};
    std::copy(std::begin(signature), std::end(signature), file.begin());
    put16(file, 8, paletteBytes);
    put16(file, 12, width);
    put16(file, 14, height);
    put16(file, 16, width);
    put16(file, 18, height);
    file[20] = 0x01;
    file[21] = 0x20;
    put16(file, 23, paletteBytes);
    file[25] = 0x0A;
    put16(file, 26, height);
  } else {
    const uint8_t signature[] = {0x06, 0x00, 0x28, 0x00};
    std::copy(std::begin(signature), std::end(signature), file.begin());
    put16(file, 4, paletteBytes);
    put16(file, 8, width);
    put16(file, 10, height);
    put16(file, 12, width);
    put16(file, 14, height);
    file[16] = 0x01;
    file[17] = 0x20;
    file[20] = 0x01;
    put16(file, 22, paletteBytes);
    file[24] = 0x28;
  }
  // The body is not compared with the sides, so a body of the wrong length is written as it is.
  file.insert(file.end(), palette.begin(), palette.end());
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

}  // namespace testsupport
