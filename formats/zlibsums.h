// zlib's checksums (crc32, adler32) over spans of any length: zlib takes a 32-bit length, so a
// longer span is summed a gigabyte at a time.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace formats {

using ZlibSum = uLong (*)(uLong, const Bytef*, uInt);

inline uint32_t zlibSumOf(ZlibSum sum, uint32_t value, const uint8_t* bytes, std::size_t n) {
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  for (std::size_t from = 0; from < n; from += kPiece) {
    value = static_cast<uint32_t>(
        sum(value, bytes + from, static_cast<uInt>(std::min(kPiece, n - from))));
  }
  return value;
}

}  // namespace formats
