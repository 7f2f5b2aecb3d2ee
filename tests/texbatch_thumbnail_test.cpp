// texbatch thumbnail as a process, as the file managers run it: each kind of texture (IMG, TGA,
// PNG), told by its content whatever its name, gives the gallery's own thumbnail at the gallery's
// size and a PNG of the asked-for sides at others; every file the gallery cannot read gives exit
// status 1, one line and no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/fixtures.h"
#include "tests/support/tgaforms.h"
#include "tests/support/tools.h"

namespace {

using testsupport::Bytes;
using testsupport::fileExists;
using testsupport::Ran;
using testsupport::readFileBytes;

const testsupport::Tool kTexbatch = testsupport::builtTool(TEXBATCH_PATH);

// The gallery's longest thumbnail side.
constexpr int kGallerySide = 160;

struct Sides {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const Sides&) const = default;
};

// A PNG's sides from its IHDR chunk, which follows the signature.
Sides pngSides(const Bytes& png) {
  if (png.size() < 24) return {};
  const auto at = [&](std::size_t i) {
    return uint32_t{png[i]} << 24 | uint32_t{png[i + 1]} << 16 | uint32_t{png[i + 2]} << 8 |
           png[i + 3];
  };
  return {at(16), at(20)};
}

// An unpaletted PC texture whose pixels differ from their neighbours, so that any box off by one
// pixel shows.
Bytes texture(int width, int height) {
  return testsupport::makeImg(true, width, height, {},
                              testsupport::patternPixels(width, height, 97));
}

class TexbatchThumbnail : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;

  Ran run(const std::vector<std::string>& args) { return testsupport::runIn(kTexbatch, args, dir); }

  std::string put(const std::string& name, const Bytes& bytes) {
    return testsupport::putIn(dir, name, bytes);
  }

  // The gallery's thumbnail and full-size PNG of each file in `folder`, by name; none for a file
  // the gallery could not read.
  std::map<std::string, std::pair<Bytes, Bytes>> gallery(const std::string& folder) {
    const Ran made = run({"gallery", folder, "-o", "g", "-q"});
    EXPECT_LE(made.status, 1) << made.err;
    std::map<std::string, std::pair<Bytes, Bytes>> pictures;
    for (const std::string& name : testsupport::filesIn(dir + "/" + folder)) {
      const std::string thumb = dir + "/g/thumbs/" + name + ".png";
      if (fileExists(thumb)) {
        pictures[name] = {readFileBytes(thumb), readFileBytes(dir + "/g/full/" + name + ".png")};
      }
    }
    return pictures;
  }
};

TEST_F(TexbatchThumbnail, EachKindGivesTheGallerysThumbnail) {
  const Bytes few = testsupport::fewColorPicture(300, 7);
  // PNG files as texbatch exports them: RGBA of an unpaletted texture, a palette PNG of a
  // paletted one.
  put("src/soft.img.wpc", texture(300, 200));
  put("src/sample.img.wpc", readFileBytes(std::string(SAMPLES_DIR) + "/sample.img.wpc"));
  const Ran exported = run({"export", "--format", "png", "src", "-o", "png", "-q"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  struct Case {
    const char* name;
    Bytes file;
  };
  const std::vector<Case> cases = {
      {"rgba.png", readFileBytes(dir + "/png/soft.img.png")},
      {"palette.png", readFileBytes(dir + "/png/sample.img.png")},
      {"sample.img.wpc", readFileBytes(std::string(SAMPLES_DIR) + "/sample.img.wpc")},
      {"sample.img.xbx", readFileBytes(std::string(SAMPLES_DIR) + "/sample.img.xbx")},
      {"large.img.wpc", texture(300, 200)},
      {"one.img.wpc", texture(1, 1)},
      {"tall.img.wpc", texture(1, 4096)},
      {"wide.img.wpc", texture(4096, 1)},
      {"soft.tga", testsupport::makeTga(300, 7, few)},
      {"rle.tga", testsupport::makeTga(300, 7, few, {.rle = true, .topLeft = true})},
  };
  for (const Case& c : cases) put("in/" + std::string(c.name), c.file);
  const auto pictures = gallery("in");
  ASSERT_EQ(pictures.size(), cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& [thumb, full] = pictures.at(c.name);
    // Under a name that says nothing, as GNOME hands it a copy; the other kind's name misleads.
    const std::string copy = put(
        std::string("copy/") + (std::string(c.name).ends_with(".img.wpc") ? "x.tga" : "x.img.wpc"),
        c.file);
    const Ran atGallerySide = run({"thumbnail", copy, "t.png", std::to_string(kGallerySide)});
    ASSERT_EQ(atGallerySide.status, 0) << atGallerySide.err;
    EXPECT_EQ(atGallerySide.out + atGallerySide.err, "");
    EXPECT_EQ(readFileBytes(dir + "/t.png"), thumb);
    // A side larger than the picture's keeps the picture whole: the gallery's full-size PNG.
    ASSERT_EQ(run({"thumbnail", copy, "t.png", "32767"}).status, 0);
    EXPECT_EQ(readFileBytes(dir + "/t.png"), full);
  }
  // Other sides: the longer one as asked, the other in proportion, at least 1; OUT replaced.
  const struct {
    const char* name;
    std::vector<std::string> size;
    Sides want;
  } sized[] = {
      {"large.img.wpc", {}, {256, 171}},    {"large.img.wpc", {"7"}, {7, 5}},
      {"tall.img.wpc", {}, {1, 256}},       {"wide.img.wpc", {"1"}, {1, 1}},
      {"sample.img.wpc", {"16"}, {16, 12}}, {"one.img.wpc", {"1"}, {1, 1}},
      {"soft.tga", {"100"}, {100, 2}},      {"rgba.png", {"30"}, {30, 20}},
  };
  for (const auto& s : sized) {
    SCOPED_TRACE(s.name + (s.size.empty() ? std::string() : " " + s.size[0]));
    std::vector<std::string> args = {"thumbnail", "in/" + std::string(s.name), "t.png"};
    args.insert(args.end(), s.size.begin(), s.size.end());
    ASSERT_EQ(run(args).status, 0);
    EXPECT_EQ(pngSides(readFileBytes(dir + "/t.png")), s.want);
  }
}

TEST_F(TexbatchThumbnail, WhatTheGalleryCannotReadFailsWithOneLineAndNoFile) {
  for (const std::string folder : {HOSTILE_DIR, HOSTILE_PNG_DIR}) {
    for (const std::string& name : testsupport::filesIn(folder)) {
      if (!name.ends_with(".py")) put("in/" + name, readFileBytes(folder + "/" + name));
    }
  }
  put("in/notes.img.wpc", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  put("in/empty.tga", {});
  const Bytes sample = readFileBytes(std::string(SAMPLES_DIR) + "/sample.img.wpc");
  put("in/cut.img.wpc", Bytes(sample.begin(), sample.begin() + 100));
  const auto pictures = gallery("in");
  // Among them, files of each kind that no reader takes.
  for (const char* name : {"notes.img.wpc", "empty.tga", "cut.img.wpc", "cut-in-stream.img.wpc",
                           "side-32768.tga", "crc-ihdr.png", "idat-rows-short.png"}) {
    EXPECT_EQ(pictures.count(name), 0u) << name;
  }
  std::filesystem::create_directory(dir + "/out");
  for (const std::string& name : testsupport::filesIn(dir + "/in")) {
    SCOPED_TRACE(name);
    const Ran r = run({"thumbnail", "in/" + name, "out/t.png", std::to_string(kGallerySide)});
    const auto picture = pictures.find(name);
    if (picture != pictures.end()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(readFileBytes(dir + "/out/t.png"), picture->second.first);
      std::filesystem::remove(dir + "/out/t.png");
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // One line, naming the file.
    const std::string lead = testsupport::shownBy(kTexbatch, "texbatch: in/" + name + ": ");
    EXPECT_EQ(r.err.rfind(lead, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_FALSE(fileExists(dir + "/out/t.png"));
  }
  // Nothing was left in the output's folder, not even a temporary file.
  EXPECT_EQ(testsupport::filesIn(dir + "/out"), std::vector<std::string>{});
}

TEST_F(TexbatchThumbnail, NoOutputWhenItCannotBeRead) {
  const std::string in = put("a.img.wpc", texture(4, 4));
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"thumbnail", "missing.img.wpc", "t.png"}, "texbatch: missing.img.wpc: cannot open it"},
      {{"thumbnail", "a.img.wpc", "no/such/folder/t.png"},
       "texbatch: no/such/folder/t.png: cannot write it"},
      // OUT naming IN, by any name, is refused before the texture is lost.
      {{"thumbnail", "a.img.wpc", "a.img.wpc"},
       "texbatch: a.img.wpc: cannot write it: it is the texture a.img.wpc itself"},
      {{"thumbnail", "a.img.wpc", "./a.img.wpc", "64"},
       "texbatch: ./a.img.wpc: cannot write it: it is the texture a.img.wpc itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Ran r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(testsupport::shownBy(kTexbatch, c.line), 0), 0u) << r.err;
  }
  EXPECT_EQ(testsupport::filesIn(dir), std::vector<std::string>{"a.img.wpc"});
  EXPECT_EQ(readFileBytes(in), texture(4, 4));
}

// On Linux the file managers' thumbnails come with the package; Explorer's registration is
// Windows' alone (its own test runs it under wine).
TEST_F(TexbatchThumbnail, RegisteringIsForWindows) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "registered under wine by its own test";
  for (const char* step : {"--register", "--unregister"}) {
    const Ran r = run({step});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("texbatch: ") + step +
                         " is for Windows Explorer; on Linux the texconv package installs the "
                         "thumbnailer for GNOME's file manager\n");
  }
}

}  // namespace
