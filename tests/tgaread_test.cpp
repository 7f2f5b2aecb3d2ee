// The TGA forms paint programs save, each read as the same picture as the plain 32-bit file of
// it. The fixtures are encoded here from the file layout, independently of the reader.
#include "formats/tgaread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace {

using testsupport::Bytes;

constexpr int kWidth = 7;
constexpr int kHeight = 5;

enum class Kind { trueColor, colorMapped, grey };

struct Form {
  const char* name;
  Kind kind;
  int depth;        // bits per stored pixel
  int mapBits = 0;  // colour map entries, colour-mapped only
  bool rle = false;
  bool topOrigin = false;
  bool rightOrigin = false;
  uint8_t alphaBits = 0;  // the descriptor's low four bits
  uint16_t mapFirst = 0;
  uint8_t idLength = 0;
};

uint8_t to5(uint8_t channel) {
  return static_cast<uint8_t>(channel >> 3);
}
uint8_t from5(unsigned value) {
  return static_cast<uint8_t>(value << 3 | value >> 2);
}

// Whether a 16-bit colour's top bit carries alpha in this form.
bool attributeAlpha(const Form& form, int bits) {
  return bits == 16 && form.alphaBits != 0;
}

// The picture as this form can hold it: what reading it back must give.
void restrict(const Form& form, int bits, uint8_t* px) {
  if (form.kind == Kind::grey) {
    px[1] = px[2] = px[0];
    if (form.depth == 8) px[3] = 255;
    return;
  }
  if (bits == 24) px[3] = 255;
  if (bits == 15 || bits == 16) {
    for (int c = 0; c < 3; ++c) px[c] = from5(to5(px[c]));
    px[3] = attributeAlpha(form, bits) ? (px[3] >= 128 ? 255 : 0) : 255;
  }
}

// One colour stored in `bits` bits.
void storeColor(const Form& form, int bits, const uint8_t* px, Bytes& out) {
  if (bits == 32) {
    out.insert(out.end(), px, px + 4);
  } else if (bits == 24) {
    out.insert(out.end(), px, px + 3);
  } else {
    unsigned value = to5(px[0]) | to5(px[1]) << 5 | to5(px[2]) << 10;
    // Without a declared attribute bit the top bit means nothing: store it clear, which would
    // read as transparent if it were taken as alpha.
    if (attributeAlpha(form, bits) && px[3] >= 128) value |= 0x8000;
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
  }
}

// A picture of few colours with runs, some across row ends, and graded alpha.
Bytes picture() {
  const uint8_t colors[][4] = {{10, 200, 30, 255},  {250, 5, 90, 128}, {40, 40, 40, 0},
                               {128, 64, 255, 200}, {0, 0, 0, 255},    {255, 255, 255, 77}};
  Bytes pixels;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    const int k = (i / 3 + i * i % 5) % 6;
    pixels.insert(pixels.end(), colors[k], colors[k] + 4);
  }
  return pixels;
}

Bytes restricted(const Form& form, Bytes pixels) {
  const int bits = form.kind == Kind::colorMapped ? form.mapBits : form.depth;
  for (std::size_t i = 0; i < pixels.size(); i += 4) restrict(form, bits, &pixels[i]);
  return pixels;
}

// The pixels in the order the form stores them.
Bytes inStoredOrder(const Form& form, const Bytes& pixels) {
  Bytes out;
  for (int r = 0; r < kHeight; ++r) {
    const int row = form.topOrigin ? kHeight - 1 - r : r;
    for (int c = 0; c < kWidth; ++c) {
      const int column = form.rightOrigin ? kWidth - 1 - c : c;
      const auto at = pixels.begin() + (row * kWidth + column) * 4;
      out.insert(out.end(), at, at + 4);
    }
  }
  return out;
}

// Packets over stored values of `size` bytes: repeats become runs, the rest raw packets, both
// of up to 128 values and going on across row ends.
Bytes encodeRle(const Bytes& values, std::size_t size) {
  Bytes out;
  const std::size_t count = values.size() / size;
  auto same = [&](std::size_t a, std::size_t b) {
    return std::equal(&values[a * size], &values[a * size] + size, &values[b * size]);
  };
  for (std::size_t i = 0; i < count;) {
    std::size_t run = 1;
    while (i + run < count && run < 128 && same(i, i + run)) ++run;
    if (run > 1) {
      out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
      out.insert(out.end(), &values[i * size], &values[i * size] + size);
      i += run;
      continue;
    }
    std::size_t raw = 1;
    while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
      ++raw;
    out.push_back(static_cast<uint8_t>(raw - 1));
    out.insert(out.end(), &values[i * size], &values[(i + raw) * size]);
    i += raw;
  }
  return out;
}

// The picture, already restricted to the form, as a file of that form.
Bytes encode(const Form& form, const Bytes& pixels) {
  const Bytes stored = inStoredOrder(form, pixels);
  Bytes colorMap;
  Bytes values;
  std::vector<Bytes> entries;
  for (std::size_t i = 0; i < stored.size(); i += 4) {
    const uint8_t* px = &stored[i];
    if (form.kind == Kind::grey) {
      values.push_back(px[0]);
      if (form.depth == 16) values.push_back(px[3]);
    } else if (form.kind == Kind::trueColor) {
      storeColor(form, form.depth, px, values);
    } else {
      const Bytes color(px, px + 4);
      auto found = std::find(entries.begin(), entries.end(), color);
      if (found == entries.end()) found = entries.insert(entries.end(), color);
      values.push_back(static_cast<uint8_t>(form.mapFirst + (found - entries.begin())));
    }
  }
  for (const Bytes& entry : entries) storeColor(form, form.mapBits, entry.data(), colorMap);

  const std::size_t valueBytes = static_cast<std::size_t>(form.depth + 7) / 8;
  const uint8_t types[] = {2, 1, 3};
  Bytes file(18, 0);
  file[0] = form.idLength;
  file[1] = form.kind == Kind::colorMapped ? 1 : 0;
  file[2] = static_cast<uint8_t>(types[static_cast<int>(form.kind)] + (form.rle ? 8 : 0));
  file[3] = static_cast<uint8_t>(form.mapFirst);
  file[4] = static_cast<uint8_t>(form.mapFirst >> 8);
  file[5] = static_cast<uint8_t>(entries.size());
  file[7] = static_cast<uint8_t>(form.mapBits);
  file[12] = kWidth;
  file[14] = kHeight;
  file[16] = static_cast<uint8_t>(form.depth);
  file[17] = static_cast<uint8_t>(form.alphaBits | (form.rightOrigin ? 0x10 : 0) |
                                  (form.topOrigin ? 0x20 : 0));
  file.insert(file.end(), form.idLength, 0xEE);
  file.insert(file.end(), colorMap.begin(), colorMap.end());
  const Bytes body = form.rle ? encodeRle(values, valueBytes) : values;
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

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

const Form kForms[] = {
    {"24-bit", Kind::trueColor, 24},
    {"24-bit RLE top-left", Kind::trueColor, 24, 0, true, true},
    {"24-bit RLE top-right, image ID", Kind::trueColor, 24, 0, true, true, true, 0, 0, 9},
    {"16-bit with an alpha bit", Kind::trueColor, 16, 0, false, false, false, 1},
    {"16-bit, top bit not alpha", Kind::trueColor, 16},
    {"15-bit RLE right-to-left", Kind::trueColor, 15, 0, true, false, true},
    {"32-bit RLE top-left, descriptor 0x24", Kind::trueColor, 32, 0, true, true, false, 4},
    {"mapped, 24-bit entries", Kind::colorMapped, 8, 24},
    {"mapped, 32-bit entries, top-left", Kind::colorMapped, 8, 32, false, true, false, 8},
    {"mapped RLE, 32-bit entries", Kind::colorMapped, 8, 32, true, false, false, 8},
    {"mapped RLE, 15-bit entries, first index 3", Kind::colorMapped, 8, 15, true, false, false, 0,
     3},
    {"mapped, 16-bit entries with alpha, image ID", Kind::colorMapped, 8, 16, false, false, false,
     1, 0, 4},
    {"grey 8-bit", Kind::grey, 8},
    {"grey 8-bit RLE top-left", Kind::grey, 8, 0, true, true},
    {"grey and alpha 16-bit", Kind::grey, 16, 0, false, false, false, 8},
    {"grey and alpha 16-bit RLE top-right", Kind::grey, 16, 0, true, true, true, 8},
};

TEST(TgaPicture, EveryFormReadsAsItsPlain32BitFile) {
  for (const Form& form : kForms) {
    SCOPED_TRACE(form.name);
    const Bytes pixels = restricted(form, picture());
    const Read plain = read(testsupport::makeTga(kWidth, kHeight, pixels));
    ASSERT_EQ(plain.problem, formats::TgaProblem::none);
    ASSERT_EQ(plain.pixels, pixels);
    const Read got = read(encode(form, pixels));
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
  const Form raw24 = {"24-bit", Kind::trueColor, 24};
  const Form mappedRle = {"mapped RLE", Kind::colorMapped, 8, 24, true};
  const Bytes pixels24 = restricted(raw24, picture());
  const Bytes pixelsMapped = restricted(mappedRle, picture());

  // Cut inside the eleventh pixel: ten whole pixels survive.
  Bytes cut = encode(raw24, pixels24);
  cut.resize(18 + 10 * 3 + 2);
  Read got = read(cut);
  Bytes want = pixels24;
  std::fill(want.begin() + 10 * 4, want.end(), 0);
  EXPECT_EQ(got.pixels, want);
  EXPECT_TRUE(got.shortfall.endsEarly);

  // Cut inside the colour map: the file's first entry stays, the others and every pixel go.
  Bytes inMap = encode(mappedRle, pixelsMapped);
  inMap.resize(18 + 3 + 2);
  got = read(inMap);
  EXPECT_EQ(got.pixels, Bytes(pixelsMapped.size(), 0));
  EXPECT_TRUE(got.shortfall.endsEarly);

  // The map says it starts at index 2, but the pixels still use 0 upwards: indices 0 and 1 have
  // no entry, and the others are off by two.
  Bytes shifted = encode(mappedRle, pixelsMapped);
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
