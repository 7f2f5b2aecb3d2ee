// The PNG reader on arbitrary bytes, against libpng read strictly (tests/support/libpng_peer):
// both must take or refuse the same files, and give the same picture, pixel for pixel. A palette
// picture's indices must name the colours its pixels took. Pictures of more than kBudget bytes
// are only read by ours, which must refuse them for the budget before it allocates. Each picture
// both take is written again as an export writes it, and must read back the same.
//
// The input's first byte is a choice, so that mutations reach past the CRCs and the zlib
// stream: with bit 1 set, the data of the first run of IDAT chunks is taken as the inflated rows
// and deflated into one IDAT chunk; with bit 0 set, every whole chunk then gets its right CRC.
//
// Three refusals are ours alone. libpng skips the chunks it is told to skip even before IHDR:
// where ours refuses a file whose first chunk is not IHDR and libpng takes it, the file without
// the chunks before IHDR must be one ours takes, with libpng's picture. libpng looks for palette
// indices past PLTE only when it gives indices: where ours refuses a file for one, libpng's indices
// of the file must hold one (or libpng refuse them for it). And libpng stops reading image data at
// the end of the zlib stream, so data in the IDAT chunks after the one where the stream ends goes
// unseen: where ours refuses a file for data past its rows that libpng takes, dropping IDAT chunks
// from the end of the run must give a file that ours takes, with libpng's picture.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/png.h"
#include "formats/pngformat.h"
#include "formats/pngread.h"
#include "fuzz/reference_model.h"
#include "tests/support/libpng_peer.h"

namespace {

using fuzzsupport::check;

constexpr uint64_t kBudget = uint64_t{16} << 20;

void checkIndices(const formats::PngPicture& picture) {
  const formats::PngInfo& info = picture.info;
  check(picture.indices.size() == std::size_t{info.width} * info.height, "an index per pixel");
  for (std::size_t i = 0; i < picture.indices.size(); ++i) {
    check(picture.indices[i] < info.paletteEntries, "indices within the palette");
    check(std::memcmp(&picture.pixels[i * 4], &info.palette[picture.indices[i] * 4], 4) == 0,
          "each pixel the colour of its index");
  }
}

bool sameAsLibpng(std::span<const uint8_t> file, const testsupport::LibpngPicture& theirs) {
  formats::PngPicture picture;
  return formats::decodePng(file, kBudget, false, picture) == formats::PngStatus::ok &&
         picture.pixels == theirs.pixels;
}

// True when the file without the chunks before its first IHDR is one ours takes, as libpng's
// picture.
bool onlyChunksBeforeHeader(std::span<const uint8_t> file,
                            const testsupport::LibpngPicture& theirs) {
  for (std::size_t at = formats::kPngSignature.size();
       at <= file.size() && file.size() - at >= formats::kPngChunkFrame;) {
    if (std::memcmp(&file[at + 4], formats::kPngIhdr.data(), 4) == 0) {
      fuzzsupport::Bytes trimmed(file.begin(), file.begin() + formats::kPngSignature.size());
      trimmed.insert(trimmed.end(), file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
      return sameAsLibpng(trimmed, theirs);
    }
    at += formats::kPngChunkFrame + formats::readU32Be(file, at);
  }
  return false;
}

// The picture written as an export writes it, RGBA and, for a palette picture, with its palette
// and indices: each read back the same.
void checkExportForms(const formats::PngPicture& picture) {
  const formats::PngInfo& info = picture.info;
  fuzzsupport::Bytes rgba;
  check(formats::encodeRgbaPng(info.width, info.height, picture.pixels, rgba), "RGBA written");
  formats::PngPicture back;
  check(formats::decodePng(rgba, kBudget, false, back) == formats::PngStatus::ok &&
            back.pixels == picture.pixels,
        "the RGBA export read back");
  if (info.colorType != formats::kPngPalette) return;
  fuzzsupport::Bytes indexed;
  const std::span<const uint8_t> palette(info.palette.data(), std::size_t{info.paletteEntries} * 4);
  check(formats::encodeIndexedPng(info.width, info.height, palette, picture.indices, indexed),
        "the palette export written");
  check(formats::decodePng(indexed, kBudget, true, back) == formats::PngStatus::ok &&
            back.pixels == picture.pixels && back.indices == picture.indices,
        "the palette export read back, indices and all");
}

// The chunks of the IDAT run, as [start, end) offsets.
std::vector<std::pair<std::size_t, std::size_t>> idatRun(std::span<const uint8_t> file,
                                                         std::size_t first) {
  std::vector<std::pair<std::size_t, std::size_t>> run;
  for (std::size_t at = first; at <= file.size() && file.size() - at >= formats::kPngChunkFrame;) {
    if (std::memcmp(&file[at + 4], formats::kPngIdat.data(), 4) != 0) break;
    const std::size_t end = at + formats::kPngChunkFrame + formats::readU32Be(file, at);
    run.emplace_back(at, end);
    at = end;
  }
  return run;
}

// True when some file without the last IDAT chunks is one ours takes, as libpng's picture.
bool onlyLaterChunksRunOn(std::span<const uint8_t> file, const formats::PngInfo& info,
                          const testsupport::LibpngPicture& theirs) {
  const auto run = idatRun(file, info.firstIdat);
  for (std::size_t keep = run.size(); keep-- > 1;) {
    fuzzsupport::Bytes trimmed(file.begin(),
                               file.begin() + static_cast<std::ptrdiff_t>(run[keep].first));
    trimmed.insert(trimmed.end(), file.begin() + static_cast<std::ptrdiff_t>(run.back().second),
                   file.end());
    formats::PngPicture picture;
    const formats::PngStatus status = formats::decodePng(trimmed, kBudget, false, picture);
    if (status != formats::PngStatus::tooMuchData) {
      return status == formats::PngStatus::ok && picture.pixels == theirs.pixels;
    }
  }
  return false;
}

constexpr uint8_t kRepairCrcs = 1;
constexpr uint8_t kDeflateRows = 2;

// The file with the data of its first IDAT run deflated into one IDAT chunk (its CRC left 0).
fuzzsupport::Bytes deflateRows(std::span<const uint8_t> file) {
  std::size_t at = formats::kPngSignature.size();
  fuzzsupport::Bytes out(file.begin(),
                         file.begin() + static_cast<std::ptrdiff_t>(std::min(at, file.size())));
  fuzzsupport::Bytes rows;
  bool inRun = false, done = false;
  while (file.size() >= at && file.size() - at >= formats::kPngChunkFrame) {
    const uint64_t length = formats::readU32Be(file, at);
    if (file.size() - at - formats::kPngChunkFrame < length) break;
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(at);
    const auto end = begin + static_cast<std::ptrdiff_t>(formats::kPngChunkFrame + length);
    const bool idat = std::memcmp(&file[at + 4], formats::kPngIdat.data(), 4) == 0;
    if (idat && !done) {
      inRun = true;
      rows.insert(rows.end(), begin + formats::kPngChunkHead, end - 4);
    } else {
      if (inRun) {
        uLongf deflated = compressBound(static_cast<uLong>(rows.size()));
        fuzzsupport::Bytes stream(deflated);
        compress2(stream.data(), &deflated, rows.data(), static_cast<uLong>(rows.size()), 1);
        stream.resize(deflated);
        const auto bytes = static_cast<uint32_t>(stream.size());
        out.insert(out.end(), {static_cast<uint8_t>(bytes >> 24), static_cast<uint8_t>(bytes >> 16),
                               static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes)});
        out.insert(out.end(), formats::kPngIdat.begin(), formats::kPngIdat.end());
        out.insert(out.end(), stream.begin(), stream.end());
        out.insert(out.end(), 4, 0);
        inRun = false;
        done = true;
      }
      out.insert(out.end(), begin, end);
    }
    at += formats::kPngChunkFrame + length;
  }
  out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(std::min(at, file.size())),
             file.end());
  return out;
}

void repairCrcs(fuzzsupport::Bytes& file) {
  for (std::size_t at = formats::kPngSignature.size();
       file.size() - at >= formats::kPngChunkFrame && at < file.size();) {
    const uint64_t length = formats::readU32Be(file, at);
    if (file.size() - at - formats::kPngChunkFrame < length) break;
    const auto crc = static_cast<uint32_t>(
        crc32(crc32(0L, Z_NULL, 0), &file[at + 4], static_cast<uInt>(length + 4)));
    for (std::size_t i = 0; i < 4; ++i) {
      file[at + formats::kPngChunkHead + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    }
    at += formats::kPngChunkFrame + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzzsupport::Bytes bytes(data + 1, data + size);
  if (data[0] & kDeflateRows) bytes = deflateRows(bytes);
  if (data[0] & kRepairCrcs) repairCrcs(bytes);
  const std::span<const uint8_t> file(bytes);
  formats::PngPicture ours;
  const formats::PngStatus status = formats::decodePng(file, kBudget, true, ours);
  if (status == formats::PngStatus::overBudget) {
    check(formats::pngDecodeBytes(ours.info, true) > kBudget && ours.pixels.empty(),
          "refused for the budget only when over it, before allocating");
    return 0;
  }
  // Sides that libpng would allocate too much for: ours refused them for another reason first.
  formats::PngInfo head;
  formats::readPngHeader(file, head);  // its sides, even when they are refused
  if (formats::pngDecodeBytes(head, true) > kBudget) {
    check(status != formats::PngStatus::ok, "a picture over the budget refused");
    return 0;
  }
  const testsupport::LibpngPicture theirs = testsupport::decodeWithLibpng(file);
  if (status == formats::PngStatus::noHeader && theirs.ok) {
    check(onlyChunksBeforeHeader(file, theirs), "libpng takes only skipped chunks before IHDR");
    return 0;
  }
  if (status == formats::PngStatus::indexPastPalette && theirs.ok) {
    const testsupport::LibpngPicture indices =
        testsupport::decodeWithLibpng(file, true, testsupport::LibpngForm::indices);
    const bool past =
        indices.ok ? std::any_of(indices.pixels.begin(), indices.pixels.end(),
                                 [&](uint8_t index) { return index >= indices.paletteEntries; })
                   : indices.error.find("palette index exceeding") != std::string::npos;
    check(past, "libpng's indices past the palette where ours finds one");
    return 0;
  }
  if (status == formats::PngStatus::tooMuchData && theirs.ok) {
    check(onlyLaterChunksRunOn(file, ours.info, theirs),
          "libpng takes data past the rows only in IDAT chunks after the stream's end");
    return 0;
  }
  if ((status == formats::PngStatus::ok) != theirs.ok) {
    std::fprintf(stderr, "ours: %s\nlibpng: %s\n",
                 status == formats::PngStatus::ok
                     ? "takes it"
                     : formats::pngStatusText(status, ours.info).c_str(),
                 theirs.ok ? "takes it" : theirs.error.c_str());
  }
  check((status == formats::PngStatus::ok) == theirs.ok, "ours and libpng take the same files");
  if (status != formats::PngStatus::ok) {
    check(ours.pixels.empty() && ours.indices.empty(), "no picture from a refused file");
    return 0;
  }
  check(theirs.width == ours.info.width && theirs.height == ours.info.height, "the same sides");
  check(theirs.pixels == ours.pixels, "the same pixels");
  if (ours.info.colorType == formats::kPngPalette) checkIndices(ours);
  checkExportForms(ours);
  return 0;
}
