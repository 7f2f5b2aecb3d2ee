// texbatch and PNG as a real process: an export as PNG imported back gives the very IMG file
// (PC and Xbox, paletted and unpaletted, a palette in any order), a palette PNG keeps its
// palette and indices or rebuilds them as texin would, and a damaged PNG is refused. The
// expected PNG bytes are our writer's in this process, so the Windows build's (under wine)
// must equal the native build's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "formats/png.h"
#include "formats/pngread.h"
#include "tests/support/batch.h"
#include "tests/support/fixtures.h"
#include "tests/support/reference.h"
#include "tests/support/tools.h"

namespace {

using testsupport::Bytes;
using testsupport::fileExists;
using testsupport::Ran;
using testsupport::readFileBytes;

const testsupport::Tool kTexbatch = testsupport::builtTool(TEXBATCH_PATH);
const testsupport::Tool kTexin = testsupport::builtTool(TEXIN_PATH);

std::string shown(std::string text) {
  return testsupport::shownReport(kTexbatch, std::move(text));
}

// 20 x 9: a paletted canvas of 32 x 16, so that padding shows.
constexpr int kWidth = 20;
constexpr int kHeight = 9;

class TexbatchPng : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;

  Ran run(const std::vector<std::string>& args) { return testsupport::runIn(kTexbatch, args, dir); }
  std::string put(const std::string& name, const Bytes& bytes) {
    return testsupport::putIn(dir, name, bytes);
  }

  // texin's IMG file of the picture, made in a folder of its own.
  Bytes texin(const Bytes& pixels, bool pc, bool paletted) {
    const testsupport::TempDir refDir;
    testsupport::writeFileBytes(refDir / "r.img.tga",
                                testsupport::makeTga(kWidth, kHeight, pixels));
    testsupport::ProcessResult result;
    EXPECT_TRUE(testsupport::runTool(kTexin, {"r.img.tga", pc ? "1" : "2", paletted ? "1" : "0"},
                                     "\n", result, refDir.path));
    const std::string out = refDir / (pc ? "r.im2.wpc" : "r.im2.xbx");
    return fileExists(out) ? readFileBytes(out) : Bytes{};
  }
};

// A paletted IMG file of the picture texin would not write: its palette reversed, one colour
// given two entries (the pixels at odd places take the second), two entries no pixel takes, and
// the canvas padding holding the first pixel's index, as texin pads.
Bytes ownPalettedImg(bool pc, const Bytes& pixels, Bytes& palette, Bytes& indices) {
  std::vector<uint32_t> colors;
  indices.assign(pixels.size() / 4, 0);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    uint32_t color = 0;
    std::copy_n(&pixels[i * 4], 4, reinterpret_cast<uint8_t*>(&color));
    auto found = std::find(colors.begin(), colors.end(), color);
    if (found == colors.end()) found = colors.insert(colors.end(), color);
    indices[i] = static_cast<uint8_t>(found - colors.begin());
  }
  const std::size_t entries = colors.size();
  palette.clear();
  for (std::size_t e = entries; e-- > 0;) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&colors[e]);
    palette.insert(palette.end(), bytes, bytes + 4);
  }
  palette.insert(palette.end(), palette.end() - 4, palette.end());  // colour 0 again
  palette.insert(palette.end(), {1, 2, 3, 4, 9, 9, 9, 0});
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] =
        static_cast<uint8_t>(indices[i] == 0 && i % 2 == 1 ? entries : entries - 1 - indices[i]);
  }
  const testsupport::ReferenceCanvas canvas = testsupport::referenceCanvas(kWidth, kHeight);
  Bytes stream(canvas.width * canvas.height, indices[0]);
  for (int r = 0; r < kHeight; ++r) {
    for (int c = 0; c < kWidth; ++c) {
      stream[testsupport::referencePosition(canvas, c, canvas.height - kHeight + r)] =
          indices[std::size_t(r) * kWidth + c];
    }
  }
  return testsupport::makeImg(pc, kWidth, kHeight, palette, stream);
}

TEST_F(TexbatchPng, AnExportedPngImportsBackToTheSameFile) {
  const Bytes picture = testsupport::patternPixels(kWidth, kHeight, 40);
  struct Img {
    std::string name;
    bool pc;
    bool paletted;
    Bytes file;
    Bytes png;  // the PNG texbatch must write for it
  };
  std::vector<Img> imgs;
  for (const bool pc : {true, false}) {
    const std::string ending = pc ? ".img.wpc" : ".img.xbx";
    Img plain{"plain" + ending, pc, false, texin(picture, pc, false), {}};
    // Bottom row first, as the IMG body holds it.
    EXPECT_TRUE(formats::encodeRgbaPng(kWidth, kHeight, picture, plain.png));
    imgs.push_back(plain);

    Img texins{"texins" + ending, pc, true, texin(picture, pc, true), {}};
    Bytes palette(texins.file.begin() + 28, texins.file.begin() + 28 + 40 * 4);
    Img own{"own" + ending, pc, true, {}, {}};
    Bytes ownPalette, ownIndices;
    own.file = ownPalettedImg(pc, picture, ownPalette, ownIndices);
    EXPECT_TRUE(formats::encodeIndexedPng(kWidth, kHeight, ownPalette, ownIndices, own.png));
    imgs.push_back(own);
    // texin's palette is in order of first appearance on the canvas: the indices are found by
    // colour.
    Bytes indices(picture.size() / 4);
    for (std::size_t i = 0; i < indices.size(); ++i) {
      for (std::size_t e = 0; e < 40; ++e) {
        if (std::equal(&picture[i * 4], &picture[i * 4] + 4, &palette[e * 4])) {
          indices[i] = static_cast<uint8_t>(e);
        }
      }
    }
    EXPECT_TRUE(formats::encodeIndexedPng(kWidth, kHeight, palette, indices, texins.png));
    imgs.push_back(texins);
  }
  for (const Img& img : imgs) put("mod/" + img.name, img.file);

  const Ran exported = run({"export", "--format", "png", "mod", "-o", "edit", "-k"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  for (const Img& img : imgs) {
    SCOPED_TRACE(img.name);
    const std::string png = dir + "/edit/" + img.name + ".png";
    ASSERT_TRUE(fileExists(png));
    EXPECT_EQ(readFileBytes(png), img.png);
  }
  // Untouched, each PNG gives its game file back byte for byte: nothing is written.
  const Ran imported = run({"import", "edit", "-o", "mod"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out.find("imported"), std::string::npos) << imported.out;
  EXPECT_NE(imported.out.find("0 converted, 6 unchanged"), std::string::npos) << imported.out;
  for (const Img& img : imgs) {
    SCOPED_TRACE(img.name);
    EXPECT_EQ(readFileBytes(dir + "/mod/" + img.name), img.file);
  }
}

TEST_F(TexbatchPng, APalettePngKeepsItsPaletteOrRebuildsIt) {
  const Bytes picture = testsupport::patternPixels(kWidth, kHeight, 12);
  // The PNG's palette: the picture's colours in the order of a pixel scan from the top, and one
  // entry no pixel takes; texin's order is that of the canvas from the bottom.
  Bytes palette, indices(picture.size() / 4);
  for (int y = kHeight; y-- > 0;) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t i = std::size_t(y) * kWidth + x;
      std::size_t e = 0;
      while (e < palette.size() / 4 &&
             !std::equal(&picture[i * 4], &picture[i * 4] + 4, &palette[e * 4])) {
        ++e;
      }
      if (e == palette.size() / 4)
        palette.insert(palette.end(), &picture[i * 4], &picture[i * 4] + 4);
      indices[i] = static_cast<uint8_t>(e);
    }
  }
  palette.insert(palette.end(), {5, 5, 5, 5});
  Bytes png;
  ASSERT_TRUE(formats::encodeIndexedPng(kWidth, kHeight, palette, indices, png));
  put("kept.png", png);
  put("rebuilt.png", png);
  Bytes rgba;
  ASSERT_TRUE(formats::encodeRgbaPng(kWidth, kHeight, picture, rgba));
  put("rgba.png", rgba);

  const Ran kept = run({"import", "kept.png", "--platform", "pc", "--paletted", "yes"});
  EXPECT_EQ(kept.status, 0) << kept.err;
  const Bytes img = readFileBytes(dir + "/kept.im2.wpc");
  ASSERT_GE(img.size(), 28 + palette.size());
  EXPECT_EQ(Bytes(img.begin() + 28, img.begin() + 28 + palette.size()), palette);
  EXPECT_NE(img, texin(picture, true, true));

  const Bytes texins = texin(picture, true, true);
  const Ran rebuilt = run({"import", "rebuilt.png", "rgba.png", "--platform", "pc", "--paletted",
                           "yes", "--palette", "rebuild"});
  EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
  EXPECT_EQ(readFileBytes(dir + "/rebuilt.im2.wpc"), texins);
  EXPECT_EQ(readFileBytes(dir + "/rgba.im2.wpc"), texins);
  // Unpaletted, a palette PNG is its colours.
  const Ran plain = run({"import", "kept.png", "--platform", "xbox", "--paletted", "no"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(readFileBytes(dir + "/kept.im2.xbx"), texin(picture, false, false));
}

// A game file's canvas padding, which no picture shows: texin pads with the index of the image's
// first pixel; another program may pad otherwise. An import over a file of the picture's sides
// and its very palette keeps that file's padding, so that an untouched export of it comes back
// byte for byte; over a file padded as texin pads, or one of another palette, the padding is
// texin's, the index of the picture's own first pixel.
TEST_F(TexbatchPng, AnImportKeepsTheCanvasPaddingOfTheFileItReplaces) {
  const Bytes picture = testsupport::patternPixels(kWidth, kHeight, 12);
  const Bytes texins = texin(picture, true, true);
  const std::size_t streamAt = 28 + 12 * 4;
  const testsupport::ReferenceCanvas canvas = testsupport::referenceCanvas(kWidth, kHeight);
  ASSERT_EQ(texins.size(), streamAt + canvas.width * canvas.height);
  const Bytes palette(texins.begin() + 28, texins.begin() + streamAt);
  const uint64_t paddingRows = canvas.height - kHeight;
  const auto at = [&](uint64_t column, uint64_t row) {
    return streamAt + testsupport::referencePosition(canvas, column, row);
  };
  // The file with each padding pixel's index as pad gives it.
  const auto padded = [&](Bytes file, const std::function<uint8_t(uint64_t, uint64_t)>& pad) {
    for (uint64_t row = 0; row < canvas.height; ++row) {
      for (uint64_t column = row < paddingRows ? 0 : kWidth; column < canvas.width; ++column)
        file[at(column, row)] = pad(column, row);
    }
    return file;
  };
  // Another program's padding: an index a place, most of them not the first pixel's.
  const Bytes foreign =
      padded(texins, [](uint64_t column, uint64_t row) { return (column + 2 * row) % 12; });
  // The picture's indices into the palette, bottom row first.
  Bytes indices(picture.size() / 4);
  for (std::size_t i = 0; i < indices.size(); ++i) {
    indices[i] = texins[at(i % kWidth, paddingRows + i / kWidth)];
  }
  const auto indexedPng = [&](const Bytes& entries, const Bytes& painted) {
    Bytes png;
    EXPECT_TRUE(formats::encodeIndexedPng(kWidth, kHeight, entries, painted, png));
    return png;
  };

  struct Case {
    std::string name;
    Bytes original;
    Bytes png;       // saved over the original's export
    Bytes expected;  // the game file after the import
  };
  std::vector<Case> cases;
  // Painted in palette: one pixel's index, the padding as it was.
  Bytes painted = indices;
  painted[30] = static_cast<uint8_t>((painted[30] + 5) % 12);
  Bytes paintedFile = foreign;
  paintedFile[at(30 % kWidth, paddingRows + 30 / kWidth)] = painted[30];
  cases.push_back({"painted", foreign, indexedPng(palette, painted), paintedFile});
  // texin's file, its first pixel painted: the padding follows it, as texin's would.
  Bytes first = indices;
  first[0] = static_cast<uint8_t>((first[0] + 1) % 12);
  Bytes firstFile = padded(texins, [&](uint64_t, uint64_t) { return first[0]; });
  firstFile[at(0, paddingRows)] = first[0];
  cases.push_back({"first", texins, indexedPng(palette, first), firstFile});
  // One entry of the palette recoloured: the padding of a palette that is not the file's is
  // texin's.
  Bytes recoloured = palette;
  recoloured[4 * 3] ^= 0x55;
  cases.push_back({"recoloured", foreign, indexedPng(recoloured, indices),
                   testsupport::makeImg(true, kWidth, kHeight, recoloured,
                                        Bytes(texins.begin() + streamAt, texins.end()))});
  for (const Case& c : cases) {
    put("mod/" + c.name + ".img.wpc", c.original);
    put("edit/" + c.name + ".img.png", c.png);
  }
  // Untouched exports, PNG and TGA: the file as it was, nothing written.
  put("mod/kept.img.wpc", foreign);
  for (const char* format : {"png", "tga"}) {
    SCOPED_TRACE(format);
    const Ran exported = run(
        {"export", "mod/kept.img.wpc", "-o", std::string("kept-") + format, "--format", format});
    EXPECT_EQ(exported.status, 0) << exported.err;
    const Ran imported = run({"import", std::string("kept-") + format, "-o", "mod", "-f"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_NE(imported.out.find("0 converted, 1 unchanged"), std::string::npos) << imported.out;
    EXPECT_EQ(readFileBytes(dir + "/mod/kept.img.wpc"), foreign);
  }
  const Ran imported = run({"import", "edit", "-o", "mod", "-f"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readFileBytes(dir + "/mod/" + c.name + ".img.wpc"), c.expected);
  }
}

// A PNG dropped on the program (the bare form) is imported as its TGA would be: the platform and
// the palette of the original beside it.
TEST_F(TexbatchPng, TheBareFormImportsAPngAsItsOriginalIs) {
  const Bytes picture = testsupport::patternPixels(kWidth, kHeight, 40);
  const Bytes original = texin(picture, false, true);
  put("sky.img.xbx", original);
  Bytes png;
  ASSERT_TRUE(formats::encodeRgbaPng(kWidth, kHeight, picture, png));
  put("sky.img.png", png);
  const Ran dropped = run({"sky.img.png"});
  EXPECT_EQ(dropped.status, 0) << dropped.err;
  EXPECT_EQ(readFileBytes(dir + "/sky.im2.xbx"), original);
}

TEST_F(TexbatchPng, ADamagedPngIsRefusedAndWritesNothing) {
  struct Case {
    const char* fixture;
    const char* message;
  };
  const Case cases[] = {
      {"crc-idat.png", "damaged PNG: its IDAT chunk fails its CRC"},
      {"idat-rows-short.png", "damaged PNG: its image data holds fewer bytes than its rows"},
      {"index-past-plte.png",
       "damaged PNG: a pixel's index lies past the 2 entries of its palette"},
      {"not-png.png", "not a PNG file: it lacks the PNG signature"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string name = std::string("x.img.") + c.fixture;
    put(name, readFileBytes(std::string(HOSTILE_PNG_DIR) + "/" + c.fixture));
    const Ran imported = run({"import", name, "--platform", "pc"});
    EXPECT_EQ(imported.status, 1);
    EXPECT_EQ(imported.err, shown(name + ": " + c.message + "\n"));
    const Ran info = run({"info", name});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, shown(name + ": " + c.message + "\n"));
  }
  EXPECT_EQ(testsupport::filesIn(dir).size(), std::size(cases)) << "an output was written";
}

}  // namespace
