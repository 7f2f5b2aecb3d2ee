// texbatch diff as a process: how it pairs the files of two paths, what it says of each pair,
// and its exit statuses (diff(1)'s: 0 no differences, 1 differences, 2 trouble).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/tools.h"

namespace {

using testsupport::Bytes;

// Both runs the tests and shapes what they expect: shownBy and shownReport take the same tool to
// put the wanted text in the form it prints.
const testsupport::Tool kTexbatch = testsupport::builtTool(TEXBATCH_PATH);

// Gives 64 pixels of four bytes, so 256 channel values. The literal "of 64" and "8 x 8" in the
// expected texts depend on it.
constexpr int kSide = 8;

struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

// Googletest builds a new fixture for each test, so each has its own temp folder. Within one test
// the folder is shared, and files from earlier puts stay until removed.
class Diff : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;

  // Takes args by value so that "diff" can be put in front without touching the caller's list,
  // which ExitStatusesAndTheFilesGiven reuses from a const table. EXPECT_TRUE rather than
  // ASSERT_TRUE, since an ASSERT cannot be used in a function that returns a value.
  Ran run(std::vector<std::string> args) {
    args.insert(args.begin(), "diff");
    testsupport::ProcessResult result;
    EXPECT_TRUE(testsupport::runTool(kTexbatch, args, "", result, temp.path));
    return {result.out, result.err, result.exitCode};
  }

  void put(const std::string& name, const Bytes& bytes) {
    // Names may hold folders, as "b/sub/new.tga" does; they are made here, before the file is
    // written.
    std::filesystem::create_directories(std::filesystem::path(temp / name).parent_path());
    testsupport::writeFileBytes(temp / name, bytes);
  }
};

const Bytes kPicture = testsupport::patternPixels(kSide, kSide, 16);

// The pixels must fill kSide x height at four bytes each: 256 bytes by default, 128 for the row
// with height 4.
Bytes tga(const Bytes& pixels, bool rle = false, int height = kSide) {
  testsupport::TgaForm form;
  form.rle = rle;
  return testsupport::makeTga(kSide, height, pixels, form);
}

Bytes img(bool pc, const Bytes& pixels) {
  return testsupport::makeImg(pc, kSide, kSide, {}, pixels);
}

// The picture with pixel 0's blue raised by 10 and pixel 1's alpha lowered by 40.
Bytes edited() {
  Bytes pixels = kPicture;
  // The casts wrap at 256, so the pattern needs a blue of at most 245 here and an alpha of at
  // least 40 in pixel 1. A wrapped value would no longer differ by the 10 and 40 that the expected
  // lines name.
  pixels[0] = static_cast<uint8_t>(pixels[0] + 10);
  pixels[7] = static_cast<uint8_t>(pixels[7] - 40);
  return pixels;
}

std::string rmse(double sumOfSquares) {
  char text[32];
  // The mean runs over all 256 channel values, alpha and unchanged ones included. For edited() the
  // sum is 10 * 10 + 40 * 40 = 1700, and sqrt(1700 / 256) prints as 2.58.
  std::snprintf(text, sizeof text, "%.2f", std::sqrt(sumOfSquares / (kSide * kSide * 4)));
  return text;
}

// Fully transparent pixels whose hidden colours differ.
Bytes hiddenColours(uint8_t blue) {
  Bytes pixels = kPicture;
  pixels[0] = blue;
  pixels[3] = 0;
  return pixels;
}

// A picture past a megabyte whose last pixel is fully transparent with the given hidden colour:
// files of one size that differ only after their first window.
Bytes largeHidden(uint8_t blue) {
  // 512 x 600 x 4 is 1,228,800 bytes, so the last pixel lies beyond the first 1,048,576.
  Bytes pixels = testsupport::patternPixels(512, 600, 16);
  pixels[pixels.size() - 4] = blue;
  pixels.back() = 0;
  return testsupport::makeTga(512, 600, pixels);
}

// Builds folders a and b anew for each row, runs the tool on them and checks the exit status, the
// start of the output and an empty error stream.
TEST_F(Diff, EachPairingAndEachResultOfTwoFolders) {
  struct File {
    const char* name;
    Bytes bytes;
  };
  struct Case {
    const char* what;
    std::vector<File> before;
    std::vector<File> after;
    // The pair lines in output order, joined by a newline but without a final one. The expected
    // exit status is derived from this text too.
    std::string line;
  };
  const Bytes pc = img(true, kPicture);
  // Pairs form by equal path first, then by texture: x.img.wpc meets X.IMG.WPC.TGA despite the
  // case and the added extension. When both x.img.tga and x.img.wpc stand before a lone x.img.wpc,
  // the equal path takes it and the TGA counts as removed.
  const std::vector<Case> cases = {
      {"identical bytes", {{"x.img.wpc", pc}}, {{"x.img.wpc", pc}}, "x.img.wpc: identical"},
      {"raw against run-length",
       {{"x.tga", tga(kPicture)}},
       {{"x.tga", tga(kPicture, true)}},
       "x.tga: the same picture, other bytes"},
      {"an IMG file and its export",
       {{"x.img.wpc", pc}},
       {{"x.img.tga", tga(kPicture)}},
       "x.img.wpc -> x.img.tga: the same picture, other bytes"},
      {"an IMG file and its export with the platform kept in the name",
       {{"x.img.wpc", pc}},
       {{"X.IMG.WPC.TGA", tga(edited())}},
       "x.img.wpc -> X.IMG.WPC.TGA: changed: 2 of 64 pixels differ, largest channel difference "
       "40, RMSE " +
           rmse(10 * 10 + 40 * 40) + ", alpha changed in 1"},
      {"large and identical",
       {{"x.tga", largeHidden(1)}},
       {{"x.tga", largeHidden(1)}},
       "x.tga: identical"},
      {"large, of one size, other bytes past the first megabyte",
       {{"x.tga", largeHidden(1)}},
       {{"x.tga", largeHidden(200)}},
       "x.tga: the same picture, other bytes"},
      {"colours under full transparency",
       {{"x.tga", tga(hiddenColours(1))}},
       {{"x.tga", tga(hiddenColours(200))}},
       "x.tga: the same picture, other bytes"},
      {"a new size",
       {{"x.tga", tga(kPicture)}},
       {{"x.tga", tga(Bytes(kPicture.begin(), kPicture.begin() + kSide * 4 * 4), false, 4)}},
       "x.tga: changed: size 8 x 8 -> 8 x 4"},
      {"another platform",
       {{"x.img.wpc", pc}},
       {{"x.img.wpc", img(false, kPicture)}},
       "x.img.wpc: changed: platform PC -> Xbox"},
      {"the same path wins over the same texture",
       {{"x.img.tga", tga(kPicture)}, {"x.img.wpc", pc}},
       {{"x.img.wpc", pc}},
       "x.img.tga: removed\nx.img.wpc: identical"},
      {"only in one",
       {{"old.img.wpc", pc}},
       {{"sub/new.tga", tga(kPicture)}},
       "old.img.wpc: removed\nsub/new.tga: added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Files left from the row before would form pairs of their own. On the first row the folders
    // do not exist yet, which remove_all accepts.
    std::filesystem::remove_all(temp / "a");
    std::filesystem::remove_all(temp / "b");
    std::filesystem::create_directories(temp / "a");
    std::filesystem::create_directories(temp / "b");
    for (const File& f : c.before) put(std::string("a/") + f.name, f.bytes);
    for (const File& f : c.after) put(std::string("b/") + f.name, f.bytes);
    const Ran ran = run({"a", "b", "-r"});
    const bool same = c.line.find(": identical") != std::string::npos ||
                      c.line.find(": the same picture") != std::string::npos;
    // A row of several lines counts as different even if one of them says identical, as in
    // "x.img.tga: removed\nx.img.wpc: identical". This holds while each such row contains a
    // difference.
    const bool allSame = same && c.line.find('\n') == std::string::npos;
    EXPECT_EQ(ran.status, allSame ? 0 : 1) << ran.err;
    // The pairs' lines, then the closing count; the names below the folders with the separator
    // the folder was typed with, a backslash on Windows where it shows none.
    const std::string want = testsupport::shownReport(kTexbatch, c.line + "\n");
    EXPECT_EQ(ran.out.substr(0, want.size()), want);
    // Searching starts after the pair lines, so only the closing count can match. It names the
    // unchanged pairs even when there are none.
    EXPECT_NE(ran.out.find(" unchanged", want.size()), std::string::npos) << ran.out;
    EXPECT_EQ(ran.err, "");
  }
}

TEST_F(Diff, QuietShowsTheDifferencesAndJsonEveryPair) {
  put("a/same.img.wpc", img(true, kPicture));
  put("b/same.img.wpc", img(true, kPicture));
  put("a/x.tga", tga(kPicture));
  put("b/x.tga", tga(edited()));
  const Ran quiet = run({"-q", "a", "b"});
  EXPECT_EQ(quiet.status, 1);
  // Compares the whole output: with -q neither the identical pair nor the closing count may
  // appear.
  EXPECT_EQ(quiet.out,
            testsupport::shownBy(kTexbatch,
                                 "x.tga: changed: 2 of 64 pixels differ, largest channel "
                                 "difference 40, RMSE " +
                                     rmse(1700) + ", alpha changed in 1\n"));
  const Ran all = run({"a", "b"});
  EXPECT_NE(all.out.find("1 changed, 0 added, 0 removed, 1 unchanged"), std::string::npos);

  const Ran json = run({"--json", "a", "b"});
  EXPECT_EQ(json.status, 1);
  // Each pair is one object on its own line, same.img.wpc before x.tga, so the second object is
  // the changed pair.
  const std::size_t second = json.out.find("\n{");
  // Must stop the test here: npos + 1 wraps to 0, and the checks below would then search the whole
  // output.
  ASSERT_NE(second, std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"result\":\"identical\""), std::string::npos);
  const std::string changed = json.out.substr(second + 1);
  for (const std::string field : {"\"result\":\"changed\"", "\"platform_before\":\"tga\"",
                                  "\"width_after\":8", "\"pixels\":64", "\"pixels_differ\":2",
                                  "\"alpha_changed\":1", "\"largest_difference\":40"}) {
    EXPECT_NE(changed.find(field), std::string::npos) << field << " in " << changed;
  }
}

// The files are written once and shared by all rows, so a file added to a or b can change the
// result of several of them.
TEST_F(Diff, ExitStatusesAndTheFilesGiven) {
  put("a/x.img.wpc", img(true, kPicture));
  put("b/x.img.tga", tga(kPicture));
  put("b/y.tga", tga(edited()));
  put("c/x.img.wpc", {1, 2, 3});  // neither signature
  // put makes a folder only along with a file, so the empty one is made directly.
  std::filesystem::create_directories(temp / "empty");
  struct Case {
    std::vector<std::string> args;
    int status;
    // Only a prefix is compared, so a row may stop early, as "changed: 2 of 64" does.
    std::string out;  // the first line, when not empty
  };
  // A file given by itself is shown as typed, while one found in a folder is shown relative to it:
  // "a/x.img.wpc -> x.img.tga". With a file on one side, the folder's other files are left out, so
  // b/y.tga does not turn the third row's status into 1.
  const std::vector<Case> cases = {
      {{"a/x.img.wpc", "b/x.img.tga"}, 0, "a/x.img.wpc -> b/x.img.tga: the same picture"},
      {{"b/x.img.tga", "b/y.tga"}, 1, "b/x.img.tga -> b/y.tga: changed: 2 of 64"},
      {{"a/x.img.wpc", "b"}, 0, "a/x.img.wpc -> x.img.tga: the same picture"},
      {{"a", "b/x.img.tga"}, 0, "x.img.wpc -> b/x.img.tga: the same picture"},
      {{"empty", "a"}, 1, "x.img.wpc: added"},
      {{"a", "empty"}, 1, "x.img.wpc: removed"},
      {{"b/y.tga", "a"}, 2, ""},               // a holds no y: nothing to compare it with
      {{"a", "missing"}, 2, ""},               // no such folder
      {{"a", "c"}, 2, ""},                     // c's file cannot be read
      {{"a"}, 2, ""},                          // one path
      {{"a", "b", "c"}, 2, ""},                // three
      {{"a", "b", "--paletted", "x"}, 2, ""},  // a wrong command line
  };
  for (const Case& c : cases) {
    std::string args;
    for (const std::string& arg : c.args) args += arg + " ";
    SCOPED_TRACE(args);
    const Ran ran = run(c.args);
    EXPECT_EQ(ran.status, c.status) << ran.out << ran.err;
    // The rows without text are those with status 2; they must explain themselves on the error
    // stream, and their standard output is not checked.
    if (!c.out.empty()) {
      EXPECT_EQ(ran.out.substr(0, c.out.size()), testsupport::shownBy(kTexbatch, c.out));
    } else {
      EXPECT_NE(ran.err, "");
    }
  }
}

}  // namespace
