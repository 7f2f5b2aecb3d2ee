// The conversion API a front end builds on: pictures decoded from and encoded to IMG and TGA
// bytes, each the same as the file texout or texin writes, short files told as data, and the
// file functions writing where the caller says.
#include "convert/batch.h"
#include "convert/convert.h"
#include "convert/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/reference.h"
#include "tests/support/tgaforms.h"

namespace {

using formats::Variant;
using testsupport::Bytes;
using testsupport::TempDir;

// A paletted 8 x 8 IMG (the canvas is the image) whose index stream holds `index` everywhere.
Bytes palettedImg(bool pc, const Bytes& palette, uint8_t index) {
  return testsupport::makeImg(pc, 8, 8, palette, Bytes(64, index));
}

// What texout writes for the file, converted in process to a file of the caller's name.
Bytes texoutBytes(const TempDir& temp, const Bytes& img, Variant variant) {
  testsupport::writeFileBytes(temp / "in.img", img);
  const convert::Report report = convert::exportFile(temp / "in.img", temp / "out.tga", variant);
  EXPECT_EQ(report.result, convert::Result::converted);
  return testsupport::readFileBytes(temp / "out.tga");
}

TEST(DecodeImg, GivesTexoutsPixelsForEachVariantAndLayout) {
  const Bytes body = testsupport::patternPixels(5, 3, 15);
  const Bytes palette = {1, 2, 3, 4, 10, 20, 30, 40};
  struct Case {
    const char* name;
    Bytes file;
    Variant variant;
    bool paletted;
  };
  const Case cases[] = {
      {"PC unpaletted", testsupport::makeImg(true, 5, 3, {}, body), Variant::pc, false},
      {"Xbox unpaletted", testsupport::makeImg(false, 5, 3, {}, body), Variant::xbox, false},
      {"PC paletted", palettedImg(true, palette, 1), Variant::pc, true},
      {"Xbox paletted", palettedImg(false, palette, 1), Variant::xbox, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TempDir temp;
    const convert::DecodedImg chosen = convert::decodeImg(c.file, c.variant);
    const convert::DecodedImg detected = convert::decodeImg(c.file);
    ASSERT_EQ(chosen.report.result, convert::Result::converted);
    EXPECT_EQ(detected.report.details.variant, c.variant);
    EXPECT_EQ(detected.picture.pixels, chosen.picture.pixels);
    EXPECT_EQ(convert::encodeTga(chosen.picture), texoutBytes(temp, c.file, c.variant));
    EXPECT_FALSE(chosen.extent.endsEarly);
    if (c.paletted) {
      EXPECT_EQ(chosen.picture.palette, palette);
      Bytes second(64 * 4);
      for (std::size_t i = 0; i < second.size(); ++i) second[i] = palette[4 + i % 4];
      EXPECT_EQ(chosen.picture.pixels, second);
    } else {
      EXPECT_TRUE(chosen.picture.palette.empty());
      EXPECT_EQ(chosen.picture.pixels, body);
    }
  }
}

TEST(DecodeImg, IndicesPastThePaletteAreNoticedAndTransparentBlack) {
  const convert::DecodedImg decoded = convert::decodeImg(palettedImg(true, Bytes(8, 0xEE), 2));
  ASSERT_EQ(decoded.report.result, convert::Result::converted);
  EXPECT_EQ(decoded.report.notices, std::vector{convert::Notice::indexPastPalette});
  EXPECT_EQ(decoded.picture.pixels, Bytes(64 * 4, 0));
}

TEST(DecodeImg, RefusalsKeepTheHeadersSidesAndGiveNoPixels) {
  struct Case {
    const char* name;
    Bytes file;
    convert::Result want;
    uint16_t width;
  };
  const Case cases[] = {
      {"neither signature", Bytes(40, 0), convert::Result::notXbox, 0},
      {"side over 32767", testsupport::makeImg(true, 40000, 1, {}, {}),
       convert::Result::sideTooLarge, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const convert::DecodedImg decoded = convert::decodeImg(c.file);
    EXPECT_EQ(decoded.report.result, c.want);
    EXPECT_EQ(decoded.picture.width, c.width);
    EXPECT_TRUE(decoded.picture.pixels.empty());
  }
}

TEST(DecodeImg, ACutShortFileSaysHowMuchItLacksAndReadsAsTexoutDoes) {
  const Bytes body = testsupport::patternPixels(4, 4, 16);
  const Bytes whole = testsupport::makeImg(true, 4, 4, {}, body);
  const Bytes palette(16, 0x55);
  const Bytes paletted = palettedImg(true, palette, 3);
  struct Case {
    const char* name;
    Bytes file;
    std::size_t keep;
    uint64_t needed;
  };
  const Case cases[] = {
      {"unpaletted, in the body", whole, 28 + 10, 28 + 64},
      {"unpaletted, in the header", whole, 20, 28 + 64},
      {"paletted, in the index stream", paletted, 28 + 16 + 30, 28 + 16 + 64},
      {"unpaletted, whole", whole, whole.size(), 28 + 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(c.keep));
    const convert::DecodedImg decoded = convert::decodeImg(file, Variant::pc);
    EXPECT_EQ(decoded.extent.fileBytes, c.keep);
    EXPECT_EQ(decoded.extent.neededBytes, c.needed);
    EXPECT_EQ(decoded.extent.endsEarly, c.keep < c.needed);
    if (decoded.report.result == convert::Result::converted) {
      const TempDir temp;
      EXPECT_EQ(convert::encodeTga(decoded.picture), texoutBytes(temp, file, Variant::pc));
    }
  }
}

convert::DecodedTga decodeCut(const Bytes& file, std::size_t drop) {
  return convert::decodeTga({file.data(), file.size() - drop});
}

TEST(DecodeTga, TellsAFileThatEndsEarlyWithItsCounts) {
  const Bytes pixels = testsupport::fewColorPicture(7, 5);
  const auto formNamed = [](std::string_view name) {
    for (const testsupport::TgaEncoding& form : testsupport::everyTgaForm()) {
      if (name == form.name) return form;
    }
    ADD_FAILURE() << "no form " << name;
    return testsupport::everyTgaForm()[0];
  };
  // 24-bit raw: the needed bytes are known from the header alone.
  const testsupport::TgaEncoding raw24 = formNamed("24-bit");
  const Bytes raw = encodeTga(raw24, 7, 5, restrictToForm(raw24, pixels));
  const uint64_t rawNeeded = 18 + raw24.idLength + 7 * 5 * 3;
  ASSERT_EQ(raw.size(), rawNeeded);
  EXPECT_FALSE(decodeCut(raw, 0).extent.endsEarly);
  EXPECT_EQ(decodeCut(raw, 0).extent.neededBytes, rawNeeded);
  const convert::DecodedTga cut = decodeCut(raw, 4);
  EXPECT_TRUE(cut.extent.endsEarly);
  EXPECT_EQ(cut.extent.fileBytes, rawNeeded - 4);
  EXPECT_EQ(cut.extent.neededBytes, rawNeeded);
  EXPECT_EQ(cut.picture.pixels.size(), pixels.size());  // zeros stand for what it lacks

  // Run-length: whole, the packets end where the file does; cut, more is needed than it holds.
  const testsupport::TgaEncoding rle32 = formNamed("32-bit RLE top-left, descriptor 0x24");
  const Bytes rle = encodeTga(rle32, 7, 5, restrictToForm(rle32, pixels));
  EXPECT_FALSE(decodeCut(rle, 0).extent.endsEarly);
  EXPECT_EQ(decodeCut(rle, 0).extent.neededBytes, rle.size());
  for (std::size_t drop : {std::size_t{1}, std::size_t{3}, rle.size() - 19}) {
    SCOPED_TRACE(drop);
    const convert::DecodedTga shorter = decodeCut(rle, drop);
    EXPECT_TRUE(shorter.extent.endsEarly);
    EXPECT_GT(shorter.extent.neededBytes, shorter.extent.fileBytes);
  }

  // Shorter than a header: no form, and the header's bytes lacking.
  const convert::DecodedTga stub = convert::decodeTga(Bytes(10, 0));
  EXPECT_EQ(stub.problem, formats::TgaProblem::noImageData);
  EXPECT_TRUE(stub.extent.endsEarly);
  EXPECT_EQ(stub.extent.neededBytes, 18u);
}

// A picture read back from every TGA form gives texin's IMG of that picture.
TEST(EncodeImg, GivesTexinsBytesForEachVariantAndLayout) {
  const Bytes pixels = testsupport::fewColorPicture(8, 8);
  const Bytes tga = testsupport::makeTga(8, 8, pixels);
  for (const Variant variant : {Variant::pc, Variant::xbox}) {
    for (const bool paletted : {false, true}) {
      SCOPED_TRACE(std::to_string(variant == Variant::pc) + std::to_string(paletted));
      const TempDir temp;
      testsupport::writeFileBytes(temp / "in.tga", tga);
      ASSERT_EQ(convert::importFile(temp / "in.tga", temp / "out.img", variant, paletted).result,
                convert::Result::converted);
      const convert::DecodedTga decoded = convert::decodeTga(tga);
      ASSERT_EQ(decoded.picture.pixels, pixels);
      const convert::EncodedImg encoded = convert::encodeImg(decoded.picture, variant, paletted);
      EXPECT_EQ(encoded.report.result, convert::Result::converted);
      EXPECT_EQ(encoded.bytes, testsupport::readFileBytes(temp / "out.img"));
      // And back: the IMG decodes to the picture it was made of.
      EXPECT_EQ(convert::decodeImg(encoded.bytes).picture.pixels, pixels);
    }
  }
  const convert::Picture many{32, 32, testsupport::patternPixels(32, 32, 300), {}};
  const convert::EncodedImg refused = convert::encodeImg(many, Variant::pc, true);
  EXPECT_EQ(refused.report.result, convert::Result::tooManyColors);
  EXPECT_TRUE(refused.bytes.empty());
}

// A paletted IMG file read as its palette and indices and written back from them is the same
// file: texin's, whose canvas padding holds the first pixel's index, and one whose palette
// stands in another order than the colours' first appearance, with an entry used twice and
// entries used by no pixel.
TEST(IndexedImg, AFileComesBackFromItsPaletteAndIndices) {
  struct Case {
    const char* name;
    int width, height;
  };
  for (const Case& c :
       {Case{"1 x 1", 1, 1}, Case{"8 x 8, no padding", 8, 8}, Case{"100 x 60 on 128 x 64", 100, 60},
        Case{"5 x 100 on 8 x 128", 5, 100}, Case{"1000 x 8 on 1024 x 8", 1000, 8}}) {
    for (const Variant variant : {Variant::pc, Variant::xbox}) {
      SCOPED_TRACE(std::string(c.name) + (variant == Variant::pc ? ", PC" : ", Xbox"));
      const convert::Picture picture{static_cast<uint16_t>(c.width),
                                     static_cast<uint16_t>(c.height),
                                     testsupport::patternPixels(c.width, c.height, 40),
                                     {}};
      const Bytes texins = convert::encodeImg(picture, variant, true).bytes;
      ASSERT_FALSE(texins.empty());

      // The same picture under a palette of its own order: reversed, with the colour of its
      // middle entry given a second entry that the pixels at odd places take, and two entries no
      // pixel takes.
      const convert::DecodedIndices read = convert::decodeImgIndices(texins, variant);
      ASSERT_EQ(read.report.result, convert::Result::converted);
      const std::size_t entries = read.picture.palette.size() / 4;
      Bytes palette;
      for (std::size_t e = entries; e-- > 0;) {
        palette.insert(palette.end(), &read.picture.palette[e * 4],
                       &read.picture.palette[e * 4] + 4);
      }
      const std::size_t twice = entries / 2;
      palette.insert(palette.end(), &read.picture.palette[twice * 4],
                     &read.picture.palette[twice * 4] + 4);
      palette.insert(palette.end(), {1, 2, 3, 4, 9, 9, 9, 0});
      Bytes indices(read.picture.indices.size());
      for (std::size_t i = 0; i < indices.size(); ++i) {
        const uint8_t index = read.picture.indices[i];
        indices[i] =
            static_cast<uint8_t>(index == twice && i % 2 == 1 ? entries : entries - 1 - index);
      }
      const testsupport::ReferenceCanvas canvas = testsupport::referenceCanvas(c.width, c.height);
      Bytes stream(canvas.width * canvas.height, indices[0]);
      for (int r = 0; r < c.height; ++r) {
        for (int x = 0; x < c.width; ++x) {
          stream[testsupport::referencePosition(canvas, x, canvas.height - c.height + r)] =
              indices[std::size_t(r) * c.width + x];
        }
      }
      const Bytes own =
          testsupport::makeImg(variant == Variant::pc, c.width, c.height, palette, stream);

      for (const Bytes& file : {texins, own}) {
        const convert::DecodedIndices indexed = convert::decodeImgIndices(file, variant);
        ASSERT_EQ(indexed.report.result, convert::Result::converted);
        const convert::DecodedImg colors = convert::decodeImg(file, variant);
        for (std::size_t i = 0; i < indexed.picture.indices.size(); ++i) {
          ASSERT_TRUE(std::equal(&colors.picture.pixels[i * 4], &colors.picture.pixels[i * 4] + 4,
                                 &indexed.picture.palette[indexed.picture.indices[i] * 4u]));
        }
        const convert::EncodedImg back = convert::encodeIndexedImg(indexed.picture, variant);
        EXPECT_EQ(back.report.result, convert::Result::converted);
        EXPECT_EQ(back.bytes, file);
      }
    }
  }
}

struct Hook {
  std::vector<std::string> told;
  convert::WriteStep step = convert::WriteStep::write;
  uint64_t size = 0;  // of the last pieces told
};

convert::WriteSteps hooked(Hook& hook) {
  return {.told = {},
          .beforeWrite = [&hook](const std::string& path, std::span<const platform::Piece> pieces) {
            hook.told.push_back(path);
            hook.size = 0;
            for (const platform::Piece& piece : pieces)
              hook.size += piece.bytes.size() + piece.made.length + piece.zeros;
            return hook.step;
          }};
}

TEST(FileFunctions, WriteOnlyTheOutputTheCallerNames) {
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  const Bytes tga = testsupport::makeTga(2, 2, testsupport::patternPixels(2, 2, 4));
  const TempDir temp;
  testsupport::writeFileBytes(temp / "a", img);
  testsupport::writeFileBytes(temp / "b", tga);
  const convert::Picture picture = convert::decodeTga(tga).picture;

  Hook hook;
  convert::Report report =
      convert::exportFile(temp / "a", temp / "x", Variant::pc, hooked(hook)).report;
  EXPECT_EQ(report.result, convert::Result::converted);
  EXPECT_EQ(report.outputPath, temp / "x");
  EXPECT_EQ(hook.size, testsupport::readFileBytes(temp / "x").size());
  report = convert::importFile(temp / "b", temp / "y", Variant::xbox, false, hooked(hook)).report;
  EXPECT_EQ(report.outputPath, temp / "y");
  report = convert::importPicture(picture, temp / "z", Variant::xbox, false, hooked(hook)).report;
  EXPECT_EQ(report.outputPath, temp / "z");
  EXPECT_EQ(hook.told, (std::vector{temp / "x", temp / "y", temp / "z"}));
  EXPECT_EQ(testsupport::readFileBytes(temp / "x"),
            convert::encodeTga(convert::decodeImg(img).picture));
  EXPECT_EQ(testsupport::readFileBytes(temp / "z"), testsupport::readFileBytes(temp / "y"));
  EXPECT_EQ(testsupport::filesIn(temp.path), (std::vector<std::string>{"a", "b", "x", "y", "z"}));

  // A hook may leave the output alone: converted, nothing written.
  hook.step = convert::WriteStep::leave;
  report = convert::importPicture(picture, temp / "w", Variant::pc, false, hooked(hook)).report;
  EXPECT_EQ(report.result, convert::Result::converted);
  EXPECT_EQ(report.outputPath, "");

  // No output path converts and writes nothing; a hook that refuses fails the write.
  EXPECT_EQ(convert::exportFile(temp / "a", "", Variant::pc).result, convert::Result::converted);
  EXPECT_EQ(convert::importFile(temp / "b", "", Variant::pc, true).result,
            convert::Result::converted);
  hook.step = convert::WriteStep::refuse;
  EXPECT_EQ(convert::exportFile(temp / "a", temp / "w", Variant::pc, hooked(hook)).report.result,
            convert::Result::writeFailed);
  EXPECT_EQ(
      convert::importPicture(picture, temp / "w", Variant::pc, false, hooked(hook)).report.result,
      convert::Result::writeFailed);
  EXPECT_EQ(convert::importFile(temp / "missing", temp / "w", Variant::pc, false).result,
            convert::Result::cannotOpen);
  EXPECT_EQ(testsupport::filesIn(temp.path), (std::vector<std::string>{"a", "b", "x", "y", "z"}));
}

// A front end that tells why a file could not be read or written finds the system's reason in
// the report, while the result stays the one texout and texin word.
TEST(FileFunctions, KeepTheFileFaultBehindTheResult) {
  const TempDir temp;
  testsupport::writeFileBytes(
      temp / "a", testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4)));
  std::filesystem::create_directory(temp / "folder");
  struct Case {
    std::string input, output;
    convert::Result result;
    platform::FileFault fault;
  };
  const Case cases[] = {
      {temp / "missing", temp / "x", convert::Result::cannotOpen, platform::FileFault::notFound},
      {temp / "folder", temp / "x", convert::Result::cannotOpen, platform::FileFault::isFolder},
      {temp / "a", temp / "none/x", convert::Result::writeFailed, platform::FileFault::notFound},
      {temp / "a", temp / "folder", convert::Result::writeFailed, platform::FileFault::isFolder},
      {temp / "a", temp / "x", convert::Result::converted, platform::FileFault::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.output);
    const convert::Report report = convert::exportFile(c.input, c.output, Variant::pc);
    EXPECT_EQ(report.result, c.result);
    EXPECT_EQ(report.fileError.fault, c.fault);
    EXPECT_EQ(platform::systemText(report.fileError).empty(), !report.fileError.failed());
  }
}

// A front end that judged the input whole (WriteSteps::wholeInput) has one cut short since then
// refused before anything is written, with what it held; without the promise the rest reads as
// zeros, as texout and texin read it. Each way the body is read: a copy-only mapping, memory,
// and an index stream large enough to be mapped otherwise.
TEST(FileFunctions, AWholeInputCutShortBeforeItIsReadIsRefused) {
  const TempDir temp;
  const Bytes palette{1, 2, 3, 255, 4, 5, 6, 255};
  struct Case {
    std::string name;
    Bytes file;
    bool isImg;
    bool paletted;
  };
  const Case cases[] = {
      {"unpaletted IMG",
       testsupport::makeImg(true, 64, 64, {}, testsupport::patternPixels(64, 64, 9)), true, false},
      {"paletted IMG", palettedImg(true, palette, 1), true, true},
      {"large paletted IMG", testsupport::makeImg(true, 1024, 1024, palette, Bytes(1 << 20, 1)),
       true, true},
      {"TGA to unpaletted", testsupport::makeTga(64, 64, testsupport::patternPixels(64, 64, 9)),
       false, false},
      {"TGA to paletted", testsupport::makeTga(8, 8, testsupport::fewColorPicture(8, 8)), false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file cut inside its pixels, as one that a crashed save or a copy in progress leaves.
    const Bytes cut(c.file.begin(), c.file.end() - 100);
    testsupport::writeFileBytes(temp / "in", cut);
    const auto convert = [&](bool whole) {
      convert::WriteSteps steps;
      steps.wholeInput = whole;
      return c.isImg
                 ? convert::exportFile(temp / "in", temp / "out", Variant::pc, steps)
                 : convert::importFile(temp / "in", temp / "out", Variant::pc, c.paletted, steps);
    };
    const convert::Converted refused = convert(true);
    EXPECT_EQ(refused.report.result, convert::Result::cannotOpen);
    EXPECT_TRUE(refused.inputEndedEarly);
    EXPECT_EQ(refused.inputHeld, cut.size());
    EXPECT_FALSE(std::filesystem::exists(temp / "out"));
    const convert::Converted read = convert(false);
    EXPECT_EQ(read.report.result, convert::Result::converted);
    EXPECT_FALSE(read.inputEndedEarly);
    std::filesystem::remove(temp / "out");
    testsupport::writeFileBytes(temp / "in", c.file);
    EXPECT_EQ(convert(true).report.result, convert::Result::converted);
    std::filesystem::remove(temp / "out");
  }
}

}  // namespace
