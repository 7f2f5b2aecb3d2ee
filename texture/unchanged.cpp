#include "texture/unchanged.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "convert/convert.h"
#include "formats/img.h"
#include "formats/tga.h"
#include "formats/tgaread.h"
#include "platform/mapped.h"

namespace texture {
namespace {

constexpr std::size_t kChunk = 1 << 20;

uint64_t totalSize(std::span<const platform::Piece> pieces) {
  uint64_t total = 0;
  for (const platform::Piece& piece : pieces)
    total += piece.bytes.size() + piece.made.length + piece.zeros;
  return total;
}

// A regular file opened (in the long form on Windows) with its size.
bool openRegular(const std::string& path, platform::InputFile& file) {
  return !platform::openInput(path, file).failed() && file.regular;
}

// The file's next bytes against `want`, a chunk at a time, so that even the largest output is
// compared in little memory.
struct Comparer {
  platform::InputFile& file;
  uint64_t at = 0;
  std::vector<uint8_t> chunk = std::vector<uint8_t>(kChunk);
  std::vector<uint8_t> window = std::vector<uint8_t>(kChunk);

  // Bytes that may lie in a mapping of the input, read through a window of their own.
  bool sameAsInput(std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), window.size());
      const std::span<uint8_t> part = std::span(window).first(n);
      if (!platform::copyPieceBytes(bytes.first(n), part) || !same(part)) return false;
      bytes = bytes.subspan(n);
    }
    return true;
  }

  bool same(std::span<const uint8_t> want) {
    while (!want.empty()) {
      const std::span<uint8_t> part = std::span(chunk).first(std::min(want.size(), chunk.size()));
      std::size_t got = 0;
      if (platform::readPart(file, at, part, got).failed() || got != part.size() ||
          !std::equal(part.begin(), part.end(), want.begin())) {
        return false;
      }
      at += got;
      want = want.subspan(got);
    }
    return true;
  }

  // Nothing past what was compared: the file did not grow meanwhile.
  bool ended() {
    uint8_t past = 0;
    std::size_t got = 0;
    return !platform::readPart(file, at, std::span(&past, 1), got).failed() && got == 0;
  }
};

}  // namespace

namespace {

// Whether the file's bytes from its start are those of the pieces, up to the file's end or the
// pieces', whichever comes first.
bool sameStart(Comparer& compare, std::span<const platform::Piece> pieces) {
  static constexpr std::array<uint8_t, 4096> kZeros{};
  const auto same = [&](std::span<const uint8_t> want, bool input) {
    const uint64_t left = compare.file.size - compare.at;
    if (want.size() > left) want = want.first(static_cast<std::size_t>(left));
    return input ? compare.sameAsInput(want) : compare.same(want);
  };
  for (const platform::Piece& piece : pieces) {
    if (!same(piece.bytes, true)) return false;
    for (uint64_t offset = 0; offset < piece.made.length;) {
      std::span<const uint8_t> part = piece.made.part(piece.made.context, offset);
      part = part.first(
          static_cast<std::size_t>(std::min<uint64_t>(part.size(), piece.made.length - offset)));
      if (part.empty() || !same(part, false)) return false;
      offset += part.size();
    }
    for (uint64_t left = piece.zeros; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(left, kZeros.size()));
      if (!same(std::span(kZeros).first(n), false)) return false;
      left -= n;
    }
  }
  return true;
}

}  // namespace

bool holdsExactly(const std::string& path, std::span<const platform::Piece> pieces) {
  platform::InputFile file;
  if (!openRegular(path, file) || file.size != totalSize(pieces)) return false;
  Comparer compare{file};
  return sameStart(compare, pieces) && compare.ended();
}

namespace {

bool onlyZeros(platform::InputFile& file) {
  std::vector<uint8_t> chunk(kChunk);
  for (uint64_t at = 0; at < file.size;) {
    std::size_t got = 0;
    if (platform::readPart(file, at, chunk, got).failed() || got == 0) return false;
    if (std::any_of(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got),
                    [](uint8_t byte) { return byte != 0; })) {
      return false;
    }
    at += got;
  }
  return true;
}

// The least a file of the kind needs by its header; 0 when the header is none of that kind.
uint64_t neededBytes(std::span<const uint8_t> head, InputKind kind) {
  // A PNG's header does not tell how long its file is.
  if (kind == InputKind::png) return 0;
  if (kind == InputKind::img) {
    const std::optional<formats::Variant> variant = formats::detectVariant(head);
    return variant ? convert::imgNeededBytes(head, *variant) : 0;
  }
  const formats::TgaInfo info = formats::parseTgaHeader(formats::tgaHeaderOf(head));
  return formats::checkTgaPicture(info) == formats::TgaProblem::none ? formats::tgaLeastBytes(info)
                                                                     : 0;
}

}  // namespace

std::string damageOf(const std::string& path, InputKind kind,
                     std::span<const platform::Piece> pieces) {
  platform::InputFile file;
  Head head{};
  if (!openRegular(path, file) || platform::readHead(file, head).failed()) return {};
  if (file.size == 0) return "empty";
  const auto cutText = [&](uint64_t needed, const char* by) {
    return "cut short: " + std::to_string(file.size) + " of the " + std::to_string(needed) +
           " bytes " + by;
  };
  const uint64_t total = totalSize(pieces);
  if (Comparer compare{file}; file.size < total && sameStart(compare, pieces))
    return cutText(total, "it should hold");
  const std::size_t headerSize = headerBytes(kind);
  if (std::all_of(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(headerSize),
                  [](uint8_t byte) { return byte == 0; }) &&
      onlyZeros(file)) {
    return "only zeros";
  }
  if (file.size < headerSize) return {};
  const uint64_t needed = neededBytes(head, kind);
  return needed > file.size ? cutText(needed, "its header needs") : std::string();
}

std::optional<uint64_t> sameBytes(const std::string& a, const std::string& b) {
  platform::InputFile one;
  platform::InputFile other;
  if (!openRegular(a, one) || !openRegular(b, other) || one.size != other.size) {
    return std::nullopt;
  }
  Comparer compare{one};
  std::vector<uint8_t> window(kChunk);
  for (uint64_t at = 0; at < other.size;) {
    const std::span<uint8_t> part = std::span(window).first(
        static_cast<std::size_t>(std::min<uint64_t>(other.size - at, window.size())));
    std::size_t got = 0;
    if (platform::readPart(other, at, part, got).failed() || got != part.size() ||
        !compare.same(part)) {
      return std::nullopt;
    }
    at += got;
  }
  Comparer rest{other, other.size};
  if (!compare.ended() || !rest.ended()) return std::nullopt;
  return one.size;
}

}  // namespace texture
