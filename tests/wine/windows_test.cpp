// What only the Windows programs do, run under wine: paths counted in characters, and files
// with the read-only attribute.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/console_texts.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/tools.h"

namespace {

using testsupport::Bytes;

const testsupport::Tool kTexout = testsupport::builtTool(TEXOUT_PATH);
const testsupport::Tool kTexin = testsupport::builtTool(TEXIN_PATH);

using testsupport::filesIn;
namespace lines = testsupport::lines;

bool shows(const std::string& out, const std::string& text) {
  return out.find(testsupport::shownBy(kTexout, testsupport::framed(text))) != std::string::npos;
}

class Windows : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;
  Bytes pixels = testsupport::patternPixels(2, 2, 4);

  std::string run(const testsupport::Tool& tool, const std::vector<std::string>& args) {
    testsupport::ProcessResult result;
    EXPECT_TRUE(testsupport::runTool(tool, args, "", result, dir));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  }
};

// The output name replaces characters counted from the end of the path, as the system counts
// them: a name whose end is not ASCII keeps whole characters, and a path in the ANSI code page
// (here 1252) gets the name it always got.
TEST_F(Windows, OutputNamesCountCharactersNotBytes) {
  struct Case {
    const testsupport::Tool& tool;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {kTexin, "картинка", "кар2иwpc"},   {kTexin, "café.tga", "caf2.wpc"},
      {kTexin, "éèêë", "éèêë"},  // four characters: too short for texin's name, nothing written
      {kTexout, "テクスチャ", "テクtga"}, {kTexout, "façade", "façtga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const bool texin = &c.tool == &kTexin;
    testsupport::writeFileBytes(
        dir + "/" + c.input,
        texin ? testsupport::makeTga(2, 2, pixels) : testsupport::makeImg(true, 2, 2, {}, pixels));
    const std::string out = run(c.tool, {c.input, "1"});
    std::vector<std::string> want = {c.input};
    if (c.output != c.input) {
      EXPECT_TRUE(shows(out, lines::kSuccess));
      EXPECT_EQ(testsupport::readFileBytes(dir + "/" + c.output),
                texin ? testsupport::makeImg(true, 2, 2, {}, pixels)
                      : testsupport::makeTga(2, 2, pixels));
      want.push_back(c.output);
    } else {
      EXPECT_TRUE(shows(out, lines::kNameTooShort));
      EXPECT_TRUE(shows(out, lines::kFailure));
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(filesIn(dir), want);
    for (const std::string& name : want) std::filesystem::remove(dir + "/" + name);
  }
}

// A target with the read-only attribute (wine keeps it as a file with no write permission, as
// "attrib +r" leaves it) is refused with the write error before anything is written; the file
// keeps its bytes and its attribute.
TEST_F(Windows, AReadOnlyTargetIsRefusedAndKept) {
  struct Case {
    const testsupport::Tool& tool;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {kTexout, "a.img.wpc", "a.img.tga"},
      {kTexin, "b.img.tga", "b.im2.wpc"},
  };
  testsupport::writeFileBytes(dir + "/a.img.wpc", testsupport::makeImg(true, 2, 2, {}, pixels));
  testsupport::writeFileBytes(dir + "/b.img.tga", testsupport::makeTga(2, 2, pixels));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string target = dir + "/" + c.output;
    const Bytes old(100, 0xEE);
    testsupport::writeFileBytes(target, old);
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    const std::vector<std::string> before = filesIn(dir);
    const std::string out = run(c.tool, {c.input, "1"});
    EXPECT_TRUE(shows(out, lines::kWriteFailed));
    EXPECT_TRUE(shows(out, lines::kFailure));
    EXPECT_EQ(testsupport::readFileBytes(target), old);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    EXPECT_EQ(filesIn(dir), before);
  }
}

}  // namespace
