// Both tools run as real processes: their standard output byte for byte on every path through
// the entry point, and the refusals that only a whole run shows.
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
using testsupport::framed;
using testsupport::message;
using testsupport::messageBlock;
namespace lines = testsupport::lines;

const testsupport::Tool kTexout = testsupport::builtTool(TEXOUT_PATH);
// Made from texout but expected from texin as well, as is the conversion in shown. Both tools must
// therefore be built for the same platform.
const std::string kPause = testsupport::pausePrompt(kTexout);
const std::string kSuccess = message(lines::kSuccess);
const std::string kFailure = message(lines::kFailure);
const std::string kNoFile = message(lines::kNoFile);

const std::string kTexoutBanner = testsupport::banner(true);
const std::string kTexinBanner = testsupport::banner(false);
const std::string kTexoutPrompt = messageBlock(framed("    What Platform is this file from?    ") +
                                               framed("          (DRAV-PC.img.wpc = 1)         ") +
                                               framed("         (DRAV-XBOX.img.xbx = 2)        "));
const std::string kTexinPrompt = messageBlock(framed("     Choose Platform to Convert to?     ") +
                                              framed("      DRAV-PC = 1 or DRAV-XBOX = 2      "));
// The usage text ends the output: the cases that expect it add no pause prompt after it.
const std::string kTexoutUsage =
    "USAGE: texout.exe [input.img] [game]\ngame\tFor DRAV-PC or DRAV-XBOX? 1/2\n";
const std::string kTexinUsage =
    "+ USAGE: texin.exe [input.tga] [game] [compress]\n\n    game\tFor DRAV-PC or DRAV-XBOX? 1/2\n";

// texout on a 2 x 2 PC file: what each platform choice prints.
const std::string kExportAsPc = testsupport::exportDetails(true, 2, 2) + kSuccess;
// The file is a PC one, so choosing Xbox runs the check, reports the mismatch and ends in failure.
const std::string kExportAsXbox = message(lines::kChecking) + message(lines::kNotXbox) + kFailure;

// Fixes the size at 2x2, that of the fixture's image, and adds the success message. Unlike
// texout's check of its input, both platform choices succeed here, because they select the format
// to write.
std::string importDetails(bool pc, bool compressed) {
  return testsupport::importDetails(pc, 2, 2, compressed) + kSuccess;
}

using testsupport::filesIn;

// What the tools' console shows for text with "\n" line ends.
std::string shown(const std::string& text) {
  return testsupport::shownBy(kTexout, text);
}

// Gives each test a temporary folder of its own with one small input for each tool. The tools are
// started in that folder, so the tests can pass bare file names and find the output under dir.
class Tools : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  // Refers to the path inside temp, so temp has to stay declared before it.
  const std::string& dir = temp.path;
  Bytes pixels = testsupport::patternPixels(2, 2, 4);

  void SetUp() override {
    // The two files hold the same pixels. t.img.tga is also the name texout gives its output for
    // t.img.wpc, so tests that look for that output remove this file first.
    testsupport::writeFileBytes(dir + "/t.img.wpc", testsupport::makeImg(true, 2, 2, {}, pixels));
    testsupport::writeFileBytes(dir + "/t.img.tga", testsupport::makeTga(2, 2, pixels));
  }

  // Runs a tool in the fixture's folder and returns its standard output. The exit code must be 0
  // even when the tool refuses its input or prints its usage. EXPECT is used because the ASSERT
  // macros need a function that returns void.
  std::string run(const char* exe, const std::vector<std::string>& args, const std::string& input) {
    testsupport::ProcessResult result;
    EXPECT_TRUE(testsupport::runTool(testsupport::builtTool(exe), args, input, result, dir));
    EXPECT_EQ(result.exitCode, 0);
    return result.out;
  }
};

TEST_F(Tools, TexoutPathsThroughTheEntryPoint) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string want;
    // The Linux dialog reads its path from standard input; the Windows one is tested under Xvfb.
    bool linuxDialog = false;
  };
  // The question about the platform appears only when it was not given on the command line. The
  // named cases therefore expect the banner and then the result at once.
  const std::string prompted = kTexoutBanner + kTexoutPrompt;
  const std::string named = kTexoutBanner;
  // A typed answer is judged by its first character, so 12 means PC but a space before the 1 means
  // Xbox. An argument must be exactly 1: 01 and a 1 followed by a space both mean Xbox. For the
  // empty answer the 1 on the second line must have no effect.
  const Case cases[] = {
      {"no file chosen", {}, "", kTexoutBanner + kNoFile + kPause},
      {"empty line in the dialog", {}, "\n1\n", kTexoutBanner + kNoFile + kPause},
      {"file chosen, PC", {}, "t.img.wpc\n1\n", prompted + kExportAsPc + kPause, true},
      {"answer 1", {"t.img.wpc"}, "1\n", prompted + kExportAsPc + kPause},
      {"answer 12", {"t.img.wpc"}, "12\n", prompted + kExportAsPc + kPause},
      {"answer space 1", {"t.img.wpc"}, " 1\n", prompted + kExportAsXbox + kPause},
      {"answer 2", {"t.img.wpc"}, "2\n", prompted + kExportAsXbox + kPause},
      {"answer x", {"t.img.wpc"}, "x\n", prompted + kExportAsXbox + kPause},
      {"empty answer", {"t.img.wpc"}, "\n1\n", prompted + kExportAsXbox + kPause},
      {"end of input", {"t.img.wpc"}, "", prompted + kExportAsXbox + kPause},
      {"argument 1", {"t.img.wpc", "1"}, "", named + kExportAsPc + kPause},
      {"argument 2", {"t.img.wpc", "2"}, "", named + kExportAsXbox + kPause},
      {"argument 01", {"t.img.wpc", "01"}, "", named + kExportAsXbox + kPause},
      {"argument PC", {"t.img.wpc", "PC"}, "", named + kExportAsXbox + kPause},
      {"empty argument", {"t.img.wpc", ""}, "", named + kExportAsXbox + kPause},
      {"argument 1 space", {"t.img.wpc", "1 "}, "", named + kExportAsXbox + kPause},
      {"three arguments", {"t.img.wpc", "1", "1"}, "1\n", named + kTexoutUsage},
      {"four arguments", {"t.img.wpc", "1", "1", "1"}, "", named + kTexoutUsage},
  };
  for (const Case& c : cases) {
    if (c.linuxDialog && testsupport::isWindows(kTexout)) continue;
    // Takes away the file from SetUp or from the case before, so each run starts without an output
    // file.
    std::remove((dir + "/t.img.tga").c_str());
    EXPECT_EQ(run(TEXOUT_PATH, c.args, c.input), shown(c.want)) << c.name;
  }
}

TEST_F(Tools, TexinPathsThroughTheEntryPoint) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string want;
    bool linuxDialog = false;
  };
  const std::string prompted = kTexinBanner + kTexinPrompt;
  const std::string named = kTexinBanner;
  // The platform follows the same rules as in texout. The third argument asks for a paletted file
  // only when it is exactly 1: both 0 and a 1 followed by a space give an unpaletted one.
  const Case cases[] = {
      {"no file chosen", {}, "", kTexinBanner + kNoFile + kPause},
      {"file chosen, Xbox",
       {},
       "t.img.tga\n2\n",
       prompted + importDetails(false, false) + kPause,
       true},
      {"answer 1", {"t.img.tga"}, "1\n", prompted + importDetails(true, false) + kPause},
      {"answer 12", {"t.img.tga"}, "12\n", prompted + importDetails(true, false) + kPause},
      {"answer space 1", {"t.img.tga"}, " 1\n", prompted + importDetails(false, false) + kPause},
      {"answer x", {"t.img.tga"}, "x\n", prompted + importDetails(false, false) + kPause},
      {"empty answer", {"t.img.tga"}, "\n", prompted + importDetails(false, false) + kPause},
      {"end of input", {"t.img.tga"}, "", prompted + importDetails(false, false) + kPause},
      {"argument 1", {"t.img.tga", "1"}, "", named + importDetails(true, false) + kPause},
      {"argument 01", {"t.img.tga", "01"}, "", named + importDetails(false, false) + kPause},
      {"argument PC", {"t.img.tga", "PC"}, "", named + importDetails(false, false) + kPause},
      {"empty argument", {"t.img.tga", ""}, "", named + importDetails(false, false) + kPause},
      {"argument 1 space", {"t.img.tga", "1 "}, "", named + importDetails(false, false) + kPause},
      {"paletted", {"t.img.tga", "1", "1"}, "", named + importDetails(true, true) + kPause},
      {"compress 0", {"t.img.tga", "1", "0"}, "", named + importDetails(true, false) + kPause},
      {"compress 1 space",
       {"t.img.tga", "2", "1 "},
       "",
       named + importDetails(false, false) + kPause},
      {"four arguments", {"t.img.tga", "1", "1", "1"}, "", named + kTexinUsage},
  };
  for (const Case& c : cases) {
    // kTexout answers for texin too, as both are built for one platform.
    if (c.linuxDialog && testsupport::isWindows(kTexout)) continue;
    EXPECT_EQ(run(TEXIN_PATH, c.args, c.input), shown(c.want)) << c.name;
  }
}

TEST_F(Tools, UsageWritesNothing) {
  // SetUp wrote this file, and its absence at the end is what shows that texout wrote nothing.
  std::remove((dir + "/t.img.tga").c_str());
  // Three arguments are one more than texout takes, and four are one more than texin takes, so
  // both stop at the usage text.
  run(TEXOUT_PATH, {"t.img.wpc", "1", "x"}, "");
  run(TEXIN_PATH, {"t.img.wpc", "1", "1", "x"}, "");
  EXPECT_FALSE(testsupport::fileExists(dir + "/t.img.tga"));
  EXPECT_FALSE(testsupport::fileExists(dir + "/t.im2.wpc"));
}

TEST_F(Tools, WholeFilesComeOutOfBothTools) {
  std::remove((dir + "/t.img.tga").c_str());
  run(TEXOUT_PATH, {"t.img.wpc", "1"}, "");
  EXPECT_EQ(testsupport::readFileBytes(dir + "/t.img.tga"), testsupport::makeTga(2, 2, pixels));
  // Reads the TGA that texout has just written, so the pixels pass through both tools. In the
  // output name the fifth character from the end becomes 2 and the extension follows the platform:
  // t.img.tga gives t.im2.xbx.
  run(TEXIN_PATH, {"t.img.tga", "2"}, "");
  EXPECT_EQ(testsupport::readFileBytes(dir + "/t.im2.xbx"),
            testsupport::makeImg(false, 2, 2, {}, pixels));
}

// The output goes in beside its target and takes its place only when whole.
TEST_F(Tools, OutputReplacesAnOldFileAndAFolderAtItsNameFails) {
  // A separate input for texin, because the first case removes and rewrites t.img.tga.
  testsupport::writeFileBytes(dir + "/u.img.tga", testsupport::makeTga(2, 2, pixels));
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    std::string output;
    Bytes want;
  };
  const Case cases[] = {
      {TEXOUT_PATH, {"t.img.wpc", "1"}, "t.img.tga", testsupport::makeTga(2, 2, pixels)},
      {TEXIN_PATH, {"u.img.tga", "1"}, "u.im2.wpc", testsupport::makeImg(true, 2, 2, {}, pixels)},
  };
  const std::string refused = message(lines::kWriteFailed) + kFailure + kPause;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const std::string output = dir + "/" + c.output;
    std::filesystem::remove(output);
    // Listed while the output does not exist, so the comparison at the end also finds a temporary
    // file left by either run.
    const std::vector<std::string> before = filesIn(dir);
    // The whole file is compared afterwards, so a remainder of these 100 old bytes behind a
    // shorter output would show.
    testsupport::writeFileBytes(output, Bytes(100, 0xEE));
    run(c.exe, c.args, "");
    EXPECT_EQ(testsupport::readFileBytes(output), c.want);

    std::filesystem::remove(output);
    ASSERT_TRUE(std::filesystem::create_directory(output));
    // Only the end is compared, as the banner and the details come before the refusal.
    EXPECT_TRUE(run(c.exe, c.args, "").ends_with(shown(refused)));
    EXPECT_TRUE(std::filesystem::is_directory(output));
    // Removes the folder only if it is empty and throws otherwise, so a file put inside it would
    // end the test.
    std::filesystem::remove(output);
    // No temporary file is left beside it.
    EXPECT_EQ(filesIn(dir), before);
  }
}

// An input whose output name is its own name is read in full and closed before the output
// takes its place, which Windows refuses while the input is open: an IMG file named old.tga, a
// TGA named ab2.wpc (whose fifth character from the end is already the "2"). The output must be
// what the same input gives under another name.
TEST_F(Tools, AnInputNamedAsItsOutputIsReplacedByIt) {
  // The 16 pixel bytes serve as four palette entries. With the indices 0 to 3 the paletted input
  // shows the same image as the unpaletted one.
  const Bytes palette(pixels.begin(), pixels.end());
  const Bytes indices = {0, 1, 2, 3};  // a 2 x 2 block's tile order is its row order
  struct Case {
    const char* what;
    const char* exe;
    Bytes input;
    std::vector<std::string> args;  // after the input's name
    std::string reference;          // the same input under a name of its own, and its output
    std::string referenceOutput;
  };
  const Case cases[] = {
      {"texout unpaletted",
       TEXOUT_PATH,
       testsupport::makeImg(true, 2, 2, {}, pixels),
       {"1"},
       "r.img.wpc",
       "r.img.tga"},
      {"texout paletted",
       TEXOUT_PATH,
       testsupport::makeImg(false, 2, 2, palette, indices),
       {"2"},
       "r.img.xbx",
       "r.img.tga"},
      {"texin unpaletted",
       TEXIN_PATH,
       testsupport::makeTga(2, 2, pixels),
       {"1"},
       "r.img.tga",
       "r.im2.wpc"},
      {"texin paletted",
       TEXIN_PATH,
       testsupport::makeTga(2, 2, pixels),
       {"1", "1"},
       "r.img.tga",
       "r.im2.wpc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testsupport::TempDir folder;
    // Compared as strings, since comparing the two pointers would not compare the paths.
    const std::string own = c.exe == std::string(TEXOUT_PATH) ? "old.tga" : "ab2.wpc";
    std::vector<std::string> args = {c.reference};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testsupport::writeFileBytes(folder.path + "/" + c.reference, c.input);
    testsupport::ProcessResult result;
    ASSERT_TRUE(testsupport::runTool(testsupport::builtTool(c.exe), args, "", result, folder.path));
    const Bytes want = testsupport::readFileBytes(folder.path + "/" + c.referenceOutput);
    // An empty reference would make the comparison with the second run worthless.
    ASSERT_FALSE(want.empty());

    const testsupport::TempDir alone;
    testsupport::writeFileBytes(alone.path + "/" + own, c.input);
    // Only the input name changes between the two runs, so the outputs must be equal byte for
    // byte.
    args[0] = own;
    ASSERT_TRUE(testsupport::runTool(testsupport::builtTool(c.exe), args, "", result, alone.path));
    EXPECT_TRUE(result.out.ends_with(shown(kSuccess + kPause))) << result.out;
    EXPECT_EQ(testsupport::readFileBytes(alone.path + "/" + own), want);
    // One file in the folder means that the output took the input's place and no temporary file
    // stayed behind.
    EXPECT_EQ(filesIn(alone.path), std::vector<std::string>{own});
  }
}

// A file shorter than its header says gives zeros for the bytes it lacks, also where the
// output copies them straight from the input.
TEST_F(Tools, InputsCutShortArePaddedWithZeros) {
  // Six of the 16 pixel bytes survive: the first pixel whole and two bytes of the second. The
  // other ten are expected as zeros.
  Bytes padded(pixels.begin(), pixels.begin() + 6);
  padded.resize(pixels.size(), 0);
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, pixels);
  const Bytes tga = testsupport::makeTga(2, 2, pixels);
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    Bytes input;
    std::string output;
    Bytes want;
  };
  // The pixel data begins at byte 28 of the IMG and at byte 18 of the TGA, so both inputs end
  // after six pixel bytes.
  const Case cases[] = {
      {TEXOUT_PATH,
       {"s.img.wpc", "1"},
       Bytes(img.begin(), img.begin() + 28 + 6),
       "s.img.tga",
       testsupport::makeTga(2, 2, padded)},
      {TEXIN_PATH,
       {"s.img.tga", "2"},
       Bytes(tga.begin(), tga.begin() + 18 + 6),
       "s.im2.xbx",
       testsupport::makeImg(false, 2, 2, {}, padded)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    testsupport::writeFileBytes(dir + "/" + c.args[0], c.input);
    EXPECT_TRUE(run(c.exe, c.args, "").ends_with(shown(kSuccess + kPause)));
    EXPECT_EQ(testsupport::readFileBytes(dir + "/" + c.output), c.want);
  }
}

// Folder and file names in scripts that no ANSI code page holds, as a user's own folders are
// named: each opens from the command line, and its output lands beside it under the name made
// from its own.
TEST_F(Tools, NamesInAnyScriptOpenAndNameTheirOutput) {
  // Used only in the argument handed to the tool. The test's own file calls take a forward slash.
  const std::string separator = testsupport::isWindows(kTexout) ? "\\" : "/";
  struct Case {
    const char* exe;
    std::string folder;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {TEXOUT_PATH, "Текстуры", "небо.img.wpc", "небо.img.tga"},
      {TEXOUT_PATH, "日本", "空.img.wpc", "空.img.tga"},
      {TEXIN_PATH, "Текстуры", "небо.img.tga", "небо.im2.wpc"},
      {TEXIN_PATH, "日本", "空.img.tga", "空.im2.wpc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string folder = dir + "/" + c.folder;
    std::filesystem::create_directory(folder);
    const bool texout = std::string(c.exe) == TEXOUT_PATH;
    testsupport::writeFileBytes(
        folder + "/" + c.input,
        texout ? testsupport::makeImg(true, 2, 2, {}, pixels) : testsupport::makeTga(2, 2, pixels));
    EXPECT_TRUE(
        run(c.exe, {c.folder + separator + c.input, "1"}, "").ends_with(shown(kSuccess + kPause)));
    EXPECT_EQ(
        testsupport::readFileBytes(folder + "/" + c.output),
        texout ? testsupport::makeTga(2, 2, pixels) : testsupport::makeImg(true, 2, 2, {}, pixels));
    std::vector<std::string> want = {c.input, c.output};
    // filesIn is compared as an ordered list, so the two names are sorted to match it.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(filesIn(folder), want);
    // The same folder name comes again with the other tool, and files left from this case would
    // appear in its listing.
    std::filesystem::remove_all(folder);
  }
}

TEST_F(Tools, LongPathsAreHeldWhole) {
  // Nested folders make a path far past 260 bytes; the output lands beside the input.
  std::string folder = dir;
  std::string relative;
  // Six names of 60 characters with five slashes make 365, and the file name with its slash adds
  // 10. The relative path is thus 375 characters long, even before the temporary folder is
  // counted.
  for (int i = 0; i < 6; ++i) {
    const std::string part = std::string(60, static_cast<char>('a' + i));
    folder += "/" + part;
    relative += (i ? "/" : "") + part;
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  }
  testsupport::writeFileBytes(folder + "/t.img.wpc", testsupport::makeImg(true, 2, 2, {}, pixels));
  const std::string input = relative + "/t.img.wpc";
  ASSERT_GT(input.size(), 300u);
  // Compares the whole output and not just its end, so a path cut short would show here as a
  // failure message.
  EXPECT_EQ(run(TEXOUT_PATH, {input, "1"}, ""), shown(kTexoutBanner + kExportAsPc + kPause));
  EXPECT_EQ(testsupport::readFileBytes(folder + "/t.img.tga"), testsupport::makeTga(2, 2, pixels));
}

}  // namespace
