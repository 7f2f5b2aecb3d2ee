// The PNG reader's refusals, each hostile fixture of tests/hostile_png with its reason and words,
// the memory budget, and our writer's files read back, by our reader and by libpng; and the zlib
// stream of literals that exports are deflated with, inflated by zlib. That the reader reads
// every form as libpng does is tests/png_corpus.py's part, and the fuzzer's
// (fuzz/fuzz_png_decode.cpp).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "formats/crc32.h"
#include "formats/literals.h"
#include "formats/png.h"
#include "formats/pngread.h"
#include "platform/cpu.h"
#include "tests/support/libpng_peer.h"

namespace {

namespace fs = std::filesystem;
using formats::PngStatus;
using Bytes = std::vector<uint8_t>;

// texbatch's budget for the files in flight.
constexpr uint64_t kBudget = uint64_t{2} << 30;

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct Hostile {
  PngStatus status;
  const char* text;
  // libpng, read strictly, takes the file: a fault it does not look for.
  bool libpngTakesIt = false;
};

const std::map<std::string, Hostile>& hostileFixtures() {
  static const std::map<std::string, Hostile> fixtures = {
      {"not-png.png", {PngStatus::notPng, "not a PNG file: it lacks the PNG signature"}},
      {"cut-in-signature.png", {PngStatus::notPng, "not a PNG file: it lacks the PNG signature"}},
      {"cut-in-ihdr.png", {PngStatus::truncated, "damaged PNG: cut short in its IHDR chunk"}},
      {"cut-in-idat.png", {PngStatus::truncated, "damaged PNG: cut short in its IDAT chunk"}},
      {"no-iend.png", {PngStatus::truncated, "damaged PNG: cut short before IEND"}},
      {"crc-ihdr.png", {PngStatus::badCrc, "damaged PNG: its IHDR chunk fails its CRC"}},
      {"crc-idat.png", {PngStatus::badCrc, "damaged PNG: its IDAT chunk fails its CRC"}},
      {"crc-text.png", {PngStatus::badCrc, "damaged PNG: its tEXt chunk fails its CRC"}},
      {"chunk-length-2g.png",
       {PngStatus::badChunkLength,
        "damaged PNG: its tEXt chunk has a length over 2147483647 bytes"}},
      {"chunk-type-digit.png",
       {PngStatus::badChunkType, "damaged PNG: a chunk type of other bytes than letters"}},
      {"unknown-critical-chunk.png",
       {PngStatus::unknownCriticalChunk,
        "its CRIT chunk is critical and not one this reader knows"}},
      // libpng skips the ancillary chunks it is told to skip wherever they stand.
      {"first-chunk-text.png",
       {PngStatus::noHeader, "damaged PNG: its first chunk is tEXt, not IHDR", true}},
      {"ihdr-12-bytes.png",
       {PngStatus::badHeader, "damaged PNG: its IHDR chunk is not a PNG header"}},
      {"ihdr-rgb-4-bit.png",
       {PngStatus::badHeader,
        "damaged PNG: its IHDR chunk is not a PNG header (3 x 2, bit depth 4, colour type 2)"}},
      {"ihdr-colour-type-5.png",
       {PngStatus::badHeader,
        "damaged PNG: its IHDR chunk is not a PNG header (3 x 2, bit depth 8, colour type 5)"}},
      {"ihdr-compression-1.png",
       {PngStatus::badHeader,
        "damaged PNG: its IHDR chunk is not a PNG header (3 x 2, bit depth 8, colour type 2)"}},
      {"ihdr-filter-method-1.png",
       {PngStatus::badHeader,
        "damaged PNG: its IHDR chunk is not a PNG header (3 x 2, bit depth 8, colour type 2)"}},
      {"ihdr-interlace-2.png",
       {PngStatus::badHeader,
        "damaged PNG: its IHDR chunk is not a PNG header (3 x 2, bit depth 8, colour type 2)"}},
      {"height-2147483648.png",
       {PngStatus::badHeader,
        "damaged PNG: its IHDR chunk is not a PNG header (3 x 2147483648, bit depth 8, colour type "
        "2)"}},
      {"width-0.png", {PngStatus::zeroSide, "damaged PNG: a side of 0 pixels (0 x 2)"}},
      {"height-0.png", {PngStatus::zeroSide, "damaged PNG: a side of 0 pixels (3 x 0)"}},
      {"width-32768.png",
       {PngStatus::sideTooLarge,
        "a side of 32768 x 2 is over 32767 pixels, more than an IMG file holds"}},
      {"32767x32767.png",
       {PngStatus::imageTooLarge,
        "32767 x 32767 is over 2 GB of pixels, more than an IMG file holds"}},
      {"32767x16383.png",
       {PngStatus::overBudget, "32767 x 16383 takes more memory to read than one file may have"}},
      {"ihdr-twice.png",
       {PngStatus::chunkOrder, "damaged PNG: its IHDR chunk stands out of order"}},
      {"plte-after-idat.png",
       {PngStatus::chunkOrder, "damaged PNG: its PLTE chunk stands out of order"}},
      {"plte-twice.png",
       {PngStatus::chunkOrder, "damaged PNG: its PLTE chunk stands out of order"}},
      {"trns-before-plte.png",
       {PngStatus::chunkOrder, "damaged PNG: its tRNS chunk stands out of order"}},
      {"trns-after-idat.png",
       {PngStatus::chunkOrder, "damaged PNG: its tRNS chunk stands out of order"}},
      {"idat-after-text.png",
       {PngStatus::chunkOrder, "damaged PNG: its IDAT chunk stands out of order"}},
      {"plte-in-grey.png",
       {PngStatus::badPalette, "damaged PNG: its PLTE chunk is not a palette for the picture"}},
      {"plte-empty.png",
       {PngStatus::badPalette, "damaged PNG: its PLTE chunk is not a palette for the picture"}},
      {"plte-7-bytes.png",
       {PngStatus::badPalette, "damaged PNG: its PLTE chunk is not a palette for the picture"}},
      {"plte-257-entries.png",
       {PngStatus::badPalette, "damaged PNG: its PLTE chunk is not a palette for the picture"}},
      {"palette-without-plte.png",
       {PngStatus::noPalette, "damaged PNG: a palette picture without its PLTE chunk"}},
      {"trns-in-rgba.png",
       {PngStatus::badTransparency, "damaged PNG: its tRNS chunk does not fit the picture"}},
      {"trns-past-plte.png",
       {PngStatus::badTransparency, "damaged PNG: its tRNS chunk does not fit the picture"}},
      {"trns-rgb-4-bytes.png",
       {PngStatus::badTransparency, "damaged PNG: its tRNS chunk does not fit the picture"}},
      {"trns-grey-past-depth.png",
       {PngStatus::badTransparency, "damaged PNG: its tRNS chunk does not fit the picture"}},
      {"no-idat.png", {PngStatus::noImageData, "damaged PNG: it has no IDAT chunk"}},
      {"iend-with-data.png", {PngStatus::badEnd, "damaged PNG: its IEND chunk holds data"}},
      {"idat-not-zlib.png",
       {PngStatus::badCompression, "damaged PNG: its image data is not a valid zlib stream"}},
      {"idat-wrong-adler.png",
       {PngStatus::badCompression, "damaged PNG: its image data is not a valid zlib stream"}},
      {"idat-preset-dictionary.png",
       {PngStatus::badCompression, "damaged PNG: its image data is not a valid zlib stream"}},
      {"idat-stream-unfinished.png",
       {PngStatus::cutImageData,
        "damaged PNG: its image data stops before the end of its zlib stream"}},
      {"idat-rows-short.png",
       {PngStatus::tooLittleData, "damaged PNG: its image data holds fewer bytes than its rows"}},
      {"idat-too-short-for-4096x4096.png",
       {PngStatus::tooLittleData, "damaged PNG: its image data holds fewer bytes than its rows"}},
      {"idat-rows-long.png",
       {PngStatus::tooMuchData, "damaged PNG: its image data holds more bytes than its rows"}},
      // libpng stops at the end of the zlib stream and never reads the next IDAT chunk.
      {"idat-data-after-stream.png",
       {PngStatus::tooMuchData, "damaged PNG: its image data holds more bytes than its rows",
        true}},
      {"filter-5.png", {PngStatus::badFilter, "damaged PNG: a row has an unknown filter type"}},
      // libpng looks for indices past PLTE only when it gives indices, not colours.
      {"index-past-plte.png",
       {PngStatus::indexPastPalette,
        "damaged PNG: a pixel's index lies past the 2 entries of its palette", true}},
      {"index-past-plte-4-bit.png",
       {PngStatus::indexPastPalette,
        "damaged PNG: a pixel's index lies past the 2 entries of its palette", true}},
  };
  return fixtures;
}

TEST(PngHostile, EachFixtureIsRefusedWithItsReason) {
  std::set<std::string> seen;
  for (const auto& entry : fs::directory_iterator(HOSTILE_PNG_DIR)) {
    if (entry.path().extension() != ".png") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    seen.insert(name);
    const auto found = hostileFixtures().find(name);
    ASSERT_NE(found, hostileFixtures().end()) << "a fixture without its expected refusal";
    const Hostile& want = found->second;
    const Bytes file = readFile(entry.path());
    formats::PngPicture picture;
    const PngStatus status = formats::decodePng(file, kBudget, true, picture);
    EXPECT_EQ(status, want.status);
    EXPECT_EQ(formats::pngStatusText(status, picture.info), want.text);
    EXPECT_TRUE(picture.pixels.empty() && picture.indices.empty());
    // The damage is damage to libpng too; the limits of the model and of memory are ours.
    const bool damage = status != PngStatus::sideTooLarge && status != PngStatus::imageTooLarge &&
                        status != PngStatus::overBudget;
    if (damage && !want.libpngTakesIt) {
      const testsupport::LibpngPicture theirs = testsupport::decodeWithLibpng(file);
      EXPECT_FALSE(theirs.ok) << "libpng takes it";
    }
  }
  EXPECT_EQ(seen.size(), hostileFixtures().size()) << "a refusal whose fixture is missing";
}

// The chunk of `type` and `data`, framed.
void appendChunk(Bytes& file, const std::string& type, const Bytes& data) {
  const auto length = static_cast<uint32_t>(data.size());
  file.insert(file.end(), {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                           static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
  const std::size_t start = file.size();
  file.insert(file.end(), type.begin(), type.end());
  file.insert(file.end(), data.begin(), data.end());
  const auto crc =
      static_cast<uint32_t>(crc32(0, file.data() + start, static_cast<uInt>(file.size() - start)));
  file.insert(file.end(), {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                           static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)});
}

// A 1 x 1 grey picture whose stream inflates to 64 MiB: refused once it runs past the 2 bytes
// its row takes.
TEST(PngHostile, ZlibBombIsRefusedAtItsRowsEnd) {
  const Bytes zeros(std::size_t{1} << 20, 0);
  z_stream stream{};
  ASSERT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
  Bytes deflated(std::size_t{1} << 20);
  std::size_t used = 0;
  for (int mebibyte = 0; mebibyte < 64; ++mebibyte) {
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = static_cast<uInt>(zeros.size());
    while (stream.avail_in != 0 || mebibyte == 63) {
      stream.next_out = deflated.data() + used;
      stream.avail_out = static_cast<uInt>(deflated.size() - used);
      const int result = deflate(&stream, mebibyte == 63 ? Z_FINISH : Z_NO_FLUSH);
      used = deflated.size() - stream.avail_out;
      if (result == Z_STREAM_END) break;
      ASSERT_NE(stream.avail_out, 0u);
    }
  }
  deflateEnd(&stream);
  deflated.resize(used);
  Bytes file(formats::kPngSignature.begin(), formats::kPngSignature.end());
  appendChunk(file, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, formats::kPngGrey, 0, 0, 0});
  appendChunk(file, "IDAT", deflated);
  appendChunk(file, "IEND", {});
  formats::PngPicture picture;
  EXPECT_EQ(formats::decodePng(file, kBudget, false, picture), PngStatus::tooMuchData);
}

TEST(PngBudget, RefusedBeforeAllocatingOnlyWhenOverIt) {
  std::vector<uint8_t> pixels(std::size_t{64} * 48 * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 % 251);
  Bytes file;
  ASSERT_TRUE(formats::encodePng(64, 48, pixels, file));
  formats::PngInfo info;
  ASSERT_EQ(formats::readPngInfo(file, info), PngStatus::ok);
  const uint64_t needed = formats::pngDecodeBytes(info, false);
  EXPECT_GE(needed, pixels.size());
  formats::PngPicture picture;
  EXPECT_EQ(formats::decodePng(file, needed - 1, false, picture), PngStatus::overBudget);
  EXPECT_TRUE(picture.pixels.empty());
  EXPECT_EQ(formats::decodePng(file, needed, false, picture), PngStatus::ok);
  EXPECT_EQ(picture.pixels, pixels);
}

// Each CRC kernel the processor runs gives zlib's crc32 for every length around its steps of 16
// and 64 bytes and a large one, from every alignment, following a CRC of bytes before.
TEST(ChunkCrc, EachKernelMatchesZlib) {
  std::mt19937 random(32);
  Bytes data((1 << 20) + 200);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {4095, 4096, 4097, std::size_t{1} << 20});
  for (const formats::CrcKernel kernel : {formats::CrcKernel::zlib, formats::CrcKernel::multiply}) {
    if (!formats::runs(kernel)) continue;
    SCOPED_TRACE(kernel == formats::CrcKernel::zlib ? "zlib" : "multiply");
    for (std::size_t offset = 0; offset < 16; ++offset) {
      for (const std::size_t n : lengths) {
        const std::span<const uint8_t> bytes = std::span(data).subspan(offset, n);
        const auto before = static_cast<uint32_t>(random());
        const auto expected =
            static_cast<uint32_t>(crc32(before, bytes.data(), static_cast<uInt>(n)));
        ASSERT_EQ(formats::crc32Of(bytes, before, kernel), expected)
            << n << " bytes from " << offset;
        ASSERT_EQ(formats::crc32Of(bytes, 0, kernel),
                  static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(n))))
            << n << " bytes from " << offset << ", nothing before";
      }
    }
  }
}

// Each Adler-32 kernel the processor runs gives zlib's adler32 for every length around its steps
// of 16 and 32 bytes, around the run after which its sums are folded back, and a large one, from
// every alignment, following the Adler-32 of bytes before.
TEST(LiteralZlib, EachAdlerKernelMatchesZlib) {
  std::mt19937 random(65521);
  Bytes data((1 << 20) + 200);
  for (uint8_t& byte : data) byte = static_cast<uint8_t>(random());
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {5551, 5552, 5553, 11141, std::size_t{1} << 20});
  for (const platform::Isa isa : platform::kIsas) {
    if (!platform::runs(isa)) continue;
    SCOPED_TRACE(platform::isaName(isa));
    for (std::size_t offset = 0; offset < 32; ++offset) {
      for (const std::size_t n : lengths) {
        const std::span<const uint8_t> bytes = std::span(data).subspan(offset, n);
        const auto before = static_cast<uint32_t>(random() % 65521 | (random() % 65521) << 16);
        for (const uint32_t adler : {uint32_t{1}, before}) {
          ASSERT_EQ(formats::adler32Of(bytes, adler, isa),
                    static_cast<uint32_t>(adler32(adler, bytes.data(), static_cast<uInt>(n))))
              << n << " bytes from " << offset << " after " << adler;
        }
      }
    }
  }
  // All bytes 255, the largest sums a run can make.
  const Bytes full(100000, 255);
  for (const platform::Isa isa : platform::kIsas) {
    if (!platform::runs(isa)) continue;
    EXPECT_EQ(formats::adler32Of(full, 1, isa),
              static_cast<uint32_t>(adler32(1, full.data(), static_cast<uInt>(full.size()))))
        << platform::isaName(isa);
  }
}

// Code lengths whose Huffman code is too long, or which are too few for a code, are limited to
// kMaxLiteralBits and made complete, every counted symbol coded.
TEST(LiteralZlib, CodeLengthsAreLimitedCompleteAndCoverTheCounts) {
  struct Case {
    const char* name;
    std::vector<uint64_t> counts;
  };
  std::vector<uint64_t> doubling(257, 0), even(257, 1), one(257, 0), two(257, 0);
  for (std::size_t s = 0; s < 40; ++s) doubling[s * 6] = uint64_t{1} << s;  // a chain 40 deep
  one[200] = 7;
  two[0] = 1;
  two[256] = 1000000;
  for (const Case& c : {Case{"doubling counts", doubling}, Case{"all even", even},
                        Case{"one symbol", one}, Case{"two symbols", two}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> lengths(c.counts.size());
    formats::limitedCodeLengths(c.counts, lengths);
    double kraft = 0;
    for (std::size_t s = 0; s < lengths.size(); ++s) {
      EXPECT_LE(lengths[s], formats::kMaxLiteralBits);
      if (c.counts[s] != 0) {
        EXPECT_NE(lengths[s], 0) << "symbol " << s;
      }
      if (lengths[s] != 0) kraft += 1.0 / double(uint64_t{1} << lengths[s]);
    }
    EXPECT_EQ(kraft, 1.0);
  }
}

// The stream inflates to its data, for data held whole and coded in pieces of any cut, and is as
// long as planned: none, one byte, one value more times than a 16-bit count holds, noise, skewed
// counts whose code is limited.
TEST(LiteralZlib, InflatesToItsData) {
  std::mt19937 random(3);
  std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}}, {"one byte", {42}}, {"a run", Bytes(std::size_t{1} << 21, 7)}};
  Bytes noise(1 << 20), skewed(300001);
  for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
  for (uint8_t& byte : skewed) byte = static_cast<uint8_t>(std::countr_zero(random() | 1u << 31));
  cases.emplace_back("noise", noise);
  cases.emplace_back("skewed", skewed);
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    Bytes whole(formats::literalZlibBound(data.size()));
    whole.resize(formats::writeLiteralZlib(data, whole.data()));
    formats::LiteralCounts counts;
    const std::size_t cut = data.size() / 3 + 1;
    for (std::size_t at = 0; at < data.size(); at += cut) {
      counts.add(std::span(data).subspan(at, std::min(cut, data.size() - at)));
    }
    formats::LiteralCoder coder;
    const std::size_t planned = formats::planLiterals(coder, counts);
    Bytes pieces(planned + formats::kLiteralSlack);
    formats::startLiterals(coder, pieces.data());
    for (std::size_t at = 0; at < data.size(); at += 997) {
      formats::codeLiterals(
          coder, std::span(data).subspan(at, std::min<std::size_t>(997, data.size() - at)));
    }
    pieces.resize(formats::finishLiterals(coder));
    EXPECT_EQ(pieces.size(), planned) << "the planned size, exactly";
    EXPECT_EQ(pieces, whole);
    // Split in two runs coded side by side, in pieces of other lengths for each run, by each
    // instruction set's kernels, the same stream: split at the start, after one byte, off the
    // middle and at the end.
    for (const std::size_t split : {std::size_t{0}, std::min<std::size_t>(1, data.size()),
                                    data.size() / 2 + (data.size() > 10 ? 3 : 0), data.size()}) {
      SCOPED_TRACE("split at " + std::to_string(split));
      const std::span<const uint8_t> first = std::span(data).first(split);
      const std::span<const uint8_t> rest = std::span(data).subspan(split);
      formats::LiteralCounts firstCounts;
      firstCounts.add(first);
      for (const platform::Isa isa : platform::kIsas) {
        if (!platform::runs(isa)) continue;
        SCOPED_TRACE(platform::isaName(isa));
        formats::LiteralCoder splitCoder;
        splitCoder.isa = isa;
        ASSERT_EQ(formats::planLiterals(splitCoder, counts), planned);
        Bytes two(planned + formats::kLiteralSlack);
        formats::startLiterals(splitCoder, two.data());
        formats::splitLiterals(splitCoder, firstCounts);
        const auto piece = [](std::span<const uint8_t> run, std::size_t at, std::size_t length) {
          return at < run.size() ? run.subspan(at, std::min(length, run.size() - at))
                                 : std::span<const uint8_t>();
        };
        for (std::size_t k = 0; k * 997 < first.size() || k * 613 < rest.size(); ++k) {
          formats::codeLiteralPair(splitCoder, piece(first, k * 997, 997),
                                   piece(rest, k * 613, 613));
        }
        two.resize(formats::finishLiterals(splitCoder));
        EXPECT_EQ(two, whole);
      }
    }
    Bytes back(data.size() + 1);
    uLongf size = back.size();
    ASSERT_EQ(uncompress(back.data(), &size, whole.data(), whole.size()), Z_OK);
    back.resize(size);
    EXPECT_EQ(back, data);
  }
}

// Our writer's files, a palette one and an RGBA one, come back as the pixels written; a palette
// picture's indices pick those pixels from its palette; the header alone says what the file does.
TEST(PngRead, OurWritersFilesReadBackWithTheirIndices) {
  struct Case {
    const char* name;
    uint32_t width, height, colors;
  };
  for (const Case& c : {Case{"1 x 1", 1, 1, 1}, Case{"palette, 7 x 5", 7, 5, 6},
                        Case{"RGBA, 300 x 3", 300, 3, 900}}) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pixels(std::size_t{c.width} * c.height * 4);
    for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
      const auto color = static_cast<uint32_t>(i * 13 % c.colors);
      pixels[i * 4] = static_cast<uint8_t>(color);
      pixels[i * 4 + 1] = static_cast<uint8_t>(color >> 8);
      pixels[i * 4 + 2] = 77;
      pixels[i * 4 + 3] = static_cast<uint8_t>(color % 3 * 120);
    }
    Bytes file;
    ASSERT_TRUE(formats::encodePng(c.width, c.height, pixels, file));
    formats::PngPicture picture;
    ASSERT_EQ(formats::decodePng(file, kBudget, true, picture), PngStatus::ok);
    EXPECT_EQ(picture.pixels, pixels);
    const formats::PngInfo& info = picture.info;
    if (c.colors <= 256) {
      EXPECT_EQ(info.colorType, formats::kPngPalette);
      ASSERT_EQ(picture.indices.size(), pixels.size() / 4);
      for (std::size_t i = 0; i < picture.indices.size(); ++i) {
        ASSERT_TRUE(std::equal(&pixels[i * 4], &pixels[i * 4] + 4,
                               &info.palette[picture.indices[i] * std::size_t{4}]));
      }
    } else {
      EXPECT_EQ(info.colorType, formats::kPngRgba);
      EXPECT_TRUE(picture.indices.empty());
    }
    formats::PngInfo head;
    ASSERT_EQ(formats::readPngHeader(std::span(file).first(formats::kPngHeadBytes), head),
              PngStatus::ok);
    EXPECT_EQ(std::tie(head.width, head.height, head.bitDepth, head.colorType, head.interlaced),
              std::tie(info.width, info.height, info.bitDepth, info.colorType, info.interlaced));

    // An export's forms of the same picture: RGBA whatever its colours, and a palette of the
    // picture's entries with an unused one, read the same by ours and by libpng.
    Bytes rgba;
    ASSERT_TRUE(formats::encodeRgbaPng(c.width, c.height, pixels, rgba));
    std::vector<std::pair<const char*, Bytes>> forms = {{"RGBA", rgba}};
    if (c.colors <= 255) {
      Bytes palette(info.palette.begin(), info.palette.begin() + info.paletteEntries * 4);
      palette.insert(palette.end(), {1, 2, 3, 4});
      Bytes indexed;
      ASSERT_TRUE(formats::encodeIndexedPng(c.width, c.height, palette, picture.indices, indexed));
      forms.emplace_back("palette", indexed);
    }
    for (const auto& [form, bytes] : forms) {
      SCOPED_TRACE(form);
      formats::PngPicture back;
      ASSERT_EQ(formats::decodePng(bytes, kBudget, true, back), PngStatus::ok);
      EXPECT_EQ(back.pixels, pixels);
      const testsupport::LibpngPicture theirs = testsupport::decodeWithLibpng(bytes);
      ASSERT_TRUE(theirs.ok) << theirs.error;
      EXPECT_EQ(theirs.pixels, pixels);
    }
  }
}

}  // namespace
