// Output that never loses data, as the user meets it: both tools as real processes whose output
// cannot be created or is cut off part way. A failed conversion must say so, leave the folder
// as it was and leave a file that already had the output's name untouched.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// Runs the tool with a file-size limit of limitBlocks 512-byte blocks (0: none), as `ulimit -f`
// in a shell sets it. The tool must turn the SIGXFSZ that a write past the limit raises into a
// failed write.
testsupport::ProcessResult runLimited(const std::string& exe, const std::vector<std::string>& args,
                                      int limitBlocks, const std::string& dir) {
  std::vector<std::string> shellArgs = {"-c",
                                        "[ \"$1\" = 0 ] || ulimit -f \"$1\"; shift; exec \"$@\"",
                                        "sh", std::to_string(limitBlocks), exe};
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

// An input that is not a regular file is read as a stream until it ends: through a pipe on
// standard input (named by a link to /dev/stdin) and through a FIFO, whose writer is another
// process. Each must give byte for byte what the same bytes give in a regular file, zeros only
// past their real end. The unpaletted images are larger than a pipe holds at once.
TEST(Output, PipesAndFifosGiveWhatTheSameBytesGiveInAFile) {
  constexpr int kLarge = 256;  // 256 KiB of pixels
  const Bytes pixels = testsupport::patternPixels(kLarge, kLarge, 16);
  const Bytes small = testsupport::patternPixels(kSide, kSide, 16);
  const Bytes palette = {1, 2, 3, 4, 5, 6, 7, 8};
  Bytes indices(kSide * kSide);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>(i % 3);
  const Bytes img = testsupport::makeImg(false, kLarge, kLarge, {}, pixels);
  const Bytes tga = testsupport::makeTga(kLarge, kLarge, pixels);
  const Bytes cut(tga.begin(), tga.begin() + static_cast<std::ptrdiff_t>(tga.size() / 2));
  const std::vector<Job> streams = {
      {"texout unpaletted", TEXOUT_PATH, {"in.img.xbx", "2"}, img, "in.img.tga"},
      {"texout paletted",
       TEXOUT_PATH,
       {"in.img.wpc", "1"},
       testsupport::makeImg(true, kSide, kSide, palette, indices),
       "in.img.tga"},
      {"texin unpaletted", TEXIN_PATH, {"in.img.tga", "1", "0"}, tga, "in.im2.wpc"},
      {"texin paletted",
       TEXIN_PATH,
       {"in.img.tga", "2", "1"},
       testsupport::makeTga(kSide, kSide, small),
       "in.im2.xbx"},
      {"texin, the stream cut short", TEXIN_PATH, {"in.img.tga", "2", "0"}, cut, "in.im2.xbx"},
  };
  for (const Job& job : streams) {
    SCOPED_TRACE(job.name);
    const testsupport::TempDir temp;
    const std::string& dir = temp.path;
    testsupport::writeFileBytes(dir + "/" + job.args[0], job.input);
    testsupport::ProcessResult result;
    ASSERT_TRUE(testsupport::runProcess(job.exe, job.args, "", result, dir));
    ASSERT_NE(result.out.find(kSuccess), std::string::npos) << result.out;
    const Bytes want = testsupport::readFileBytes(dir + "/" + job.output);
    const std::string source = dir + "/source";
    fs::rename(dir + "/" + job.args[0], source);
    fs::remove(dir + "/" + job.output);

    fs::create_symlink("/dev/stdin", dir + "/" + job.args[0]);
    const std::string piped(job.input.begin(), job.input.end());
    ASSERT_TRUE(testsupport::runProcess(job.exe, job.args, piped, result, dir));
    EXPECT_NE(result.out.find(kSuccess), std::string::npos) << result.out;
    EXPECT_TRUE(testsupport::readFileBytes(dir + "/" + job.output) == want) << "pipe";
    fs::remove(dir + "/" + job.args[0]);
    fs::remove(dir + "/" + job.output);

    ASSERT_EQ(::mkfifo((dir + "/" + job.args[0]).c_str(), 0600), 0);
    // The writer waits for the tool to open the FIFO; its deadline ends it if the tool never does.
    testsupport::ProcessResult writer;
    std::thread feed([&] {
      testsupport::runProcess("/bin/sh", {"-c", "cat \"$1\" > \"$2\"", "sh", source, job.args[0]},
                              "", writer, dir);
    });
    const bool ran = testsupport::runProcess(job.exe, job.args, "", result, dir);
    feed.join();
    ASSERT_TRUE(ran);
    EXPECT_NE(result.out.find(kSuccess), std::string::npos) << result.out;
    EXPECT_TRUE(testsupport::readFileBytes(dir + "/" + job.output) == want) << "FIFO";
    EXPECT_EQ(writer.exitCode, 0);
  }
}

bool isTemporary(const std::string& name) {
  return name.starts_with(".tex-") && name.ends_with(".tmp");
}

bool holdsTemporary(const std::string& dir) {
  const std::vector<std::string> names = filesIn(dir);
  return std::any_of(names.begin(), names.end(), isTemporary);
}

std::string readText(const std::string& path) {
  const Bytes bytes = testsupport::readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// A signal that comes while the output is being written ends the tool by that signal, and the
// folder holds what it held before: the old target, or none, and never the temporary file.
TEST(Output, ASignalDuringTheWriteLeavesTheOldTargetAndNoTemporaryFile) {
  struct Case {
    int signo;
    bool oldTarget;
  };
  const Case cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, false}, {SIGQUIT, false}};
  // 32 MiB of pixels: the write takes long enough to be caught under way.
  constexpr int kWidth = 4096;
  constexpr int kHeight = 2048;
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;
  testsupport::writeFileBytes(
      temp / "big.img.wpc",
      testsupport::makeImg(true, kWidth, kHeight, {}, Bytes(std::size_t{kWidth} * kHeight * 4, 7)));
  const std::string target = temp / "big.img.tga";
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signo));
    bool caught = false;
    for (int trial = 0; trial < 20 && !caught; ++trial) {
      fs::remove(target);
      if (c.oldTarget) testsupport::writeFileBytes(target, {'o', 'l', 'd'});
      const std::vector<std::string> before = filesIn(dir);
      const pid_t pid = testsupport::startProcess(TEXOUT_PATH, {"big.img.wpc", "1"}, dir);
      ASSERT_GT(pid, 0);
      int status = 0;
      // Stopped while its temporary file is there, the tool is provably in the middle of the
      // write when the signal comes.
      bool ended = false;
      while (!holdsTemporary(dir)) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
          ended = true;
          break;
        }
      }
      if (!ended) {
        ::kill(pid, SIGSTOP);
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ended = !WIFSTOPPED(status);
        caught = !ended && holdsTemporary(dir);
        if (!ended) {
          if (caught) ::kill(pid, c.signo);
          ::kill(pid, SIGCONT);
        }
      }
      if (!ended) {
        ASSERT_TRUE(testsupport::waitProcess(pid, status));
      }
      if (!caught) continue;
      ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
      EXPECT_EQ(WTERMSIG(status), c.signo);
      EXPECT_EQ(filesIn(dir), before);
      if (c.oldTarget) {
        EXPECT_EQ(readText(target), "old");
      }
    }
    EXPECT_TRUE(caught) << "the write was never caught under way";
  }
}

// Replacing a file flushes the new data before the rename and the folder after it, so that a
// crash soon after cannot leave the target empty; a new output replaces nothing and skips both.
TEST(Output, ReplacingAFileFlushesItAndItsFolder) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no /usr/bin/strace (Debian's strace)";
  struct Case {
    const char* name;
    bool oldTarget;
    std::vector<std::string> want;  // the traced calls, in order
  };
  const Case cases[] = {
      {"over an existing file", true, {"fdatasync", "renameat", "fsync"}},
      {"a new file", false, {"renameat"}},
  };
  const testsupport::TempDir traces;
  for (const Job& job : jobs()) {
    for (const Case& c : cases) {
      if (job.output == job.args[0]) continue;
      SCOPED_TRACE(std::string(job.name) + ", " + c.name);
      const testsupport::TempDir temp;
      testsupport::writeFileBytes(temp / job.args[0], job.input);
      if (c.oldTarget) testsupport::writeFileBytes(temp / job.output, {'o', 'l', 'd'});
      const std::string trace = traces / "trace";
      std::vector<std::string> args = {
          "-f",
          "-o",
          trace,
          "-e",
          "trace=fdatasync,fsync,sync_file_range,rename,renameat,renameat2",
          job.exe};
      args.insert(args.end(), job.args.begin(), job.args.end());
      testsupport::ProcessResult result;
      ASSERT_TRUE(testsupport::runProcess("/usr/bin/strace", args, "", result, temp.path));
      EXPECT_NE(result.out.find(kSuccess), std::string::npos) << result.out;
      std::vector<std::string> calls;
      std::ifstream lines(trace);
      for (std::string line; std::getline(lines, line);) {
        // "<pid> name(arguments) = result"
        const std::size_t name = line.find_first_not_of("0123456789 ");
        const std::size_t open = line.find('(', name);
        if (name == std::string::npos || open == std::string::npos) continue;
        calls.push_back(line.substr(name, open - name));
      }
      EXPECT_EQ(calls, c.want);
    }
  }
}

// A target the user may not write is refused before anything is written, although the folder
// would let a rename replace it; root keeps its rights over it.
TEST(Output, ATargetTheUserMayNotWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the tool as nobody";
  if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "no /usr/bin/setpriv (util-linux)";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  struct Case {
    const char* name;
    bool asNobody;
    bool targetIsNobodys;
    fs::perms mode;
    bool refused;
  };
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms ownerWrites = readOnly | fs::perms::owner_write;
  const Case cases[] = {
      {"nobody's own file, mode 0444", true, true, readOnly, true},
      {"root's file, mode 0644", true, false, ownerWrites, true},
      {"nobody's own file, mode 0644", true, true, ownerWrites, false},
      {"root, a file of mode 0444", false, false, readOnly, false},
  };
  for (const Job& job : jobs()) {
    if (job.output == job.args[0]) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(job.name) + ", " + c.name);
      const testsupport::TempDir temp;
      // Writable by everyone and not sticky: the folder itself stops no rename.
      fs::permissions(temp.path, fs::perms::all);
      testsupport::writeFileBytes(temp / job.args[0], job.input);
      const std::string target = temp / job.output;
      testsupport::writeFileBytes(target, {'o', 'l', 'd'});
      if (c.targetIsNobodys) {
        ASSERT_EQ(::chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      }
      fs::permissions(target, c.mode);
      const std::vector<std::string> before = filesIn(temp.path);

      std::vector<std::string> args = {job.exe};
      if (c.asNobody) {
        args = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups", job.exe};
      }
      args.insert(args.end(), job.args.begin(), job.args.end());
      testsupport::ProcessResult result;
      ASSERT_TRUE(
          testsupport::runProcess(args[0], {args.begin() + 1, args.end()}, "", result, temp.path));
      struct stat info {};
      ASSERT_EQ(::stat(target.c_str(), &info), 0);
      if (c.refused) {
        EXPECT_NE(result.out.find(kWriteFailed), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(kFailure), std::string::npos) << result.out;
        EXPECT_EQ(readText(target), "old");
        EXPECT_EQ(info.st_uid, c.targetIsNobodys ? nobody->pw_uid : 0u);
      } else {
        EXPECT_NE(result.out.find(kSuccess), std::string::npos) << result.out;
        EXPECT_NE(readText(target), "old");
      }
      EXPECT_EQ(fs::status(target).permissions(), c.mode);
      EXPECT_EQ(filesIn(temp.path), before);
    }
  }
}

}  // namespace
