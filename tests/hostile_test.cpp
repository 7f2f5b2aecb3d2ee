// The hostile fixtures in tests/hostile, each run through its tool as a real process on a copy in
// a fresh folder: every refusal ends in its message and the failure verdict and writes nothing.
// make_fixtures.py beside them says how each file is built.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using testsupport::blank;
using testsupport::Bytes;
using testsupport::framed;
using testsupport::shade;

std::string message(const std::string& text) {
  return blank() + framed(text) + blank() + shade();
}

const std::string kPause = testsupport::pausePrompt(testsupport::builtTool(TEXOUT_PATH));
const std::string kSuccess = message("    File was successfully converted!    ");
const std::string kFailure = message("      Unable to convert this file!      ");

const std::string kSideTooLarge = "   ERROR: Image side over 32767px!      ";
const std::string kImageTooLarge = "  ERROR: Image is too large to convert! ";
const std::string kPaletteTooLarge = "   ERROR: Palette over 32767 bytes!     ";
const std::string kUntileable = " ERROR: Paletted sides cannot be tiled! ";
const std::string kNot32Bit = "    ERROR: File must be a 32bit TGA!    ";
const std::string kTooManyColors = "ERROR: To many colors! (256 max colors) ";
const std::string kNotXbox = " This file is not DRAV-XBOX .IMG format!";

// What the tools' console shows for text with "\n" line ends.
std::string shown(const std::string& text) {
  return testsupport::shownBy(testsupport::builtTool(TEXOUT_PATH), text);
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// Runs the tool on a copy of the fixture in a fresh folder; the folder's files afterwards go to
// `left`.
testsupport::ProcessResult runOnCopy(const char* exe, const std::string& fixture,
                                     const std::vector<std::string>& options,
                                     std::vector<std::string>& left) {
  const std::string dir = testsupport::makeTempDir();
  fs::copy_file(fs::path(HOSTILE_DIR) / fixture, fs::path(dir) / fixture);
  std::vector<std::string> args = {fixture};
  args.insert(args.end(), options.begin(), options.end());
  testsupport::ProcessResult result;
  EXPECT_TRUE(testsupport::runTool(testsupport::builtTool(exe), args, "", result, dir));
  EXPECT_EQ(result.exitCode, 0);
  left = filesIn(dir);
  fs::remove_all(dir);
  return result;
}

TEST(Hostile, EveryFixtureIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* fixture;
    const char* exe;
    std::vector<std::string> options;
    std::string refusal;
  };
  const Case cases[] = {
      {"side-32768.img.wpc", TEXOUT_PATH, {"1"}, kSideTooLarge},
      {"side-65535.img.wpc", TEXOUT_PATH, {"1"}, kSideTooLarge},
      {"height-32768.img.wpc", TEXOUT_PATH, {"1"}, kSideTooLarge},
      {"side-32768.img.xbx", TEXOUT_PATH, {"2"}, kSideTooLarge},
      {"size-32767x32767.img.wpc", TEXOUT_PATH, {"1"}, kImageTooLarge},
      {"size-23171x23171.img.wpc", TEXOUT_PATH, {"1"}, kImageTooLarge},
      {"palette-32768.img.wpc", TEXOUT_PATH, {"1"}, kPaletteTooLarge},
      {"palette-ffffffff.img.wpc", TEXOUT_PATH, {"1"}, kPaletteTooLarge},
      {"palette-32768.img.xbx", TEXOUT_PATH, {"2"}, kPaletteTooLarge},
      {"paletted-3x3.img.wpc", TEXOUT_PATH, {"1"}, kUntileable},
      {"paletted-3x8.img.wpc", TEXOUT_PATH, {"1"}, kUntileable},
      {"paletted-1025x8.img.wpc", TEXOUT_PATH, {"1"}, kUntileable},
      {"paletted-1025x1025.img.wpc", TEXOUT_PATH, {"1"}, kUntileable},
      {"pc-file.img.wpc", TEXOUT_PATH, {"2"}, kNotXbox},
      {"empty.img.xbx", TEXOUT_PATH, {"2"}, kNotXbox},
      {"depth-24.tga", TEXIN_PATH, {"1"}, kNot32Bit},
      {"depth-16.tga", TEXIN_PATH, {"2", "1"}, kNot32Bit},
      {"depth-0.tga", TEXIN_PATH, {"1"}, kNot32Bit},
      {"short-16-bytes.tga", TEXIN_PATH, {"1"}, kNot32Bit},
      {"side-32768.tga", TEXIN_PATH, {"1"}, kSideTooLarge},
      {"size-32767x32767.tga", TEXIN_PATH, {"2"}, kImageTooLarge},
      {"paletted-3x3.tga", TEXIN_PATH, {"1", "1"}, kUntileable},
      {"paletted-1025x8.tga", TEXIN_PATH, {"2", "1"}, kUntileable},
      {"colors-257-last.tga", TEXIN_PATH, {"1", "1"}, kTooManyColors},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::vector<std::string> left;
    const testsupport::ProcessResult result = runOnCopy(c.exe, c.fixture, c.options, left);
    EXPECT_TRUE(endsWith(result.out, shown(message(c.refusal) + kFailure + kPause))) << result.out;
    EXPECT_EQ(left, std::vector<std::string>{c.fixture});
  }
}

TEST(Hostile, IndicesPastThePaletteGiveTransparentBlack) {
  // Two palette entries and the indices 0 to 3: index 2 is the first past the end.
  const std::string fixture = "indices-past-palette.img.wpc";
  const std::string dir = testsupport::makeTempDir();
  fs::copy_file(fs::path(HOSTILE_DIR) / fixture, fs::path(dir) / fixture);
  testsupport::ProcessResult result;
  ASSERT_TRUE(
      testsupport::runTool(testsupport::builtTool(TEXOUT_PATH), {fixture, "1"}, "", result, dir));

  const std::string notice = message(" NOTICE: File has indices past palette! ");
  EXPECT_TRUE(endsWith(result.out, shown(notice + kSuccess + kPause))) << result.out;
  const Bytes pixels = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(testsupport::readFileBytes(dir + "/indices-past-palette.img.tga"),
            testsupport::makeTga(2, 2, pixels));
  fs::remove_all(dir);
}

}  // namespace
