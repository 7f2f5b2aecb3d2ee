// Header bytes of both IMG variants and of TGA files, run-length decoding, origins and the
// output names made from input paths.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "convert/files.h"
#include "formats/img.h"
#include "formats/tga.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads numbers parted by white space and keeps the low byte of each, so every byte needs its own
// token: "0D D0" gives two bytes, but "0DD0" would give the single byte D0. Reading ends at the
// first token that is not hexadecimal.
Bytes hex(const std::string& text) {
  std::istringstream in(text);
  Bytes bytes;
  unsigned value = 0;
  while (in >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

// Turns the fixed-size headers and footers into Bytes, so that they can be compared with hex() in
// both length and content.
template <typename Array>
Bytes bytesOf(const Array& array) {
  return Bytes(array.begin(), array.end());
}

TEST(ImgHeader, WrittenBytesForBothVariants) {
  struct Case {
    formats::Variant variant;
    uint16_t width, height, paletteBytes;
    const char* want;
  };
  // Fields are stored low byte first, so 0x1234 appears as 34 12. Width and height stand twice in
  // a row, from byte 12 for PC and from byte 8 for Xbox, and PC repeats the height in its last two
  // bytes. The square pictures cannot show a swap of width and height, but 0x1234 x 0x0506 and 100
  // x 60 can.
  const Case cases[] = {
      {formats::Variant::pc, 256, 256, 0,
       "0D D0 AD AB 02 00 14 00 00 00 00 00 00 01 00 01 00 01 00 01 01 20 00 00 00 0A 00 01"},
      {formats::Variant::xbox, 256, 256, 0,
       "06 00 28 00 00 00 00 00 00 01 00 01 00 01 00 01 01 20 00 00 01 00 00 00 28 00 00 00"},
      {formats::Variant::pc, 2, 2, 0,
       "0D D0 AD AB 02 00 14 00 00 00 00 00 02 00 02 00 02 00 02 00 01 20 00 00 00 0A 02 00"},
      {formats::Variant::xbox, 2, 2, 0,
       "06 00 28 00 00 00 00 00 02 00 02 00 02 00 02 00 01 20 00 00 01 00 00 00 28 00 00 00"},
      // Paletted: the palette size field and its 16-bit copy both hold count x 4.
      {formats::Variant::pc, 0x1234, 0x0506, 1024,
       "0D D0 AD AB 02 00 14 00 00 04 00 00 34 12 06 05 34 12 06 05 01 20 00 00 04 0A 06 05"},
      {formats::Variant::xbox, 100, 60, 64,
       "06 00 28 00 40 00 00 00 64 00 3C 00 64 00 3C 00 01 20 00 00 01 00 40 00 28 00 00 00"},
  };
  for (const Case& c : cases) {
    const Bytes have =
        bytesOf(formats::makeImgHeader(c.variant, c.width, c.height, c.paletteBytes));
    EXPECT_EQ(have, hex(c.want)) << "want " << c.want;
  }
}

TEST(ImgHeader, ReadBackAtEachVariantsOffsets) {
  // The two layouts put the same fields at different offsets, so the variant used for writing must
  // also be given for reading.
  for (formats::Variant variant : {formats::Variant::pc, formats::Variant::xbox}) {
    const formats::ImgHeader header = formats::makeImgHeader(variant, 100, 60, 64);
    const formats::ImgFields fields = formats::parseImgHeader(header, variant);
    EXPECT_EQ(fields.width, 100);
    EXPECT_EQ(fields.height, 60);
    EXPECT_EQ(fields.paletteBytes, 64u);
  }
  // Everything else stays zero, including the signature and the 16-bit copy of the palette size.
  // The result can therefore come only from the four bytes at offset 8, and parsing does not
  // depend on a signature.
  formats::ImgHeader pc{};
  pc[8] = 0x78;  // 32-bit palette size, all four bytes count
  pc[9] = 0x56;
  pc[10] = 0x34;
  pc[11] = 0x12;
  EXPECT_EQ(formats::parseImgHeader(pc, formats::Variant::pc).paletteBytes, 0x12345678u);
}

TEST(ImgHeader, SignatureTests) {
  formats::ImgHeader pc = formats::makeImgHeader(formats::Variant::pc, 4, 4, 0);
  EXPECT_TRUE(formats::hasPcSignature(pc));
  EXPECT_FALSE(formats::hasXboxSignature(pc));
  pc[7] = 0xFF;  // the byte after the signature is not part of it
  EXPECT_TRUE(formats::hasPcSignature(pc));
  // Byte 6 is 0x14 in a written PC header and is the last one the test looks at, so changing it is
  // enough to lose the match.
  pc[6] = 0x15;
  EXPECT_FALSE(formats::hasPcSignature(pc));

  const formats::ImgHeader xbox = formats::makeImgHeader(formats::Variant::xbox, 4, 4, 0);
  EXPECT_TRUE(formats::hasXboxSignature(xbox));
  EXPECT_FALSE(formats::hasPcSignature(xbox));
  EXPECT_FALSE(formats::hasPcSignature(formats::ImgHeader{}));
  EXPECT_FALSE(formats::hasXboxSignature(formats::ImgHeader{}));
}

TEST(TgaFile, HeaderAndFooterBytes) {
  EXPECT_EQ(bytesOf(formats::makeTgaHeader(2, 1)),
            hex("00 00 02 00 00 00 00 00 00 00 00 00 02 00 01 00 20 08"));
  const Bytes header = bytesOf(formats::makeTgaHeader(256, 128));
  // 256 and 128 differ and need the high and the low byte respectively, which shows both the byte
  // order and that width comes before height.
  EXPECT_EQ(Bytes(header.begin() + 12, header.begin() + 16), hex("00 01 80 00"));

  const formats::TgaFooter footer = formats::makeTgaFooter();
  EXPECT_EQ(bytesOf(footer), hex("00 00 00 00 00 00 00 00 54 52 55 45 56 49 53 49 4F 4E 2D 58 "
                                 "46 49 4C 45 2E 00"));
}

TEST(TgaFile, HeaderFieldsAndPixelOffset) {
  formats::TgaHeader header = formats::makeTgaHeader(640, 480);
  formats::TgaInfo info = formats::parseTgaHeader(header);
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.depth, 32);
  EXPECT_EQ(formats::tgaPixelOffset(info), 18u);

  // Pixels start after the 18-byte header, the image ID and the colour map. Here that is 18 + 5 +
  // 3 entries x 24 / 8 bytes = 32.
  header[0] = 5;   // image ID
  header[1] = 1;   // colour map present
  header[5] = 3;   // three entries
  header[7] = 24;  // of three bytes
  // The info holds values taken from the header when it was parsed, so it must be parsed again
  // after the edits.
  info = formats::parseTgaHeader(header);
  EXPECT_EQ(formats::tgaPixelOffset(info), 18u + 5u + 9u);
  header[1] = 0;  // the map's fields are ignored without a map
  EXPECT_EQ(formats::tgaPixelOffset(formats::parseTgaHeader(header)), 23u);
}

TEST(TgaFile, RunLengthPackets) {
  struct Case {
    const char* name;
    Bytes in;
    std::size_t outSize;
    Bytes want;
    // Counted in bytes, not pixels.
    std::size_t wantProduced;
  };
  // A packet's first byte holds the pixel count less one in its low seven bits, and the high bit
  // marks a run: 82 repeats one pixel three times, 01 copies two pixels. FF asks for 128 pixels
  // but stops at the end of the output. Short input is treated in two ways. A cut raw packet
  // counts only the bytes it had, 6 of 12, while a run fills its missing pixel bytes with zero and
  // counts in full, so 81 with nothing after it still adds 8 bytes.
  const Case cases[] = {
      {"run of three", hex("82 01 02 03 04"), 12, hex("01 02 03 04 01 02 03 04 01 02 03 04"), 12},
      {"raw of two", hex("01 01 02 03 04 05 06 07 08"), 8, hex("01 02 03 04 05 06 07 08"), 8},
      {"run then raw", hex("81 AA BB CC DD 00 01 02 03 04"), 12,
       hex("AA BB CC DD AA BB CC DD 01 02 03 04"), 12},
      {"run longer than the image", hex("FF 01 02 03 04"), 8, hex("01 02 03 04 01 02 03 04"), 8},
      {"input ends inside a raw packet", hex("02 01 02 03 04 05 06"), 12,
       hex("01 02 03 04 05 06 00 00 00 00 00 00"), 6},
      {"input ends inside a run's pixel", hex("85 01 02"), 8, hex("01 02 00 00 01 02 00 00"), 8},
      {"input ends after a run's count", hex("01 01 02 03 04 05 06 07 08 81"), 16,
       hex("01 02 03 04 05 06 07 08 00 00 00 00 00 00 00 00"), 16},
      {"no input", Bytes{}, 4, Bytes(4, 0), 0},
  };
  for (const Case& c : cases) {
    // The buffer starts as zeros, so bytes the decoder never reached look the same as zeros it
    // wrote. Only the returned count tells them apart.
    Bytes out(c.outSize, 0);
    const std::size_t produced = formats::decodeTgaRle(c.in, out);
    EXPECT_EQ(produced, c.wantProduced) << c.name;
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(TgaFile, OriginsComeOutBottomLeft) {
  // A 2 x 3 picture, pixels named by one byte: bottom row 1 2, then 3 4, top row 5 6.
  auto picture = [](std::initializer_list<uint8_t> names) {
    Bytes pixels;
    // Each name fills all four bytes of its pixel, so a flip that moved bytes instead of whole
    // pixels would go unnoticed here, but any misplaced pixel shows.
    for (uint8_t name : names) pixels.insert(pixels.end(), {name, name, name, name});
    return pixels;
  };
  struct Case {
    uint8_t descriptor;
    Bytes stored;
  };
  // Bit 0x20 of the descriptor means rows stored from the top and 0x10 means pixels stored from
  // the right; the 0x08 in each case moves nothing. 0x28 reverses the order of the rows, 0x18
  // mirrors each row, and 0x38 does both, which reverses the whole list. With three rows the
  // middle one must keep its place.
  const Case cases[] = {
      {0x08, picture({1, 2, 3, 4, 5, 6})},
      {0x28, picture({5, 6, 3, 4, 1, 2})},
      {0x18, picture({2, 1, 4, 3, 6, 5})},
      {0x38, picture({6, 5, 4, 3, 2, 1})},
  };
  formats::TgaInfo info;
  info.width = 2;
  info.height = 3;
  for (const Case& c : cases) {
    info.descriptor = c.descriptor;
    // The conversion works in place and the case is const, so it gets a copy.
    Bytes pixels = c.stored;
    formats::toBottomLeft(info, pixels);
    EXPECT_EQ(pixels, picture({1, 2, 3, 4, 5, 6})) << "descriptor " << int{c.descriptor};
  }
}

TEST(OutputNames, ReplaceCharactersCountedFromTheEnd) {
  struct Case {
    const char* input;
    const char* texout;
    const char* texinPc;
    const char* texinXbox;
  };
  // Neither function looks for a dot or a folder separator. exportName puts "tga" over the last
  // three characters, so "pic.targa" becomes "pic.tatga". importName puts "wpc" or "xbx" there and
  // also a 2 over the fifth character from the end: "wall.tga" becomes "wal2.wpc", and in
  // "C:\tex\flag" that fifth character is the separator.
  const Case cases[] = {
      {"a.img.tga", "a.img.tga", "a.im2.wpc", "a.im2.xbx"},
      {"C:\\tex\\sky.img.wpc", "C:\\tex\\sky.img.tga", "C:\\tex\\sky.im2.wpc",
       "C:\\tex\\sky.im2.xbx"},
      {"C:\\tex\\wall.tga", "C:\\tex\\wall.tga", "C:\\tex\\wal2.wpc", "C:\\tex\\wal2.xbx"},
      {"pic.targa", "pic.tatga", "pic.2awpc", "pic.2axbx"},
      {"C:\\tex\\flag", "C:\\tex\\ftga", "C:\\tex2fwpc", "C:\\tex2fxbx"},
      {"abcde", "abtga", "2bwpc", "2bxbx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert::exportName(c.input), c.texout) << c.input;
    EXPECT_EQ(convert::importName(c.input, true), c.texinPc) << c.input;
    EXPECT_EQ(convert::importName(c.input, false), c.texinXbox) << c.input;
  }
  // Three characters are the shortest input exportName accepts, and all of them are replaced.
  EXPECT_EQ(convert::exportName("abc"), "tga");
  // Too short for the rewrite: no name, rather than an exception or characters from nowhere.
  for (const char* tooShort : {"", "ab"}) EXPECT_EQ(convert::exportName(tooShort), "");
  // importName needs a fifth character from the end, so four are still too few; "abcde" above is
  // the shortest that works.
  for (const char* tooShort : {"ab", "abcd"}) {
    EXPECT_EQ(convert::importName(tooShort, true), "");
    EXPECT_EQ(convert::importName(tooShort, false), "");
  }
  EXPECT_EQ(convert::exportName("C:\\tex\\sky.img"), "C:\\tex\\sky.tga");
}

}  // namespace
