// The chunk walk: every chunk's frame and CRC, the order of the chunks, and the header, palette
// and transparency that the pixels are read with.
#include "formats/pngread.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <string_view>

#include "formats/crc32.h"
#include "formats/image.h"

namespace formats {
namespace {

// readPalette gives this alpha to each entry it keeps, and readTransparency then overwrites only
// as many entries as tRNS has bytes, so the others stay opaque.
constexpr uint8_t kOpaque = 255;
// A chunk whose type starts with a capital letter is critical: a reader that does not know it
// cannot read the file.
constexpr uint8_t kAncillaryBit = 0x20;
// What inflate keeps besides its window, and the 32 KiB window, rounded up.
constexpr uint64_t kInflateStateBytes = 48 * 1024;

// Compares with the ASCII ranges directly, so the answer does not depend on the locale.
bool isLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Views into the caller's file bytes, valid only as long as those are. readChunk fills the fields
// only when it returns ok.
struct Chunk {
  std::string_view type;
  std::span<const uint8_t> data;
  std::size_t end = 0;  // where the next chunk starts
};

// The chunk at `at`, its frame and CRC checked. info.chunk gets its type once that is known to
// be letters.
PngStatus readChunk(std::span<const uint8_t> file, std::size_t at, Chunk& chunk, PngInfo& info) {
  // Cleared first, so that a failure before the type is known does not name the chunk read before
  // this one. pngStatusText takes a zero first byte to mean that there is no name.
  info.chunk = {};
  // `at` must not lie past the file's end, or this unsigned difference would wrap to a huge
  // number. The callers keep to that: the signature is checked before the first call, and later
  // positions come from a chunk whose whole frame was found in the file.
  if (file.size() - at < kPngChunkHead) return PngStatus::truncated;
  const uint32_t length = readU32Be(file, at);
  const std::span<const uint8_t> type = file.subspan(at + 4, 4);
  if (!std::all_of(type.begin(), type.end(), isLetter)) return PngStatus::badChunkType;
  std::copy(type.begin(), type.end(), info.chunk.begin());
  if (length > kPngMaxChunkLength) return PngStatus::badChunkLength;
  // The sum is made in 64 bits so that a length near the limit cannot wrap where size_t is 32
  // bits. The 4 are the CRC: a chunk of 13 data bytes needs 17 after its 8-byte head.
  if (file.size() - at - kPngChunkHead < uint64_t{length} + 4) return PngStatus::truncated;
  const uint8_t* typed = type.data();
  // The CRC leaves out the length field, so the bytes start at the type, 4 past the chunk's start,
  // and number 4 more than the data.
  const uint32_t crc = crc32Of(file.subspan(at + 4, std::size_t{4} + length));
  if (crc != readU32Be(file, at + kPngChunkHead + length)) return PngStatus::badCrc;
  chunk.type = std::string_view(reinterpret_cast<const char*>(typed), 4);
  chunk.data = file.subspan(at + kPngChunkHead, length);
  // For IHDR, at offset 8 with 13 bytes of data, this is 8 + 12 + 13 = 33, which equals
  // kPngHeadBytes, where readPngInfo goes on.
  chunk.end = at + kPngChunkFrame + length;
  return PngStatus::ok;
}

// Tests the case bit of the first letter: 'P' is 0x50 and has it clear, so PLTE is critical; 'g'
// is 0x67 and has it set, so gAMA is not. The type must not be empty, which readChunk sees to with
// its 4 bytes.
bool isCritical(std::string_view type) {
  return (static_cast<uint8_t>(type[0]) & kAncillaryBit) == 0;
}

// Also the check of the colour type itself: 1, 5 and anything past 6 reach the default and are
// refused. After it, the default of pngChannels stands only for grey and palette pictures.
bool validDepth(uint8_t colorType, uint8_t depth) {
  switch (colorType) {
    case kPngGrey:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case kPngPalette:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case kPngRgb:
    case kPngGreyAlpha:
    case kPngRgba:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// Stores the fields before judging them, so that a refusal can quote them. When IHDR has the wrong
// length they stay 0, and pngStatusText leaves them out of its message on seeing a width of 0.
PngStatus readHeaderFields(std::span<const uint8_t> ihdr, PngInfo& info) {
  if (ihdr.size() != kPngIhdrBytes) return PngStatus::badHeader;
  info.width = readU32Be(ihdr, kPngIhdrWidth);
  info.height = readU32Be(ihdr, kPngIhdrHeight);
  info.bitDepth = ihdr[kPngIhdrBitDepth];
  info.colorType = ihdr[kPngIhdrColorType];
  info.interlaced = ihdr[kPngIhdrInterlace] == kPngInterlaced;
  // Comes before the other field checks, so a badHeader whose fields were read has a width other
  // than 0, as pngStatusText expects.
  if (info.width == 0 || info.height == 0) return PngStatus::zeroSide;
  // Sides past 2147483647 break the PNG format itself and count as damage; smaller ones past
  // kMaxSide are valid PNG that the model cannot hold, and get a status of their own below.
  if (info.width > kPngMaxChunkLength || info.height > kPngMaxChunkLength ||
      !validDepth(info.colorType, info.bitDepth) || ihdr[kPngIhdrCompression] != kPngDeflate ||
      ihdr[kPngIhdrFilterMethod] != kPngAdaptive || ihdr[kPngIhdrInterlace] > kPngInterlaced) {
    return PngStatus::badHeader;
  }
  if (info.width > kMaxSide || info.height > kMaxSide) return PngStatus::sideTooLarge;
  if (!imageFits(info.width, info.height)) return PngStatus::imageTooLarge;
  return PngStatus::ok;
}

// Depth 1 gives 1, depth 8 gives 255 and depth 16 gives 65535. The shift is done in unsigned int,
// as 1 << 16 would not fit in 16 bits.
uint16_t maxSample(uint8_t depth) {
  return static_cast<uint16_t>((1u << depth) - 1);
}

// PLTE: for a palette picture the entries its bit depth can select; for colour types 2 and 6 a
// suggestion that is checked and not used.
PngStatus readPalette(const Chunk& chunk, PngInfo& info) {
  if (info.colorType == kPngGrey || info.colorType == kPngGreyAlpha) return PngStatus::badPalette;
  const std::size_t bytes = chunk.data.size();
  if (bytes == 0 || bytes % kPngPaletteEntryBytes != 0 ||
      bytes > kPngMaxPaletteEntries * kPngPaletteEntryBytes) {
    return PngStatus::badPalette;
  }
  if (info.colorType != kPngPalette) return PngStatus::ok;
  // At depth 4 a PLTE of 20 entries keeps 16; at depth 8 one of 10 entries keeps 10. The count
  // kept, not the count stored, is what tRNS and the pixel indices are measured against. It is at
  // most 256, so `palette` has room and the cast below loses nothing.
  const std::size_t entries =
      std::min(bytes / kPngPaletteEntryBytes, std::size_t{1} << info.bitDepth);
  for (std::size_t i = 0; i < entries; ++i) {
    const uint8_t* rgb = &chunk.data[i * kPngPaletteEntryBytes];
    // PLTE stores red, green, blue; the entry is turned round to the blue, green, red, alpha order
    // of the output pixels.
    uint8_t* bgra = &info.palette[i * kBytesPerPixel];
    bgra[0] = rgb[2];
    bgra[1] = rgb[1];
    bgra[2] = rgb[0];
    bgra[3] = kOpaque;
  }
  info.paletteEntries = static_cast<uint16_t>(entries);
  return PngStatus::ok;
}

// tRNS: an alpha for each of the first palette entries, or the one transparent grey or colour,
// its samples within the bit depth.
PngStatus readTransparency(const Chunk& chunk, PngInfo& info) {
  const std::span<const uint8_t> data = chunk.data;
  switch (info.colorType) {
    case kPngPalette:
      // walkChunk lets tRNS through only after PLTE for this colour type, so paletteEntries is
      // already set. Fewer alphas than entries are fine: 3 bytes for 16 entries change entries 0
      // to 2.
      if (data.empty() || data.size() > info.paletteEntries) return PngStatus::badTransparency;
      for (std::size_t i = 0; i < data.size(); ++i) info.palette[i * kBytesPerPixel + 3] = data[i];
      break;
    case kPngGrey:
    case kPngRgb: {
      // Each sample takes two bytes whatever the bit depth, so the data must be exactly 2 bytes
      // for grey and 6 for RGB.
      const std::size_t samples = info.colorType == kPngGrey ? 1 : 3;
      if (data.size() != samples * 2) return PngStatus::badTransparency;
      for (std::size_t i = 0; i < samples; ++i) {
        info.transparentKey[i] = readU16Be(data, i * 2);
        // An 8-bit picture can hold no sample over 255, so a key of 256 could never match a pixel
        // and is refused.
        if (info.transparentKey[i] > maxSample(info.bitDepth)) return PngStatus::badTransparency;
      }
      break;
    }
    default:
      return PngStatus::badTransparency;  // the picture has an alpha channel of its own
  }
  info.transparency = true;
  return PngStatus::ok;
}

// Where the walk stands relative to the one unbroken run of IDAT chunks. It moves only forward.
enum class DataRun { before, within, after };

// What the chunks so far have shown.
struct Walk {
  // Set when PLTE is met for any colour type, also where its colours are only a suggestion, so
  // that a second one is refused there too.
  bool palette = false;
  bool transparency = false;
  DataRun data = DataRun::before;
};

// One chunk after IHDR; `done` once IEND is read.
PngStatus walkChunk(const Chunk& chunk, std::size_t at, Walk& walk, PngInfo& info, bool& done) {
  // Handled ahead of the rest, since every chunk that gets past this block ends the run of IDAT
  // chunks.
  if (chunk.type == kPngIdat) {
    if (walk.data == DataRun::after) return PngStatus::chunkOrder;  // IDAT chunks stand together
    if (info.colorType == kPngPalette && !walk.palette) return PngStatus::noPalette;
    // `at` is the start of the chunk's frame, its length field, not of its data.
    if (walk.data == DataRun::before) info.firstIdat = at;
    walk.data = DataRun::within;
    // Counts data without frames; decodePng compares the total with what the rows need.
    info.imageDataBytes += chunk.data.size();
    return PngStatus::ok;
  }
  // Even a skipped ancillary chunk closes the run, so IDAT, tEXt, IDAT fails with chunkOrder at
  // the second IDAT.
  if (walk.data == DataRun::within) walk.data = DataRun::after;
  if (chunk.type == kPngPlte) {
    // PLTE has to come before tRNS as well as before the image data, and only once.
    if (walk.palette || walk.transparency || walk.data != DataRun::before) {
      return PngStatus::chunkOrder;
    }
    walk.palette = true;
    return readPalette(chunk, info);
  }
  if (chunk.type == kPngTrns) {
    if (walk.transparency || walk.data != DataRun::before) return PngStatus::chunkOrder;
    if (info.colorType == kPngPalette && !walk.palette) return PngStatus::chunkOrder;
    walk.transparency = true;
    return readTransparency(chunk, info);
  }
  if (chunk.type == kPngIend) {
    if (!chunk.data.empty()) return PngStatus::badEnd;
    // An IDAT earlier in the file would have moved the state on to `after` by now, so `before`
    // means there was none.
    if (walk.data == DataRun::before) return PngStatus::noImageData;
    done = true;
    return PngStatus::ok;
  }
  if (chunk.type == kPngIhdr) return PngStatus::chunkOrder;
  // An ancillary chunk is passed over without a look at its data, though readChunk has already
  // checked its CRC.
  return isCritical(chunk.type) ? PngStatus::unknownCriticalChunk : PngStatus::ok;
}

std::string sides(const PngFacts& info) {
  return std::to_string(info.width) + " x " + std::to_string(info.height);
}

// The four characters have no NUL after them, so the string is built from the range. A cleared
// name gives four NULs, not an empty string.
std::string chunkName(const PngFacts& info) {
  return std::string(info.chunk.begin(), info.chunk.end());
}

}  // namespace

PngStatus readPngHeader(std::span<const uint8_t> head, PngInfo& info) {
  info = PngInfo{};
  if (head.size() < kPngSignature.size() ||
      !std::equal(kPngSignature.begin(), kPngSignature.end(), head.begin())) {
    return PngStatus::notPng;
  }
  // Another chunk first is told as such, even when the head holds only a part of it.
  const std::size_t typeAt = kPngSignature.size() + 4;
  // The type sits at 8 + 4 = 12, so 16 bytes are enough to judge it. Testing it ahead of readChunk
  // keeps a wrong first chunk from being reported as truncated or as a bad CRC. A type that is not
  // letters falls through and gets badChunkType.
  if (head.size() >= typeAt + 4 && std::all_of(&head[typeAt], &head[typeAt] + 4, isLetter) &&
      !std::equal(kPngIhdr.begin(), kPngIhdr.end(), &head[typeAt])) {
    std::copy_n(&head[typeAt], 4, info.chunk.begin());
    return PngStatus::noHeader;
  }
  Chunk chunk;
  const PngStatus status = readChunk(head, kPngSignature.size(), chunk, info);
  if (status != PngStatus::ok) return status;
  return readHeaderFields(chunk.data, info);
}

PngStatus readPngInfo(std::span<const uint8_t> file, PngInfo& info) {
  PngStatus status = readPngHeader(file, info);
  Walk walk;
  // Ends for any input: each chunk that passes moves `at` on by at least the 12 bytes of its
  // frame, until IEND or a failure, at the latest truncated. Bytes after IEND are not looked at.
  for (std::size_t at = kPngHeadBytes; status == PngStatus::ok;) {
    Chunk chunk;
    status = readChunk(file, at, chunk, info);
    bool done = false;
    if (status == PngStatus::ok) status = walkChunk(chunk, at, walk, info, done);
    if (done) {
      // A file that passes names no chunk.
      info.chunk = {};
      break;
    }
    at = chunk.end;
  }
  return status;
}

std::size_t pngPictureBytes(const PngInfo& info) {
  return static_cast<std::size_t>(imageBytes(info.width, info.height));
}

// Adds up the passes, a plain picture being one pass over everything. An RGB picture of 3 x 2 at
// depth 8 gives 2 rows of 1 + 9 bytes, 20 in all.
uint64_t pngInflatedBytes(const PngInfo& info) {
  const uint64_t bits = uint64_t{pngChannels(info.colorType)} * info.bitDepth;
  const std::span<const PngPass> passes = info.interlaced
                                              ? std::span<const PngPass>(kPngAdam7)
                                              : std::span<const PngPass>(&kPngWholePicture, 1);
  uint64_t bytes = 0;
  for (const PngPass& pass : passes) {
    const uint64_t columns = pngPassSide(info.width, pass.x0, pass.dx);
    const uint64_t rows = pngPassSide(info.height, pass.y0, pass.dy);
    // Each row is padded to whole bytes: 10 pixels of 1 bit take 2 bytes, 3 with the filter byte.
    // A pass without columns has no rows either, so its filter bytes must not be counted; in a
    // picture 1 pixel wide that holds for the second pass, which starts at column 4.
    if (columns != 0) bytes += rows * (1 + (columns * bits + 7) / 8);
  }
  return bytes;
}

// A palette picture of 100 x 100 with indices counts 40000 + 10000 + 1602 + 49152 = 100754 bytes.
uint64_t pngDecodeBytes(const PngInfo& info, bool withIndices) {
  const uint64_t pixels = uint64_t{info.width} * info.height;
  const uint64_t indices = withIndices && info.colorType == kPngPalette ? pixels : 0;
  // Two rows (the one being read and the one above), the widest: 8 bytes a pixel.
  const uint64_t rows = 2 * (uint64_t{info.width} * 8 + 1);
  return pixels * kBytesPerPixel + indices + rows + kInflateStateBytes;
}

PngStatus decodePng(std::span<const uint8_t> file, uint64_t budget, bool withIndices,
                    PngPicture& picture) {
  // Emptied before anything can fail, so a refused file does not leave the pixels of the one
  // before. picture.info keeps what was read, for pngStatusText.
  picture.pixels.clear();
  picture.indices.clear();
  PngStatus status = readPngInfo(file, picture.info);
  if (status != PngStatus::ok) return status;
  const PngInfo& info = picture.info;
  if (pngDecodeBytes(info, withIndices) > budget) return PngStatus::overBudget;
  // For an RGBA picture of 1000 x 1000 at depth 8 the rows take 4001000 bytes, so fewer than 3876
  // bytes of IDAT data are refused here, before the memory for the picture is taken.
  if (pngInflatedBytes(info) > kPngMaxInflateRatio * (info.imageDataBytes + 1)) {
    return PngStatus::tooLittleData;
  }
  // Otherwise `indices` stays empty, which tells decodePngPixels not to write any.
  const bool indexed = withIndices && info.colorType == kPngPalette;
  try {
    picture.pixels.resize(pngPictureBytes(info));
    if (indexed) picture.indices.resize(std::size_t{info.width} * info.height);
  } catch (const std::bad_alloc&) {
    // The pixels may have been allocated when the indices failed; both are emptied so that the
    // caller does not see half a picture.
    picture.pixels = {};
    picture.indices = {};
    return PngStatus::outOfMemory;
  }
  status = decodePngPixels(file, info, picture.pixels, picture.indices);
  // A failure can come after some rows are done, so the partly filled buffers are dropped.
  if (status != PngStatus::ok) {
    picture.pixels = {};
    picture.indices = {};
  }
  return status;
}

// The values are matched by position, so their order must follow the declaration of PngFacts.
PngFacts pngFacts(const PngInfo& info) {
  return {info.width, info.height, info.bitDepth, info.colorType, info.paletteEntries, info.chunk};
}

std::string pngStatusText(PngStatus status, const PngInfo& info) {
  return pngStatusText(status, pngFacts(info));
}

// The switch has no default, which lets a compiler warn when a new status lacks its words. `chunk`
// is built for every status but used only by those that are set once the chunk's type is known.
std::string pngStatusText(PngStatus status, const PngFacts& info) {
  const std::string damaged = "damaged PNG: ";
  const std::string chunk = "its " + chunkName(info) + " chunk";
  switch (status) {
    case PngStatus::ok:
      return "";
    // The limit is spelled out in the text, so a change of kMaxSide needs a change here.
    case PngStatus::sideTooLarge:
      return "a side of " + sides(info) + " is over 32767 pixels, more than an IMG file holds";
    case PngStatus::imageTooLarge:
      return sides(info) + " is over 2 GB of pixels, more than an IMG file holds";
    case PngStatus::overBudget:
      return sides(info) + " takes more memory to read than one file may have";
    case PngStatus::outOfMemory:
      return "not enough memory for " + sides(info);
    case PngStatus::notPng:
      return "not a PNG file: it lacks the PNG signature";
    case PngStatus::truncated:
      // The name is there when the file ends inside a chunk's data or CRC, and missing when fewer
      // than 8 bytes are left for its head.
      return damaged + (info.chunk[0] != 0 ? "cut short in " + chunk : "cut short before IEND");
    case PngStatus::badChunkLength:
      return damaged + chunk + " has a length over 2147483647 bytes";
    case PngStatus::badChunkType:
      return damaged + "a chunk type of other bytes than letters";
    case PngStatus::badCrc:
      return damaged + chunk + " fails its CRC";
    case PngStatus::unknownCriticalChunk:
      return chunk + " is critical and not one this reader knows";
    case PngStatus::noHeader:
      return damaged + "its first chunk is " + chunkName(info) + ", not IHDR";
    case PngStatus::badHeader:
      // The fields, when IHDR was long enough to hold them.
      return damaged + "its IHDR chunk is not a PNG header" +
             (info.width == 0
                  ? std::string()
                  : " (" + sides(info) + ", bit depth " + std::to_string(info.bitDepth) +
                        ", colour type " + std::to_string(info.colorType) + ")");
    case PngStatus::zeroSide:
      return damaged + "a side of 0 pixels (" + sides(info) + ")";
    case PngStatus::chunkOrder:
      return damaged + chunk + " stands out of order";
    case PngStatus::badPalette:
      return damaged + "its PLTE chunk is not a palette for the picture";
    case PngStatus::noPalette:
      return damaged + "a palette picture without its PLTE chunk";
    case PngStatus::badTransparency:
      return damaged + "its tRNS chunk does not fit the picture";
    case PngStatus::noImageData:
      return damaged + "it has no IDAT chunk";
    case PngStatus::badEnd:
      return damaged + "its IEND chunk holds data";
    case PngStatus::badCompression:
      return damaged + "its image data is not a valid zlib stream";
    case PngStatus::cutImageData:
      return damaged + "its image data stops before the end of its zlib stream";
    case PngStatus::tooLittleData:
      return damaged + "its image data holds fewer bytes than its rows";
    case PngStatus::tooMuchData:
      return damaged + "its image data holds more bytes than its rows";
    case PngStatus::badFilter:
      return damaged + "a row has an unknown filter type";
    // The count is of the entries readPalette kept, which can be fewer than PLTE stores.
    case PngStatus::indexPastPalette:
      return damaged + "a pixel's index lies past the " + std::to_string(info.paletteEntries) +
             " entries of its palette";
  }
  return "";
}

}  // namespace formats
