// The TGA forms paint programs save, each read as the same picture as the plain 32-bit file of
// it.
#include "formats/tgaread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/tgaforms.h"

namespace {

using testsupport::Bytes;
using testsupport::TgaEncoding;
using testsupport::TgaKind;

constexpr int kWidth = 7;
constexpr int kHeight = 5;

struct Read {
  formats::TgaProblem problem = formats::TgaProblem::none;
  formats::TgaShortfall shortfall;
  Bytes pixels;
};

Read read(const Bytes& file) {
  formats::TgaHeader header{};
  std::copy_n(file.begin(), std::min(file.size(), header.size()), header.begin());
  const formats::TgaInfo info = formats::parseTgaHeader(header);
  Read result;
  result.problem = formats::checkTgaPicture(info);
  if (result.problem != formats::TgaProblem::none) return result;
  result.pixels.assign(formats::tgaPictureBytes(info), 0xCD);
  result.shortfall = formats::readTgaPicture(file, info, result.pixels);
  return result;
}

TEST(TgaPicture, EveryFormReadsAsItsPlain32BitFile) {
  for (const TgaEncoding& form : testsupport::everyTgaForm()) {
    SCOPED_TRACE(form.name);
    const Bytes pixels = restrictToForm(form, testsupport::fewColorPicture(kWidth, kHeight));
    const Read plain = read(testsupport::makeTga(kWidth, kHeight, pixels));
    ASSERT_EQ(plain.problem, formats::TgaProblem::none);
    ASSERT_EQ(plain.pixels, pixels);
    const Read got = read(encodeTga(form, kWidth, kHeight, pixels));
    ASSERT_EQ(got.problem, formats::TgaProblem::none);
    EXPECT_EQ(got.pixels, plain.pixels);
    EXPECT_FALSE(got.shortfall.endsEarly);
    EXPECT_FALSE(got.shortfall.indexOutsideMap);
  }
}

TEST(TgaPicture, HeadersWithoutAPictureAreRefusedBeforeReading) {
  using formats::TgaProblem;
  struct Case {
    const char* name;
    uint8_t type, depth, mapType, mapBits;
    uint16_t width, height;
    TgaProblem want;
  };
  const Case cases[] = {
      {"no image data", 0, 32, 0, 0, 2, 2, TgaProblem::noImageData},
      {"Huffman colour-mapped", 32, 8, 1, 24, 2, 2, TgaProblem::unknownType},
      {"type 4", 4, 8, 0, 0, 2, 2, TgaProblem::unknownType},
      {"32-bit, colour map type 2", 2, 32, 2, 0, 2, 2, TgaProblem::reservedColorMap},
      {"16-bit indices", 1, 16, 1, 24, 2, 2, TgaProblem::unknownDepth},
      {"mapped without a map", 9, 8, 0, 0, 2, 2, TgaProblem::noColorMap},
      {"8-bit map entries", 1, 8, 1, 8, 2, 2, TgaProblem::unknownMapEntry},
      {"8-bit true colour", 2, 8, 0, 0, 2, 2, TgaProblem::unknownDepth},
      {"24-bit grey", 11, 24, 0, 0, 2, 2, TgaProblem::unknownDepth},
      {"32-bit grey", 3, 32, 0, 0, 2, 2, TgaProblem::unknownDepth},
      {"width 0x8000", 2, 24, 0, 0, 0x8000, 1, TgaProblem::sideTooLarge},
      {"height 0xFFFF", 3, 8, 0, 0, 1, 0xFFFF, TgaProblem::sideTooLarge},
      {"32767 x 32767", 1, 8, 1, 24, 32767, 32767, TgaProblem::imageTooLarge},
      {"empty 24-bit image", 2, 24, 0, 0, 0, 5, TgaProblem::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    formats::TgaInfo info;
    info.imageType = c.type;
    info.depth = c.depth;
    info.colorMapType = c.mapType;
    info.colorMapEntryBits = c.mapBits;
    info.width = c.width;
    info.height = c.height;
    EXPECT_EQ(formats::checkTgaPicture(info), c.want);
  }
}

// A file that ends early keeps the pixels it has and gives transparent black for the rest; an
// index without an entry gives transparent black too. Both are told to the caller.
TEST(TgaPicture, MissingPixelsAndEntriesAreTransparentBlack) {
  const TgaEncoding raw24 = {"24-bit", TgaKind::trueColor, 24};
  const TgaEncoding mappedRle = {"mapped RLE", TgaKind::colorMapped, 8, 24, true};
  const Bytes picture = testsupport::fewColorPicture(kWidth, kHeight);
  const Bytes pixels24 = restrictToForm(raw24, picture);
  const Bytes pixelsMapped = restrictToForm(mappedRle, picture);

  // Cut inside the eleventh pixel: ten whole pixels survive.
  Bytes cut = encodeTga(raw24, kWidth, kHeight, pixels24);
  cut.resize(18 + 10 * 3 + 2);
  Read got = read(cut);
  Bytes want = pixels24;
  std::fill(want.begin() + 10 * 4, want.end(), 0);
  EXPECT_EQ(got.pixels, want);
  EXPECT_TRUE(got.shortfall.endsEarly);

  // Cut inside the colour map: the file's first entry stays, the others and every pixel go.
  Bytes inMap = encodeTga(mappedRle, kWidth, kHeight, pixelsMapped);
  inMap.resize(18 + 3 + 2);
  got = read(inMap);
  EXPECT_EQ(got.pixels, Bytes(pixelsMapped.size(), 0));
  EXPECT_TRUE(got.shortfall.endsEarly);

  // The map says it starts at index 2, but the pixels still use 0 upwards: indices 0 and 1 have
  // no entry, and the others are off by two.
  Bytes shifted = encodeTga(mappedRle, kWidth, kHeight, pixelsMapped);
  shifted[3] = 2;
  got = read(shifted);
  EXPECT_FALSE(got.shortfall.endsEarly);
  EXPECT_TRUE(got.shortfall.indexOutsideMap);
  const Bytes first(&pixelsMapped[0], &pixelsMapped[4]);
  for (std::size_t i = 0; i < got.pixels.size(); i += 4) {
    if (std::equal(first.begin(), first.end(), &pixelsMapped[i])) {
      EXPECT_EQ(Bytes(&got.pixels[i], &got.pixels[i + 4]), Bytes(4, 0)) << i;
    }
  }
}

}  // namespace
