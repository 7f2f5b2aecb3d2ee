/*
 * Names a picture format by comparing a file's first bytes with a table of signatures, the first
 * match winning.
 */
#include "formats/kinds.h"

#include <algorithm>

namespace formats {
namespace {

struct Signature {
  std::string_view bytes;
  std::string_view kind;
};

constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1a\n", "PNG"},
    {"\xFF\xD8\xFF", "JPEG"},
    {"GIF87a", "GIF"},
    {"GIF89a", "GIF"},
    {"DDS ", "DDS"},
    {"BM", "BMP"},
};

}  // namespace

std::string_view otherPictureKind(std::span<const uint8_t> head) {
  for (const Signature& s : kSignatures) {
    // The length test must come first, since std::equal would read past a shorter head. The cast
    // lets bytes above 0x7F match where char is signed.
    if (head.size() >= s.bytes.size() &&
        std::equal(s.bytes.begin(), s.bytes.end(), head.begin(),
                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; })) {
      return s.kind;
    }
  }
  return {};
}

}  // namespace formats
