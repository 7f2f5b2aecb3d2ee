/*
 * Reads and writes the fixed 28-byte IMG header from two tables of byte offsets, one for each
 * variant. Reading pads the file's first bytes to a full header, matches its signature to choose a
 * variant, then takes the fields at that variant's offsets. Writing fills a zeroed header from the
 * same table, so a changed offset moves a field for both directions at once. Nothing here keeps
 * state between calls.
 */
#include "formats/img.h"

#include <algorithm>
#include <span>

#include "formats/bytes.h"

namespace formats {
namespace {

constexpr std::array<uint8_t, 7> kPcSignature = {0x0D, 0xD0, 0xAD, 0xAB, 0x02, 0x00, 0x14};
constexpr std::array<uint8_t, 4> kXboxSignature = {0x06, 0x00, 0x28, 0x00};
constexpr std::array<uint8_t, 3> kPcFormat = {0x01, 0x20, 0x00};
constexpr std::array<uint8_t, 6> kXboxFormat = {0x01, 0x20, 0x00, 0x00, 0x01, 0x00};
constexpr std::array<uint8_t, 1> kPcTrailer = {0x0A};
constexpr std::array<uint8_t, 4> kXboxTrailer = {0x28, 0x00, 0x00, 0x00};

// Where one variant keeps its fields. Both keep the width and height twice, the first pair as
// a copy that is never read back; the PC header keeps the height a third time at its end.
struct Layout {
  // The spans only view the constant arrays above, which last for the whole program, so a Layout
  // can be copied freely.
  std::span<const uint8_t> signature;
  std::size_t paletteBytes;  // 32-bit
  std::size_t sizeCopy;      // width, then height
  std::size_t width;
  std::size_t height;
  std::span<const uint8_t> format;
  std::size_t formatAt;
  std::size_t paletteCopy;  // 16-bit
  std::span<const uint8_t> trailer;
  std::size_t trailerAt;
};

// Byte 7, between the seven signature bytes and the palette length at 8, belongs to no field.
constexpr Layout kPc = {.signature = kPcSignature,
                        .paletteBytes = 8,
                        .sizeCopy = 12,
                        .width = 16,
                        .height = 18,
                        .format = kPcFormat,
                        .formatAt = 20,
                        .paletteCopy = 23,
                        .trailer = kPcTrailer,
                        .trailerAt = 25};
// The fields leave no gap: the format ends at 16 + 6 = 22, the palette copy at 24 and the trailer
// at 24 + 4 = 28.
constexpr Layout kXbox = {.signature = kXboxSignature,
                          .paletteBytes = 4,
                          .sizeCopy = 8,
                          .width = 12,
                          .height = 14,
                          .format = kXboxFormat,
                          .formatAt = 16,
                          .paletteCopy = 22,
                          .trailer = kXboxTrailer,
                          .trailerAt = 24};
constexpr std::size_t kPcHeightCopy = 26;

const Layout& layoutOf(Variant variant) {
  return variant == Variant::pc ? kPc : kXbox;
}

bool startsWith(const ImgHeader& header, std::span<const uint8_t> signature) {
  return std::equal(signature.begin(), signature.end(), header.begin());
}

// Nothing checks the range: offset plus length must not pass 28, which the Xbox trailer reaches
// exactly.
void put(ImgHeader& header, std::size_t offset, std::span<const uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), header.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

bool hasPcSignature(const ImgHeader& header) {
  return startsWith(header, kPcSignature);
}

bool hasXboxSignature(const ImgHeader& header) {
  return startsWith(header, kXboxSignature);
}

ImgHeader imgHeaderOf(std::span<const uint8_t> file) {
  ImgHeader header{};
  std::copy_n(file.begin(), std::min(file.size(), header.size()), header.begin());
  return header;
}

// The zero padding can complete a signature: a file of just 06 00 28 is taken as Xbox, whose
// fourth byte is 0, while PC needs all seven bytes because its last is 0x14. An empty file matches
// neither.
std::optional<Variant> detectVariant(std::span<const uint8_t> file) {
  const ImgHeader header = imgHeaderOf(file);
  if (hasPcSignature(header)) return Variant::pc;
  if (hasXboxSignature(header)) return Variant::xbox;
  return std::nullopt;
}

ImgFields parseImgHeader(const ImgHeader& header, Variant variant) {
  const Layout& layout = layoutOf(variant);
  ImgFields fields;
  fields.paletteBytes = readU32(header, layout.paletteBytes);
  fields.width = readU16(header, layout.width);
  fields.height = readU16(header, layout.height);
  return fields;
}

// The palette length is 16-bit here because its second copy has only two bytes, though the first
// is stored in 32.
ImgHeader makeImgHeader(Variant variant, uint16_t width, uint16_t height, uint16_t paletteBytes) {
  const Layout& layout = layoutOf(variant);
  ImgHeader header{};
  put(header, 0, layout.signature);
  writeU32(header, layout.paletteBytes, paletteBytes);
  writeU16(header, layout.sizeCopy, width);
  writeU16(header, layout.sizeCopy + 2, height);
  writeU16(header, layout.width, width);
  writeU16(header, layout.height, height);
  put(header, layout.formatAt, layout.format);
  writeU16(header, layout.paletteCopy, paletteBytes);
  put(header, layout.trailerAt, layout.trailer);
  // On Xbox, bytes 26 and 27 are the trailer's last two, which this write would replace.
  if (variant == Variant::pc) writeU16(header, kPcHeightCopy, height);
  return header;
}

}  // namespace formats
