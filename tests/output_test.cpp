// Output that never loses data, as the user meets it: both tools as real processes whose output
// cannot be created or is cut off part way. A failed conversion must say so, leave the folder
// as it was and leave a file that already had the output's name untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/console_texts.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::filesIn;
using testsupport::framed;
namespace lines = testsupport::lines;

const std::string kWriteFailed = framed(lines::kWriteFailed);
const std::string kFailure = framed(lines::kFailure);
const std::string kSuccess = framed(lines::kSuccess);

constexpr int kSide = 64;  // 16 KiB of pixels: far past the file-size limit below

// Runs the tool with a file-size limit of limitBlocks 512-byte blocks (0: none) and SIGXFSZ
// ignored, so that a write past the limit fails with EFBIG as a full disk's would.
testsupport::ProcessResult runLimited(const std::string& exe, const std::vector<std::string>& args,
                                      int limitBlocks, const std::string& dir) {
  std::vector<std::string> shellArgs = {
      "-c", "trap '' XFSZ; [ \"$1\" = 0 ] || ulimit -f \"$1\"; shift; exec \"$@\"", "sh",
      std::to_string(limitBlocks), exe};
  shellArgs.insert(shellArgs.end(), args.begin(), args.end());
  testsupport::ProcessResult result;
  EXPECT_TRUE(testsupport::runProcess("/bin/sh", shellArgs, "", result, dir));
  return result;
}

struct Job {
  const char* name;
  std::string exe;
  std::vector<std::string> args;  // the input is args[0], in the test's folder
  Bytes input;
  std::string output;
};

std::vector<Job> jobs() {
  const Bytes pixels = testsupport::patternPixels(kSide, kSide, 16);
  const Bytes indices(kSide * kSide, 0);
  const Bytes palette = {1, 2, 3, 4};
  const Bytes img = testsupport::makeImg(true, kSide, kSide, {}, pixels);
  const Bytes paletted = testsupport::makeImg(true, kSide, kSide, palette, indices);
  const Bytes tga = testsupport::makeTga(kSide, kSide, pixels);
  return {
      {"texout unpaletted", TEXOUT_PATH, {"in.img.wpc", "1"}, img, "in.img.tga"},
      {"texout paletted", TEXOUT_PATH, {"in.img.wpc", "1"}, paletted, "in.img.tga"},
      {"texin unpaletted", TEXIN_PATH, {"in.img.tga", "1", "0"}, tga, "in.im2.wpc"},
      {"texin paletted", TEXIN_PATH, {"in.img.tga", "2", "1"}, tga, "in.im2.xbx"},
      // An IMG file named like a TGA is its own output: it must survive a failed export.
      {"texout onto its input", TEXOUT_PATH, {"in.tga", "1"}, img, "in.tga"},
  };
}

TEST(Output, FailedWritesLeaveTheFolderAsItWas) {
  struct Condition {
    const char* name;
    bool folderAtOutput;
    bool existingOutput;
    int limitBlocks;
  };
  const Condition conditions[] = {
      {"a folder at the output's name", true, false, 0},
      {"a file-size limit, no output yet", false, false, 4},
      {"a file-size limit over an existing output", false, true, 4},
  };
  const Bytes old = {'o', 'l', 'd', '\n'};
  for (const Job& job : jobs()) {
    for (const Condition& condition : conditions) {
      const bool ownInput = job.output == job.args[0];
      if (ownInput && (condition.folderAtOutput || !condition.existingOutput)) continue;
      SCOPED_TRACE(std::string(job.name) + ", " + condition.name);
      const testsupport::TempDir temp;
      const std::string& dir = temp.path;
      testsupport::writeFileBytes(dir + "/" + job.args[0], job.input);
      if (condition.folderAtOutput) fs::create_directory(dir + "/" + job.output);
      if (condition.existingOutput && !ownInput) {
        testsupport::writeFileBytes(dir + "/" + job.output, old);
      }
      const std::vector<std::string> before = filesIn(dir);

      const auto result = runLimited(job.exe, job.args, condition.limitBlocks, dir);
      EXPECT_NE(result.out.find(kWriteFailed), std::string::npos) << result.out;
      EXPECT_NE(result.out.find(kFailure), std::string::npos) << result.out;
      EXPECT_EQ(filesIn(dir), before);
      if (condition.existingOutput) {
        EXPECT_EQ(testsupport::readFileBytes(dir + "/" + job.output), ownInput ? job.input : old);
      }
    }
  }
}

TEST(Output, AWholeOutputReplacesTheOldFile) {
  for (const Job& job : jobs()) {
    SCOPED_TRACE(job.name);
    const testsupport::TempDir temp;
    const std::string& dir = temp.path;
    testsupport::writeFileBytes(dir + "/" + job.args[0], job.input);
    if (job.output != job.args[0]) {
      testsupport::writeFileBytes(dir + "/" + job.output, Bytes(100000, 'x'));
    }
    const auto result = runLimited(job.exe, job.args, 0, dir);
    EXPECT_NE(result.out.find(kSuccess), std::string::npos) << result.out;
    EXPECT_EQ(filesIn(dir).size(), job.output == job.args[0] ? 1u : 2u);
    const Bytes written = testsupport::readFileBytes(dir + "/" + job.output);
    // The new file, whole, in place of the old one.
    EXPECT_LT(written.size(), 100000u);
    EXPECT_NE(written, job.input);
  }
}

}  // namespace
