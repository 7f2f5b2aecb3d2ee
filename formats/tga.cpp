/*
 * Builds and reads the fixed header and footer of a TGA file and brings its 32-bit pixels into
 * bottom-left order. A reader takes the header with tgaHeaderOf and parseTgaHeader, checks it with
 * isTrueColor, finds the pixels with tgaPixelOffset, unpacks them with decodeTgaRle if they are
 * run-length encoded, and ends with toBottomLeft. A TgaInfo carries the facts between these steps,
 * and no state is kept. The pixel functions take 4-byte pixels for granted, so the caller has to
 * compare the depth with kTgaDepth first.
 */
#include "formats/tga.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "formats/bytes.h"
#include "formats/image.h"

namespace formats {
namespace {

// Byte offsets in the 18-byte header; the map's first index and length, the width and the height
// take two bytes each. Bytes 8 to 11, the picture's position on a screen, are not read and stay 0
// in a header made here.
constexpr std::size_t kIdLength = 0;
constexpr std::size_t kColorMapType = 1;
constexpr std::size_t kImageType = 2;
constexpr std::size_t kColorMapFirst = 3;
constexpr std::size_t kColorMapLength = 5;
constexpr std::size_t kColorMapEntryBits = 7;
constexpr std::size_t kWidth = 12;
constexpr std::size_t kHeight = 14;
constexpr std::size_t kDepth = 16;
constexpr std::size_t kDescriptor = 17;

constexpr uint8_t kAlphaBits = 8;  // texout's pixels: 8 alpha bits, bottom-left origin

// Two 4-byte offsets come before the signature. Its 17 characters end at byte 25, and the last of
// the 26 bytes is the closing NUL.
constexpr std::size_t kFooterSignature = 8;
constexpr std::string_view kSignature = "TRUEVISION-XFILE.";

}  // namespace

TgaHeader tgaHeaderOf(std::span<const uint8_t> file) {
  TgaHeader header{};
  std::copy_n(file.begin(), std::min(file.size(), header.size()), header.begin());
  return header;
}

TgaInfo parseTgaHeader(const TgaHeader& header) {
  TgaInfo info;
  info.idLength = header[kIdLength];
  info.colorMapType = header[kColorMapType];
  info.imageType = header[kImageType];
  info.colorMapFirst = readU16(header, kColorMapFirst);
  info.colorMapLength = readU16(header, kColorMapLength);
  info.colorMapEntryBits = header[kColorMapEntryBits];
  info.width = readU16(header, kWidth);
  info.height = readU16(header, kHeight);
  info.depth = header[kDepth];
  info.descriptor = header[kDescriptor];
  return info;
}

bool isTrueColor(const TgaInfo& info) {
  return (info.imageType == kTgaTrueColor || info.imageType == kTgaTrueColorRle) &&
         (info.colorMapType == kTgaNoColorMap || info.colorMapType == kTgaColorMap);
}

std::size_t tgaPixelOffset(const TgaInfo& info) {
  std::size_t colorMap = 0;
  // Entry sizes are rounded up to whole bytes: 256 entries of 15 bits take 512, and with a 10-byte
  // ID the pixels start at 18 + 10 + 512 = 540. The result can lie past the end of a short file,
  // so compare it with the size before use.
  if (info.colorMapType != kTgaNoColorMap)
    colorMap = std::size_t{info.colorMapLength} * ((info.colorMapEntryBits + 7u) / 8u);
  return kTgaHeaderSize + info.idLength + colorMap;
}

TgaHeader makeTgaHeader(uint16_t width, uint16_t height) {
  // The zeros left in place mean no image ID and no colour map, so the pixels follow the header
  // directly.
  TgaHeader header{};
  header[kImageType] = kTgaTrueColor;
  writeU16(header, kWidth, width);
  writeU16(header, kHeight, height);
  header[kDepth] = kTgaDepth;
  header[kDescriptor] = kAlphaBits;
  return header;
}

TgaFooter makeTgaFooter() {
  // Zeroed first, which supplies both the absent offsets and the closing NUL.
  TgaFooter footer{};
  std::copy(kSignature.begin(), kSignature.end(), footer.begin() + kFooterSignature);
  return footer;
}

std::size_t decodeTgaRle(std::span<const uint8_t> in, std::span<uint8_t> out) {
  std::size_t written = 0;
  // out may end inside a pixel, which then gets the bytes out has room for.
  const std::size_t pixels = (out.size() + kBytesPerPixel - 1) / kBytesPerPixel;
  walkTgaPackets(in, kBytesPerPixel, pixels, [&](const TgaPacket& packet) {
    // Limits the last packet to the room left: with 10 bytes of `out` the walk asks for 3 pixels,
    // and a run of 3 writes 10 bytes, not 12.
    const std::size_t want =
        std::min(static_cast<std::size_t>(packet.pixels) * kBytesPerPixel, out.size() - written);
    if (packet.run) {
      // A colour cut by the end of the data keeps the bytes it has, zeros for the rest, as a
      // cut raw packet does.
      std::array<uint8_t, kBytesPerPixel> color{};
      std::copy(packet.stored.begin(), packet.stored.end(), color.begin());
      for (std::size_t i = 0; i < want; ++i) out[written + i] = color[i % kBytesPerPixel];
      written += want;
    } else {
      // Fewer bytes than wanted are stored only when the data end inside the packet, and the walk
      // stops after it, so no later packet is written at a shifted position.
      const std::size_t got = std::min(packet.stored.size(), want);
      std::copy_n(packet.stored.begin(), got, out.begin() + static_cast<std::ptrdiff_t>(written));
      written += got;
    }
    return true;
  });
  return written;
}

bool isBottomLeft(const TgaInfo& info) {
  return (info.descriptor & (kTgaTopOrigin | kTgaRightOrigin)) == 0;
}

void toBottomLeft(const TgaInfo& info, std::span<uint8_t> pixels) {
  const std::size_t rowBytes = std::size_t{info.width} * kBytesPerPixel;
  // A width of 0 leaves nothing to move and would divide by zero below.
  if (rowBytes == 0) return;
  const std::size_t rows = std::min<std::size_t>(info.height, pixels.size() / rowBytes);
  uint8_t* const first = pixels.data();
  if (info.descriptor & kTgaTopOrigin) {
    // `bottom` is one past the row to swap. Of 5 rows, 0 and 4 change places, then 1 and 3, and
    // the middle one stays.
    for (std::size_t top = 0, bottom = rows; top + 1 < bottom; ++top, --bottom) {
      std::swap_ranges(first + top * rowBytes, first + (top + 1) * rowBytes,
                       first + (bottom - 1) * rowBytes);
    }
  }
  // Mirrors each row pixel by pixel, keeping the byte order within a pixel. With both origin bits
  // set this adds to the flip above. `info` is left as it was, so a second call would undo the
  // first.
  if (info.descriptor & kTgaRightOrigin) {
    for (std::size_t row = 0; row < rows; ++row) {
      uint8_t* const line = first + row * rowBytes;
      for (std::size_t left = 0, right = info.width; left + 1 < right; ++left, --right) {
        std::swap_ranges(line + left * kBytesPerPixel, line + (left + 1) * kBytesPerPixel,
                         line + (right - 1) * kBytesPerPixel);
      }
    }
  }
}

}  // namespace formats
