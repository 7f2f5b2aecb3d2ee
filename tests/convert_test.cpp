// Both converters in process: their console output by case, the files they write, round trips
// and the refusals of values the tools do not hold.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <span>
#include <string>
#include <unordered_set>

#include "convert/files.h"
#include "platform/files.h"
#include "platform/mapped.h"
#include "shell/report.h"
#include "tests/support/console_texts.h"
#include "tests/support/fixtures.h"
#include "tests/support/reference.h"

namespace {

using testsupport::boxed;
using testsupport::Bytes;
using testsupport::exportDetails;
using testsupport::importDetails;
using testsupport::message;
namespace lines = testsupport::lines;

struct Result {
  bool ok = false;
  std::string out;
};

Result runExport(const std::string& path, bool pc) {
  Result result;
  shell::Console console{&result.out};
  result.ok = shell::exportToConsole({path, pc, false}, console);
  return result;
}

Result runImport(const std::string& path, bool pc, bool paletted) {
  Result result;
  shell::Console console{&result.out};
  result.ok = shell::importToConsole({path, pc, paletted}, console);
  return result;
}

const std::string kNotPc = boxed(lines::kNotPc);
const std::string kChecking = message(lines::kChecking);
const std::string kNotXbox = message(lines::kNotXbox);

Bytes tgaOf(int width, int height, const Bytes& pixels) {
  return testsupport::makeTga(width, height, pixels);
}

std::size_t distinctColors(const Bytes& pixels) {
  std::unordered_set<uint32_t> colors;
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    colors.insert(uint32_t{pixels[i]} | uint32_t{pixels[i + 1]} << 8 |
                  uint32_t{pixels[i + 2]} << 16 | uint32_t{pixels[i + 3]} << 24);
  }
  return colors.size();
}

class Converters : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;
  std::string path(const std::string& name) const { return dir + "/" + name; }
  std::string put(const std::string& name, const Bytes& bytes) const {
    testsupport::writeFileBytes(path(name), bytes);
    return path(name);
  }
};

TEST_F(Converters, ExportPrintsTheBlocksOfEachCase) {
  const Bytes pixels = testsupport::patternPixels(3, 2, 6);
  const Bytes pcFile = testsupport::makeImg(true, 3, 2, {}, pixels);
  const Bytes xboxFile = testsupport::makeImg(false, 3, 2, {}, pixels);
  Bytes neither = pcFile;
  neither[0] = 0;
  struct Case {
    const char* name;
    bool pc;
    const Bytes* file;
    std::string want;
    bool wantOk;
  };
  const Case cases[] = {
      {"PC file, PC chosen", true, &pcFile, exportDetails(true, 3, 2), true},
      {"not a PC file, PC chosen", true, &neither, kNotPc + exportDetails(true, 3, 2), true},
      {"PC file, Xbox chosen", false, &pcFile, kChecking + kNotXbox, false},
      {"Xbox file, Xbox chosen", false, &xboxFile, kNotPc + kChecking + exportDetails(false, 3, 2),
       true},
      {"neither, Xbox chosen", false, &neither, kNotPc + kChecking + kNotXbox, false},
  };
  for (const Case& c : cases) {
    const std::string input = put("case.img.wpc", *c.file);
    std::remove(path("case.img.tga").c_str());
    const Result result = runExport(input, c.pc);
    EXPECT_EQ(result.out, c.want) << c.name;
    EXPECT_EQ(result.ok, c.wantOk) << c.name;
    EXPECT_EQ(testsupport::fileExists(path("case.img.tga")), c.wantOk) << c.name;
  }
  for (const std::string& unopenable : {path("missing.img.wpc"), dir}) {
    const Result result = runExport(unopenable, true);
    EXPECT_FALSE(result.ok) << unopenable;
    EXPECT_EQ(result.out, message(lines::kOpenFailed)) << unopenable;
  }
}

TEST_F(Converters, ExportCopiesAnUnpalettedBodyIntoATga) {
  const Bytes pixels = testsupport::patternPixels(256, 256, 1000);
  const std::string input = put("sky.img.wpc", testsupport::makeImg(true, 256, 256, {}, pixels));
  ASSERT_TRUE(runExport(input, true).ok);
  EXPECT_EQ(testsupport::readFileBytes(path("sky.img.tga")), tgaOf(256, 256, pixels));
}

TEST_F(Converters, ExportOfShortOrOddFiles) {
  // An empty file read as PC: zeros throughout, a 0 x 0 TGA of header and footer.
  Result result = runExport(put("empty.img.wpc", {}), true);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.out, kNotPc + exportDetails(true, 0, 0));
  EXPECT_EQ(testsupport::readFileBytes(path("empty.img.tga")), tgaOf(0, 0, {}));

  result = runExport(put("empty.img.xbx", {}), false);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.out, kNotPc + kChecking + kNotXbox);

  // A palette size of 1 to 3 bytes makes no palette entry: the body starts at byte 28.
  const Bytes pixels = testsupport::patternPixels(2, 2, 4);
  for (int paletteBytes = 1; paletteBytes <= 3; ++paletteBytes) {
    Bytes file = testsupport::makeImg(true, 2, 2, {}, pixels);
    file[8] = static_cast<uint8_t>(paletteBytes);
    ASSERT_TRUE(runExport(put("odd.img.wpc", file), true).ok) << paletteBytes;
    EXPECT_EQ(testsupport::readFileBytes(path("odd.img.tga")), tgaOf(2, 2, pixels)) << paletteBytes;
  }

  // A body cut short: the missing pixels are zeros.
  Bytes cut = testsupport::makeImg(true, 2, 2, {}, pixels);
  cut.resize(cut.size() - 6);
  ASSERT_TRUE(runExport(put("cut.img.wpc", cut), true).ok);
  Bytes want = pixels;
  std::fill(want.end() - 6, want.end(), 0);
  EXPECT_EQ(testsupport::readFileBytes(path("cut.img.tga")), tgaOf(2, 2, want));
}

TEST_F(Converters, ExportOfShortPalettedFilesReadsZeros) {
  const Bytes a = {1, 2, 3, 4};
  const Bytes b = {5, 6, 7, 8};
  Bytes palette = a;
  palette.insert(palette.end(), b.begin(), b.end());
  const Bytes file = testsupport::makeImg(true, 4, 4, palette, Bytes(16, 1));

  // The last six stream bytes are missing: steps 10 to 15 of the 4 x 4 block select entry 0.
  Bytes cut(file.begin(), file.end() - 6);
  ASSERT_TRUE(runExport(put("cut.img.wpc", cut), true).ok);
  Bytes want;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      const bool missing = row == 3 || (row == 2 && column >= 2);
      want.insert(want.end(), missing ? a.begin() : b.begin(), missing ? a.end() : b.end());
    }
  }
  EXPECT_EQ(testsupport::readFileBytes(path("cut.img.tga")), tgaOf(4, 4, want));

  // Cut inside the palette: no index byte is read, so every pixel is entry 0.
  Bytes inPalette(file.begin(), file.begin() + 28 + 5);
  ASSERT_TRUE(runExport(put("pal.img.wpc", inPalette), true).ok);
  want.clear();
  for (int i = 0; i < 16; ++i) want.insert(want.end(), a.begin(), a.end());
  EXPECT_EQ(testsupport::readFileBytes(path("pal.img.tga")), tgaOf(4, 4, want));
}

TEST_F(Converters, AnOutputThatCannotBeWrittenIsReported) {
  const Bytes pixels = testsupport::patternPixels(2, 2, 4);
  ASSERT_EQ(::mkdir(path("d.img.tga").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(path("d.im2.wpc").c_str(), 0755), 0);
  const std::string want = message(lines::kWriteFailed);
  const Result exported =
      runExport(put("d.img.wpc", testsupport::makeImg(true, 2, 2, {}, pixels)), true);
  EXPECT_FALSE(exported.ok);
  EXPECT_EQ(exported.out, exportDetails(true, 2, 2) + want);
  const Result refused = runImport(put("d.img.tgx", tgaOf(2, 2, pixels)), true, false);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.out, importDetails(true, 2, 2, false) + want);
}

TEST_F(Converters, ExportReplacesAnInputThatAlreadyEndsInTga) {
  const Bytes pixels = testsupport::patternPixels(4, 3, 5);
  const std::string input = put("old.tga", testsupport::makeImg(true, 4, 3, {}, pixels));
  ASSERT_TRUE(runExport(input, true).ok);
  EXPECT_EQ(testsupport::readFileBytes(input), tgaOf(4, 3, pixels));
}

TEST_F(Converters, ImportWritesTheHeaderAndPixelsUnchanged) {
  const Bytes pixels = testsupport::patternPixels(2, 2, 4);
  const std::string input = put("a.img.tga", tgaOf(2, 2, pixels));
  for (bool pc : {true, false}) {
    const Result result = runImport(input, pc, false);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.out, importDetails(pc, 2, 2, false));
    const std::string output = path(pc ? "a.im2.wpc" : "a.im2.xbx");
    EXPECT_EQ(testsupport::readFileBytes(output), testsupport::makeImg(pc, 2, 2, {}, pixels));
  }
  EXPECT_EQ(testsupport::readFileBytes(input), tgaOf(2, 2, pixels));
}

TEST_F(Converters, ImportRefusesWhatItCannotRead) {
  const std::string notDeep = message(lines::kNot32Bit);
  const std::string notTrueColor = message(lines::kNotTrueColor);
  const Bytes plain = tgaOf(2, 2, testsupport::patternPixels(2, 2, 4));
  auto withType = [&](uint8_t type, uint8_t depth) {
    Bytes file = plain;
    file[2] = type;
    file[16] = depth;
    return file;
  };
  struct Case {
    const char* name;
    std::string input;
    std::string want;
  };
  const Case cases[] = {
      {"24-bit", put("deep.tga", withType(2, 24)), notDeep},
      {"shorter than its depth byte", put("tiny.tga", Bytes(16, 0)), notDeep},
      {"missing", path("missing.tga"), message(lines::kOpenFailed)},
      // Only true-colour images, raw (2) or run-length (10), hold BGRA pixels; the depth is
      // looked at first.
      {"24-bit grey", put("grey24.tga", withType(3, 24)), notDeep},
      {"32-bit grey", put("grey.tga", withType(3, 32)), notTrueColor},
      {"32-bit run-length grey", put("greyrle.tga", withType(11, 32)), notTrueColor},
      {"32-bit colour-mapped", put("mapped.tga", withType(1, 32)), notTrueColor},
      {"32-bit run-length colour-mapped", put("mappedrle.tga", withType(9, 32)), notTrueColor},
      {"no image data", put("none.tga", withType(0, 32)), notTrueColor},
      {"Huffman-coded colour-mapped", put("huffman.tga", withType(32, 32)), notTrueColor},
  };
  for (const Case& c : cases) {
    for (bool paletted : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (paletted ? ", paletted" : ""));
      const Result result = runImport(c.input, true, paletted);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.out, c.want);
      EXPECT_FALSE(testsupport::fileExists(convert::importName(c.input, true)));
    }
  }
}

TEST_F(Converters, ImportOfAnEmptyImageWritesTheHeaderAlone) {
  for (bool paletted : {false, true}) {
    const std::string input = put("flat.img.tga", tgaOf(0, 7, {}));
    const Result result = runImport(input, true, paletted);
    EXPECT_TRUE(result.ok) << paletted;
    EXPECT_EQ(result.out, importDetails(true, 0, 7, paletted));
    EXPECT_EQ(testsupport::readFileBytes(path("flat.im2.wpc")),
              testsupport::makeImg(true, 0, 7, {}, {}))
        << paletted;
  }
}

// One picture stored in every form that paint programs write gives the same IMG file, paletted
// or not: the pixels after any image ID and colour map, decoded, and put bottom row first, left
// to right. The paletted canvas is padded with the bottom-left pixel whatever pixel the file
// stores first.
TEST_F(Converters, EveryTgaFormOfAPictureImportsAlike) {
  constexpr int width = 37;
  constexpr int height = 11;
  Bytes pixels = testsupport::patternPixels(width, height, 9);
  // A run over the ends of the first rows; the pixels elsewhere differ from their neighbours, so
  // the raw packets between the runs cross the ends of rows as well.
  std::fill(pixels.begin() + 40 * 4, pixels.begin() + 120 * 4, 0x5A);
  // Each corner its own colour, so that padding with the wrong one shows.
  constexpr int corners[] = {0, width - 1, width * (height - 1), width * height - 1};
  for (int k = 0; k < 4; ++k) {
    std::fill_n(pixels.begin() + corners[k] * 4, 4, static_cast<uint8_t>(0xE0 + k));
  }
  struct Case {
    const char* name;
    testsupport::TgaForm form;
  };
  const Case cases[] = {
      {"plain", {}},
      {"run-length", {.rle = true}},
      {"top-left", {.topLeft = true}},
      {"run-length top-left", {.rle = true, .topLeft = true}},
      {"right-to-left", {.rightToLeft = true}},
      {"run-length top-right", {.rle = true, .topLeft = true, .rightToLeft = true}},
      {"top-left with 4 alpha bits (0x24)", {.topLeft = true, .alphaBits = 4}},
      {"no alpha bits", {.alphaBits = 0}},
      {"image ID", {.idLength = 5}},
      {"colour map of three 24-bit entries", {.colorMapLength = 3}},
      {"colour map of five 15-bit entries", {.colorMapLength = 5, .colorMapBits = 15}},
      {"image ID, colour map, run-length",
       {.rle = true, .idLength = 5, .colorMapLength = 2, .colorMapBits = 32}},
      {"no footer", {.footer = false}},
  };
  const std::string plain = put("plain.img.tga", testsupport::makeTga(width, height, pixels));
  for (bool paletted : {false, true}) {
    Bytes want = testsupport::makeImg(false, width, height, {}, pixels);
    if (paletted) {
      ASSERT_TRUE(runImport(plain, false, true).ok);
      want = testsupport::readFileBytes(path("plain.im2.xbx"));
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (paletted ? ", paletted" : ""));
      const std::string input =
          put("form.img.tga", testsupport::makeTga(width, height, pixels, c.form));
      ASSERT_TRUE(runImport(input, false, paletted).ok);
      EXPECT_EQ(testsupport::readFileBytes(path("form.im2.xbx")), want);
    }
  }
}

TEST_F(Converters, ShortPathsAreRefusedBeforeAnythingIsRead) {
  const std::string want = message(lines::kNameTooShort);
  for (const char* name : {"", "a", "ab"}) {
    Result result = runExport(name, true);
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.out, want) << name;
  }
  for (const char* name : {"", "a", "abcd"}) {
    Result result = runImport(name, true, false);
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.out, want) << name;
  }
}

TEST_F(Converters, RoundTripsGiveBackEveryPixel) {
  struct Case {
    int width, height, colors;
  };
  const Case cases[] = {{1, 1, 1},       {2, 2, 3},      {4, 4, 16},     {5, 5, 7},
                        {8, 8, 64},      {12, 5, 60},    {20, 100, 256}, {100, 60, 16},
                        {600, 600, 256}, {8, 1024, 200}, {1024, 8, 255}, {1024, 1024, 256},
                        {1, 3, 2},       {3, 1, 2},      {2048, 8, 100}};
  for (const Case& c : cases) {
    const Bytes pixels = testsupport::patternPixels(c.width, c.height, c.colors);
    const Bytes tga = tgaOf(c.width, c.height, pixels);
    const std::string input = put("pic.img.tga", tga);
    const std::size_t pixelCount = static_cast<std::size_t>(c.width) * c.height;
    const testsupport::ReferenceCanvas canvas = testsupport::referenceCanvas(c.width, c.height);
    const std::size_t palettedSize = 28 + 4 * distinctColors(pixels) + canvas.width * canvas.height;
    for (bool pc : {true, false}) {
      for (bool paletted : {false, true}) {
        const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height) +
                                 (pc ? " PC" : " Xbox") + (paletted ? " paletted" : "");
        const std::string img = path(pc ? "pic.im2.wpc" : "pic.im2.xbx");
        ASSERT_TRUE(runImport(input, pc, paletted).ok) << what;
        const std::size_t wantSize = paletted ? palettedSize : 28 + 4 * pixelCount;
        EXPECT_EQ(testsupport::readFileBytes(img).size(), wantSize) << what;

        const Result back = runExport(img, pc);
        ASSERT_TRUE(back.ok) << what;
        EXPECT_EQ(back.out.find("indices past"), std::string::npos) << what;
        EXPECT_TRUE(testsupport::readFileBytes(path("pic.im2.tga")) == tga) << what;
      }
    }
  }
}

// A large input of bytes none of which is zero, so that zeros read in their place stand out.
testsupport::Bytes patternBytes() {
  testsupport::Bytes bytes(1 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 251 + 1);
  return bytes;
}

// A large input that the conversion reads stays mapped: one cut short while mapped reads as
// zeros from its new end on (a fault would end this test program), whether the cut falls on a
// page boundary or inside a page, and the file's size then tells that it was cut; a small one is
// read into memory.
TEST(MappedInput, ACutFileReadsAsZerosPastItsNewEnd) {
  const testsupport::TempDir dir;
  const std::string path = dir / "input.bin";
  const testsupport::Bytes file = patternBytes();
  for (const std::size_t cut :
       {std::size_t{0}, std::size_t{4096 * 5}, std::size_t{100001}, file.size() - 1}) {
    SCOPED_TRACE(cut);
    testsupport::writeFileBytes(path, file);
    platform::InputFile input;
    ASSERT_FALSE(platform::openInput(path, input).failed());
    platform::InputBytes bytes;
    ASSERT_FALSE(platform::readInputMapped(input, UINT64_MAX, bytes).failed());
    ASSERT_NE(bytes.mapping, nullptr);
    EXPECT_EQ(platform::mappedInputShrankTo(bytes), std::nullopt);
    std::filesystem::resize_file(path, cut);
    // The cut is seen by its size, a cut inside the last page (no fault, zeros) too.
    EXPECT_EQ(platform::mappedInputShrankTo(bytes), cut);
    ASSERT_EQ(bytes.bytes.size(), file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut),
                           bytes.bytes.begin()));
    // The rest of the page that holds the new end reads as zeros, and so does every later page.
    EXPECT_TRUE(std::all_of(bytes.bytes.begin() + static_cast<std::ptrdiff_t>(cut),
                            bytes.bytes.end(), [](uint8_t b) { return b == 0; }));
  }
  testsupport::writeFileBytes(path, testsupport::Bytes(1000, 7));
  platform::InputFile small;
  ASSERT_FALSE(platform::openInput(path, small).failed());
  platform::InputBytes bytes;
  ASSERT_FALSE(platform::readInputMapped(small, UINT64_MAX, bytes).failed());
  EXPECT_EQ(bytes.mapping, nullptr);
  EXPECT_EQ(platform::mappedInputShrankTo(bytes), std::nullopt);
  EXPECT_EQ(testsupport::Bytes(bytes.bytes.begin(), bytes.bytes.end()),
            testsupport::Bytes(1000, 7));
}

// A head read then the whole input: small files are read whole with the head, large ones are
// left for the read that follows; either way the head has zeros past the end, and the input is
// its bytes up to the limit.
TEST(InputFile, TheHeadThenTheInputGiveTheFilesBytes) {
  const testsupport::TempDir dir;
  const std::string path = dir / "input.bin";
  for (const std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{28},
                                 std::size_t{4888}, std::size_t{65536}, std::size_t{65537}}) {
    testsupport::Bytes file(size);
    for (std::size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i % 253 + 1);
    testsupport::writeFileBytes(path, file);
    for (const uint64_t limit : {uint64_t{UINT64_MAX}, uint64_t{20}, uint64_t{4000}}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, limit " + std::to_string(limit));
      platform::InputFile input;
      ASSERT_FALSE(platform::openInput(path, input).failed());
      std::array<uint8_t, 28> head{};
      ASSERT_FALSE(platform::readHead(input, head).failed());
      for (std::size_t i = 0; i < head.size(); ++i) EXPECT_EQ(head[i], i < size ? file[i] : 0);
      platform::InputBytes bytes;
      ASSERT_FALSE(platform::readInput(input, limit, false, bytes).failed());
      const auto want = static_cast<std::ptrdiff_t>(std::min<uint64_t>(size, limit));
      EXPECT_EQ(testsupport::Bytes(bytes.bytes.begin(), bytes.bytes.end()),
                testsupport::Bytes(file.begin(), file.begin() + want));
    }
  }
}

// The writer keeps the folder of its last write open; a folder removed and made again under the
// same name, or renamed away and replaced, takes the next write all the same, and the folder
// left over holds nothing of it.
TEST(OutputFolder, AFolderMadeAgainUnderItsNameTakesTheNextWrite) {
  const testsupport::TempDir dir;
  const std::string folder = dir / "out";
  const testsupport::Bytes bytes(100, 5);
  const std::span<const uint8_t> span(bytes);
  const platform::Piece pieces[] = {platform::fromMemory(span)};
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "renamed away" : "removed");
    std::filesystem::create_directory(folder);
    ASSERT_FALSE(platform::writeFile(folder + "/a.bin", pieces).failed());
    if (renamed) {
      std::filesystem::rename(folder, dir / "old");
    } else {
      std::filesystem::remove_all(folder);
    }
    std::filesystem::create_directory(folder);
    ASSERT_FALSE(platform::writeFile(folder + "/b.bin", pieces).failed());
    EXPECT_EQ(testsupport::readFileBytes(folder + "/b.bin"), bytes);
    if (renamed) {
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "old"),
                              std::filesystem::directory_iterator()),
                1);
      std::filesystem::remove_all(dir / "old");
    }
    std::filesystem::remove_all(folder);
  }
}

// A body only copied stays in a mapping that the program never reads itself; copyPieceBytes
// reads its bytes from the file, so that a file cut short meanwhile fails the copy (reading the
// mapping would end this test program) and a whole one gives its bytes at any offset.
TEST(MappedInput, CopyOnlyBytesAreCopiedFromTheFileOrRefusedWhenItIsCut) {
  const testsupport::TempDir dir;
  const std::string path = dir / "input.bin";
  const testsupport::Bytes file = patternBytes();
  testsupport::writeFileBytes(path, file);
  platform::InputFile input;
  ASSERT_FALSE(platform::openInput(path, input).failed());
  platform::InputBytes bytes;
  ASSERT_FALSE(platform::readInput(input, UINT64_MAX, true, bytes).failed());
  ASSERT_EQ(bytes.bytes.size(), file.size());
  testsupport::Bytes part(5000);
  ASSERT_TRUE(platform::copyPieceBytes(bytes.bytes.subspan(70001, part.size()), part));
  EXPECT_TRUE(std::equal(part.begin(), part.end(), file.begin() + 70001));
  EXPECT_FALSE(platform::copyPieceBytes(bytes.bytes.first(10), part)) << "sizes differ";
  std::filesystem::resize_file(path, 100000);
  const bool mapped = bytes.mapping != nullptr;
  EXPECT_EQ(platform::copyPieceBytes(bytes.bytes.subspan(98000, part.size()), part), !mapped);
  ASSERT_TRUE(platform::copyPieceBytes(bytes.bytes.first(part.size()), part));
  EXPECT_TRUE(std::equal(part.begin(), part.end(), file.begin()));
}

// Copied bytes go out at any shift between their place in the input and in the output, some
// through a buffer (on processors whose copy is slow at those shifts), each byte for byte; a
// file cut short meanwhile fails the write and leaves no output.
TEST(MappedInput, CopyOnlyBytesAreWrittenAtAnyShiftOrRefusedWhenTheFileIsCut) {
  const testsupport::TempDir dir;
  const std::string path = dir / "input.bin";
  const std::string out = dir / "out.bin";
  const testsupport::Bytes file = patternBytes();
  testsupport::writeFileBytes(path, file);
  platform::InputFile input;
  ASSERT_FALSE(platform::openInput(path, input).failed());
  platform::InputBytes bytes;
  ASSERT_FALSE(platform::readInput(input, UINT64_MAX, true, bytes).failed());
  const testsupport::Bytes head(64, 9);
  for (const std::size_t from : {std::size_t{0}, std::size_t{18}, std::size_t{4096 + 28}}) {
    for (const std::size_t headBytes : {std::size_t{0}, std::size_t{10}, std::size_t{28},
                                        std::size_t{31}, std::size_t{32}, std::size_t{63}}) {
      SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(headBytes));
      const std::span<const uint8_t> copied = bytes.bytes.subspan(from, 700001);
      const std::array<platform::Piece, 2> pieces = {
          platform::fromMemory(std::span(head).first(headBytes)), platform::fromMemory(copied)};
      ASSERT_FALSE(platform::writeFile(out, pieces).failed());
      testsupport::Bytes want(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(headBytes));
      want.insert(want.end(), file.begin() + static_cast<std::ptrdiff_t>(from),
                  file.begin() + static_cast<std::ptrdiff_t>(from + copied.size()));
      EXPECT_TRUE(testsupport::readFileBytes(out) == want);
    }
  }
  std::filesystem::remove(out);
  std::filesystem::resize_file(path, 300000);
  for (const std::size_t headBytes : {std::size_t{0}, std::size_t{10}}) {
    const std::array<platform::Piece, 2> pieces = {
        platform::fromMemory(std::span(head).first(headBytes)),
        platform::fromMemory(bytes.bytes.subspan(18, 700001))};
    EXPECT_TRUE(platform::writeFile(out, pieces).failed()) << headBytes;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
