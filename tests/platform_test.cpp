// The platform layer as the user meets it: the probe program runs as a real process, with pipes
// on its standard streams or on a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"

#ifndef PLATFORM_PROBE_PATH
#error "PLATFORM_PROBE_PATH must name the built platform_probe"
#endif

namespace {

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::runInTerminal;
using testsupport::runProcess;

const std::string kProbe = PLATFORM_PROBE_PATH;
const std::string kPrompt = "Open file [IMG File (*.img *img.wpc *img.xbx)]: ";
const std::string kPauseOutput = "before\nPress any key to continue . . . \nafter\n";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

bool pathExists(const fs::path& path) {
  return testsupport::fileExists(path.string());
}

class PlatformTest : public ::testing::Test {
 protected:
  const testsupport::TempDir temp_;
  const fs::path dir_ = temp_.path;
};

// --- the process runner the other tests stand on ---

using ProcessSupportTest = PlatformTest;

TEST_F(ProcessSupportTest, ArgumentsReachTheProgramUnchanged) {
  ProcessResult result;
  ASSERT_TRUE(runProcess("/bin/sh", {"-c", "printf '[%s]' \"$0\" \"$@\"", "a b", "", "*", "$HOME"},
                         "", result));
  EXPECT_EQ(result.out, "[a b][][*][$HOME]");
  EXPECT_EQ(result.exitCode, 0);
}

TEST_F(ProcessSupportTest, LargeInputAndBothOutputsFlowTogether) {
  // Written in full before reading, or read one stream to its end first, this would deadlock.
  std::string input;
  for (int i = 0; input.size() < 3 * 1024 * 1024; ++i) input += std::to_string(i) + "\n";
  ProcessResult result;
  ASSERT_TRUE(runProcess("/usr/bin/tee", {"/dev/fd/2"}, input, result));
  EXPECT_EQ(result.out.size(), input.size());
  EXPECT_TRUE(result.out == input);
  EXPECT_TRUE(result.err == input);
}

TEST_F(ProcessSupportTest, ExitStatusSignalsAndStartFailures) {
  struct Case {
    std::string exe;
    std::vector<std::string> args;
    std::string input;
    bool ran;
    int exitCode;
  };
  const std::string unreadInput(1024 * 1024, 'x');
  const Case cases[] = {
      {"/bin/sh", {"-c", "exit 3"}, "", true, 3},
      // The child leaves its input unread; the broken pipe must not end the test process.
      {"/bin/sh", {"-c", "exit 0"}, unreadInput, true, 0},
      {"/bin/sh", {"-c", "kill -9 $$"}, "", false, -1},
      {(dir_ / "no-such-program").string(), {}, "", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exe + " " + (c.args.empty() ? "" : c.args.back()));
    ProcessResult result;
    EXPECT_EQ(runProcess(c.exe, c.args, c.input, result), c.ran);
    EXPECT_EQ(result.exitCode, c.exitCode);
  }
}

TEST_F(ProcessSupportTest, AProgramPastItsDeadlineIsKilled) {
  // Waiting with its output pipes open, and waiting after closing them.
  for (const std::string script :
       {"echo started; exec sleep 30", "echo started; exec sleep 30 >&- 2>&-"}) {
    SCOPED_TRACE(script);
    ProcessResult result;
    EXPECT_FALSE(
        runProcess("/bin/sh", {"-c", script}, "", result, "", std::chrono::milliseconds(300)));
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, -1);
    EXPECT_EQ(result.out, "started\n");
  }
}

TEST_F(ProcessSupportTest, ARunEndsWithTheProgramNotWithWhatItLeavesBehind) {
  // The child left behind holds the output pipe open; a runner that waited for the pipe's end
  // would also catch its late line.
  ProcessResult result;
  ASSERT_TRUE(
      runProcess("/bin/sh", {"-c", "(sleep 2; echo late) & echo done; exit 4"}, "", result));
  EXPECT_EQ(result.out, "done\n");
  EXPECT_EQ(result.exitCode, 4);
}

TEST_F(ProcessSupportTest, RunsInTheGivenDirectory) {
  ProcessResult result;
  ASSERT_TRUE(runProcess("/bin/sh", {"-c", "pwd -P"}, "", result, dir_.string()));
  EXPECT_EQ(result.out, fs::canonical(dir_).string() + "\n");

  ASSERT_TRUE(runInTerminal("/bin/sh", {"-c", "pwd -P"}, "", result, dir_.string()));
  EXPECT_EQ(result.out, fs::canonical(dir_).string() + "\n");
}

TEST_F(ProcessSupportTest, TerminalCarriesAllThreeStreamsUnaltered) {
  ProcessResult result;
  ASSERT_TRUE(runInTerminal(
      "/bin/sh", {"-c", "test -t 0 && test -t 1 && test -t 2 && read k && printf 'a\\n%s' \"$k\""},
      "typed\n", result));
  EXPECT_EQ(result.out, "a\ntyped");
  EXPECT_EQ(result.exitCode, 0);
}

// --- writeConsole ---

TEST_F(PlatformTest, ConsoleBytesGoRawToPipesAndAsShadeGlyphsToTerminals) {
  struct Case {
    std::string text;
    std::string onTerminal;
  };
  std::string longText;
  std::string longShown;
  for (int i = 0; i < 20000; ++i) {
    longText += "\xB0x";
    longShown += "\xE2\x96\x91x";
  }
  const Case cases[] = {
      {"a\xB0\xB0"
       "b\n",
       "a\xE2\x96\x91\xE2\x96\x91"
       "b\n"},
      {"\xB0", "\xE2\x96\x91"},
      // Only 0xB0 is a frame byte; its neighbours in CP437 stay as they are.
      {"\xAF\xB1\xB0\xDB\n", "\xAF\xB1\xE2\x96\x91\xDB\n"},
      {"plain text\r\n", "plain text\r\n"},
      {longText, longShown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 16));
    ProcessResult piped;
    ASSERT_TRUE(runProcess(kProbe, {"console", c.text}, "", piped));
    EXPECT_TRUE(piped.out == c.text);
    EXPECT_EQ(piped.err, "");

    ProcessResult shown;
    ASSERT_TRUE(runInTerminal(kProbe, {"console", c.text}, "", shown));
    EXPECT_TRUE(shown.out == c.onTerminal);
  }
}

// --- chooseFile and readChar ---

TEST_F(PlatformTest, ChooseFileTakesOneLineAndLeavesTheRestToReadChar) {
  writeText(dir_ / "picture.img", "IMG");
  writeText(dir_ / "with space.img", "IMG");
  fs::create_directory(dir_ / "folder");
  struct Case {
    std::string input;
    std::string out;
    std::size_t prompts;
    std::string refusals;
  };
  const Case cases[] = {
      {"picture.img\n1\n", "chosen:picture.img\n49 10\n", 1, ""},
      {"picture.img\r\nxy", "chosen:picture.img\n120 121\n", 1, ""},
      {"picture.img", "chosen:picture.img\n-1 -1\n", 1, ""},
      {"with space.img\n", "chosen:with space.img\n-1 -1\n", 1, ""},
      {(dir_ / "picture.img").string() + "\n",
       "chosen:" + (dir_ / "picture.img").string() + "\n-1 -1\n", 1, ""},
      {"\nab", "none\n97 98\n", 1, ""},
      {"", "none\n-1 -1\n", 1, ""},
      {"missing.img\npicture.img\nz", "chosen:picture.img\n122 -1\n", 2,
       "File not found: missing.img\n"},
      {"folder\nmissing.img\n", "none\n-1 -1\n", 3, "folder\n"},
      // A path dragged onto a console comes in quotes: one pair around the whole line goes.
      {"\"with space.img\"\r\n", "chosen:with space.img\n-1 -1\n", 1, ""},
      {"'picture.img'\n", "chosen:picture.img\n-1 -1\n", 1, ""},
      {"\"picture.img'\n\n", "none\n-1 -1\n", 2, "File not found: \"picture.img'\n"},
      {"\"\"picture.img\"\"\n\n", "none\n-1 -1\n", 2, "File not found: \"picture.img\"\n"},
      {"\"\n\n", "none\n-1 -1\n", 2, "File not found: \"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ProcessResult result;
    ASSERT_TRUE(runProcess(kProbe, {"choose"}, c.input, result, dir_.string()));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(countOf(result.err, kPrompt), c.prompts) << result.err;
    if (!c.refusals.empty()) {
      EXPECT_NE(result.err.find(c.refusals), std::string::npos) << result.err;
    }
  }
}

TEST_F(PlatformTest, ChooseFileHonoursTheDialogsPathLimit) {
  // Nested so that the file names stay below NAME_MAX while the paths reach 259 and 260 bytes.
  const std::string folder(200, 'd');
  fs::create_directory(dir_ / folder);
  const std::string fits = folder + "/" + std::string(58, 'f');
  const std::string tooLong = folder + "/" + std::string(59, 'f');
  ASSERT_EQ(fits.size(), 259u);
  ASSERT_EQ(tooLong.size(), 260u);
  writeText(dir_ / fits, "IMG");
  writeText(dir_ / tooLong, "IMG");
  struct Case {
    std::string input;
    std::string out;
  };
  const Case cases[] = {
      {fits + "\n", "chosen:" + fits + "\n-1 -1\n"},
      {fits + "\r\nq", "chosen:" + fits + "\n113 -1\n"},
      {tooLong + "\nq", "none\n113 -1\n"},
      // The quotes of a dragged path do not count against the limit.
      {"\"" + fits + "\"\n", "chosen:" + fits + "\n-1 -1\n"},
      {"\"" + tooLong + "\"\nq", "none\n113 -1\n"},
      // The whole overlong line is consumed, not just the part that fits.
      {std::string(400, 'x') + "\nq", "none\n113 -1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.size());
    ProcessResult result;
    ASSERT_TRUE(runProcess(kProbe, {"choose"}, c.input, result, dir_.string()));
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(countOf(result.err, kPrompt), 1u);
  }
}

TEST_F(PlatformTest, ChooseFileOnATerminal) {
  writeText(dir_ / "picture.img", "IMG");
  ProcessResult result;
  ASSERT_TRUE(runInTerminal(kProbe, {"choose"}, "picture.img\nxy\n", result, dir_.string()));
  EXPECT_EQ(result.out, kPrompt + "chosen:picture.img\n120 121\n");
}

// --- pause ---

TEST_F(PlatformTest, PauseThroughAPipeTakesOneByteOrTheEnd) {
  for (const std::string input : {"x", "\n", "keys\nand more\n", ""}) {
    SCOPED_TRACE(input);
    ProcessResult result;
    ASSERT_TRUE(runProcess(kProbe, {"pause"}, input, result));
    EXPECT_EQ(result.out, kPauseOutput);
    EXPECT_EQ(result.exitCode, 0);
  }
}

TEST_F(PlatformTest, PauseOnATerminalEndsOnOneKeyWithoutEnter) {
  ProcessResult result;
  ASSERT_TRUE(runInTerminal(kProbe, {"pause"}, "x", result));
  EXPECT_EQ(result.out, kPauseOutput);
  EXPECT_EQ(result.exitCode, 0);
}

TEST_F(PlatformTest, PauseGivesTheTerminalItsSettingsBack) {
  ProcessResult result;
  ASSERT_TRUE(runInTerminal(kProbe, {"pause-termios"}, "k", result));
  EXPECT_EQ(result.out, "Press any key to continue . . . \nrestored\n");
}

// --- writeFile ---

TEST_F(PlatformTest, WriteFileWritesThePiecesInOrder) {
  struct Case {
    std::vector<std::string> pieces;
    bool existsBefore;
  };
  const Case cases[] = {
      {{}, true},
      {{"abc"}, false},
      {{"TRUEVISION", "", "\xB0\xFF\x01", "tail"}, true},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_ / "out.tga";
    std::string expected;
    for (const auto& piece : c.pieces) expected += piece;
    SCOPED_TRACE(expected);
    if (c.existsBefore) writeText(out, std::string(64, '#'));
    std::vector<std::string> args = {"write", out.string()};
    args.insert(args.end(), c.pieces.begin(), c.pieces.end());
    ProcessResult result;
    ASSERT_TRUE(runProcess(kProbe, args, "", result));
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_TRUE(readText(out) == expected);
    fs::remove(out);
  }
}

// Made pieces, as texout's pixels are written a band at a time: in parts of any size among
// other pieces; a maker that gives nothing fails the write and leaves no file.
TEST_F(PlatformTest, WriteFileWritesMadePiecesPartByPart) {
  struct Case {
    std::vector<std::string> pieces;
    std::string want;  // "fail" when the write must fail
  };
  const Case cases[] = {
      {{"~1,abc"}, "abc"},
      {{"head", "~3,abcdefgh", "tail"}, "headabcdefghtail"},
      {{"~100,ab", "~2,cd"}, "abcd"},
      {{"~5,"}, ""},
      {{"head", "~0,abc"}, "fail"},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_ / "out.tga";
    SCOPED_TRACE(c.want);
    std::vector<std::string> args = {"write", out.string()};
    args.insert(args.end(), c.pieces.begin(), c.pieces.end());
    ProcessResult result;
    ASSERT_TRUE(runProcess(kProbe, args, "", result));
    if (c.want == "fail") {
      EXPECT_EQ(result.out, "fail\n");
      EXPECT_TRUE(fs::is_empty(dir_));
    } else {
      EXPECT_EQ(result.out, "ok\n");
      EXPECT_EQ(readText(out), c.want);
    }
    fs::remove(out);
  }
}

// texbatch writes its outputs on many threads into one folder: each file must get its own bytes,
// and no temporary file may be left, with more writes at once than the cleanup records too.
TEST_F(PlatformTest, WriteFileOnManyThreadsAtOnceKeepsEachFileItsOwn) {
  constexpr int kThreads = static_cast<int>(platform::kConcurrentWrites) + 8, kFiles = 10;
  ProcessResult result;
  ASSERT_TRUE(runProcess(
      kProbe, {"write-threads", dir_.string(), std::to_string(kThreads), std::to_string(kFiles)},
      "", result));
  EXPECT_EQ(result.out, "ok\n");
  std::size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    ASSERT_EQ(name[0], 't') << "left behind: " << name;
    const std::string id = name.substr(1);
    std::string want;
    for (int i = 0; i < 4096; ++i) want += id + ";";  // as the probe writes it
    EXPECT_TRUE(readText(entry.path()) == want) << name << " holds another file's bytes";
    ++files;
  }
  EXPECT_EQ(files, std::size_t{kThreads * kFiles});
}

// A thread that goes on living after a batch of writes into one folder (a watch's main thread)
// leaves nothing of the writer there once it says the batch has ended.
TEST_F(PlatformTest, AThreadThatLivesOnLeavesNothingBehindItsWrites) {
  ProcessResult result;
  ASSERT_TRUE(runProcess(kProbe, {"write-here", dir_.string(), "30"}, "", result));
  EXPECT_EQ(result.out, "30\nok\n");
  std::string want;
  for (int i = 0; i < 4096; ++i) want += "0-29;";  // as the probe writes it
  EXPECT_TRUE(readText(dir_ / "t0-29") == want);
}

TEST_F(PlatformTest, WriteFileThatCannotOpenLeavesEverythingAlone) {
  fs::create_directory(dir_ / "folder");
  // open follows the link and fails; removing the path would delete the link itself.
  fs::create_symlink("missing/out.tga", dir_ / "link.tga");
  for (const fs::path& path : {dir_ / "missing" / "out.tga", dir_ / "folder", dir_ / "link.tga"}) {
    SCOPED_TRACE(path);
    ProcessResult result;
    ASSERT_TRUE(runProcess(kProbe, {"write", path.string(), "data"}, "", result));
    EXPECT_EQ(result.out, "fail\n");
  }
  EXPECT_FALSE(pathExists(dir_ / "missing"));
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.tga"));
}

// Without replacing, whatever is at the name is kept, and the write fails as existing: a file, a
// link to one, a link that names nothing, a folder. Only a free name gets the file, and no
// temporary file is left either way.
TEST_F(PlatformTest, WriteFileWithoutReplacingKeepsWhatIsThere) {
  writeText(dir_ / "file.tga", "old");
  fs::create_symlink("file.tga", dir_ / "link.tga");
  fs::create_symlink("gone.tga", dir_ / "dangling.tga");
  fs::create_directory(dir_ / "folder.tga");
  for (const char* name : {"file.tga", "link.tga", "dangling.tga", "folder.tga", "free.tga"}) {
    SCOPED_TRACE(name);
    ProcessResult result;
    ASSERT_TRUE(runProcess(kProbe, {"write-new", (dir_ / name).string(), "new"}, "", result));
    const bool free = std::string_view(name) == "free.tga";
    EXPECT_EQ(result.out, free ? "ok\n" : "fail\n");
    if (!free) {
      EXPECT_TRUE(result.err.starts_with("exists: ")) << result.err;
    }
  }
  EXPECT_EQ(readText(dir_ / "file.tga"), "old");
  EXPECT_EQ(readText(dir_ / "free.tga"), "new");
  EXPECT_EQ(fs::read_symlink(dir_ / "link.tga"), "file.tga");
  EXPECT_EQ(fs::read_symlink(dir_ / "dangling.tga"), "gone.tga");
  EXPECT_TRUE(fs::is_directory(dir_ / "folder.tga"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 5u);
}

TEST_F(PlatformTest, WriteFileThatFailsLeavesTheFolderAsItWas) {
  struct Case {
    std::string limit;
    bool existsBefore;
    std::string out;
  };
  // The pieces are 8 bytes; a smaller file size limit makes the second write fail.
  const Case cases[] = {
      {"8", false, "ok\n"},
      {"4", false, "fail\n"},
      {"4", true, "fail\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit + (c.existsBefore ? " over an existing file" : ""));
    const fs::path out = dir_ / "out.tga";
    if (c.existsBefore) writeText(out, "old content");
    ProcessResult result;
    ASSERT_TRUE(
        runProcess(kProbe, {"write-limited", c.limit, out.string(), "abc", "defgh"}, "", result));
    EXPECT_EQ(result.out, c.out);
    if (c.out == "ok\n") {
      EXPECT_EQ(readText(out), "abcdefgh");
    } else if (c.existsBefore) {
      EXPECT_EQ(readText(out), "old content");
    } else {
      EXPECT_FALSE(pathExists(out));
    }
    // No temporary file is left beside the output.
    EXPECT_EQ(testsupport::filesIn(dir_.string()).size(), pathExists(out) ? 1u : 0u);
    fs::remove(out);
  }
}

TEST_F(PlatformTest, WriteFileCopiesFromAFileWithZerosPastItsEnd) {
  const fs::path source = dir_ / "source";
  writeText(source, "0123456789");
  // A source on another file system than the output's.
  const fs::path otherSource = "/dev/shm/platform_test_source." + std::to_string(::getpid());
  writeText(otherSource, "0123456789");
  struct Case {
    std::string piece;
    std::string want;
  };
  const Case cases[] = {
      {"2,3", "234"},
      {"0,10", "0123456789"},
      {"8,5", std::string("89\0\0\0", 5)},
      {"20,2", std::string(2, '\0')},
      {"4,0", ""},
  };
  for (const fs::path& from : {source, otherSource}) {
    if (!fs::exists(from)) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(from.string() + " " + c.piece);
      const fs::path out = dir_ / "out.tga";
      ProcessResult result;
      ASSERT_TRUE(runProcess(kProbe,
                             {"write", out.string(), "[", "<" + c.piece + "," + from.string(), "]"},
                             "", result));
      EXPECT_EQ(result.out, "ok\n");
      EXPECT_EQ(readText(out), "[" + c.want + "]");
    }
  }
  fs::remove(otherSource);
}

TEST_F(PlatformTest, WriteFileReplacesWhatAPathNames) {
  const fs::path file = dir_ / "file.tga";
  writeText(file, "old content that is longer");
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("file.tga", dir_ / "link.tga");
  for (const fs::path& path : {file, dir_ / "link.tga"}) {
    SCOPED_TRACE(path);
    ProcessResult result;
    ASSERT_TRUE(runProcess(kProbe, {"write", path.string(), "new"}, "", result));
    EXPECT_EQ(result.out, "ok\n");
    EXPECT_EQ(readText(file), "new");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.tga"));
  }
}

TEST_F(PlatformTest, WriteFileFailingOnADeviceKeepsTheDevice) {
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ProcessResult result;
  ASSERT_TRUE(runProcess(kProbe, {"write", "/dev/full", "data"}, "", result));
  EXPECT_EQ(result.out, "fail\n");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Every failed file call says why: the kind of fault that a message tells apart, and the
// system's own words for it.
TEST_F(PlatformTest, FileFaultsSayWhy) {
  using fs::perms;
  // Searchable by anyone, so that the unprivileged cases meet the permissions meant for them.
  fs::permissions(dir_, perms::all);
  fs::create_directory(dir_ / "folder");
  fs::create_symlink("missing/out.tga", dir_ / "dangling.tga");
  writeText(dir_ / "locked.tga", "old");
  fs::permissions(dir_ / "locked.tga", perms::owner_read | perms::group_read | perms::others_read);
  fs::create_directory(dir_ / "closed");
  fs::permissions(dir_ / "closed", perms::owner_read | perms::owner_exec | perms::group_read |
                                       perms::group_exec | perms::others_read | perms::others_exec);
  writeText(dir_ / "secret", "x");
  fs::permissions(dir_ / "secret", perms::none);
  writeText(dir_ / "plain", "x");
  const std::string longName = (dir_ / std::string(300, 'n')).string();
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    std::string fault;
  };
  std::vector<Case> cases = {
      {Args{"write", (dir_ / "missing" / "out.tga").string(), "data"}, "notFound"},
      {Args{"write", (dir_ / "dangling.tga").string(), "data"}, "notFound"},
      {Args{"write", (dir_ / "folder").string(), "data"}, "isFolder"},
      {Args{"write", (dir_ / "plain" / "out.tga").string(), "data"}, "notFolder"},
      {Args{"write", longName, "data"}, "pathTooLong"},
      {Args{"write-limited", "4", (dir_ / "big.tga").string(), "abc", "defgh"}, "fileTooLarge"},
      {Args{"unprivileged", "write", (dir_ / "locked.tga").string(), "data"}, "permissionDenied"},
      {Args{"unprivileged", "write", (dir_ / "closed" / "new.tga").string(), "data"},
       "permissionDenied"},
      {Args{"open", (dir_ / "missing").string()}, "notFound"},
      {Args{"open", (dir_ / "folder").string()}, "isFolder"},
      {Args{"open", (dir_ / "plain" / "in.tga").string()}, "notFolder"},
      // A file that cannot be read from its start at all fails; it is no empty file.
      {Args{"read-refused", (dir_ / "plain").string()}, "other"},
      {Args{"open", longName}, "pathTooLong"},
      {Args{"unprivileged", "open", (dir_ / "secret").string()}, "permissionDenied"},
  };
  if (fs::is_character_file("/dev/full")) {
    cases.push_back({Args{"write", "/dev/full", "data"}, "noSpace"});
  }
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += arg.substr(0, 60) + " ";
    SCOPED_TRACE(shown);
    ProcessResult result;
    ASSERT_TRUE(runProcess(kProbe, c.args, "", result));
    EXPECT_EQ(result.out, "fail\n");
    ASSERT_TRUE(result.err.starts_with(c.fault + ": ")) << result.err;
    // The system's words follow, whatever they are.
    EXPECT_GT(result.err.size(), c.fault.size() + 3) << result.err;
  }
  EXPECT_EQ(readText(dir_ / "locked.tga"), "old");
  EXPECT_TRUE(fs::is_empty(dir_ / "closed"));
  EXPECT_FALSE(pathExists(dir_ / "big.tga"));
}

}  // namespace

// --- watching folders ---

// The probe watching folders in a process of its own, its events read from its log. Every wait
// has a generous deadline, past which the test fails instead of hanging.
class WatchTest : public PlatformTest {
 protected:
  const fs::path watched_ = dir_ / "w";
  const std::string log_ = (dir_ / "log").string();
  pid_t probe_ = -1;

  void SetUp() override { fs::create_directory(watched_); }

  void TearDown() override {
    if (probe_ <= 0) return;
    ::kill(probe_, SIGKILL);
    int status = 0;
    testsupport::waitProcess(probe_, status);
  }

  void start(const std::vector<std::string>& folders, bool held = false) {
    std::vector<std::string> args = {"watch", log_, held ? "held" : "now"};
    args.insert(args.end(), folders.begin(), folders.end());
    probe_ = testsupport::startProcess(kProbe, args);
    ASSERT_GT(probe_, 0);
    ASSERT_TRUE(logged("ready"));
  }

  // Whether the log holds the line, waiting for it up to the deadline.
  bool logged(const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (("\n" + readText(log_)).find("\n" + line + "\n") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string at(const std::string& name) const { return (watched_ / name).string(); }
};

TEST_F(WatchTest, SavesInPlaceAndByRenameAreWhatIsReported) {
  start({watched_.string()});
  {
    // Written in two bursts: one event, at the closing.
    std::ofstream out(at("a.tga"), std::ios::binary);
    out << "first" << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    out << "second";
  }
  writeText(dir_ / "outside.tmp", "renamed");
  fs::rename(dir_ / "outside.tmp", at("b.tga"));
  // Not watched: a subfolder of a folder watched without recursion.
  fs::create_directory(watched_ / "sub");
  writeText(watched_ / "sub" / "c.tga", "below");
  writeText(watched_ / "marker", "");
  EXPECT_TRUE(logged("written " + at("a.tga")));
  EXPECT_TRUE(logged("written " + at("b.tga")));
  EXPECT_TRUE(logged("written " + at("marker")));
  const std::string events = readText(log_);
  EXPECT_EQ(countOf(events, "written " + at("a.tga")), 1u) << events;
  EXPECT_EQ(events.find("sub"), std::string::npos) << events;
}

TEST_F(WatchTest, ARecursiveWatchTakesFoldersMadeOrMovedIn) {
  fs::create_directories(watched_ / "old" / "deeper");
  start({watched_.string() + ":r"});
  writeText(watched_ / "old" / "deeper" / "x.tga", "x");
  EXPECT_TRUE(logged("written " + at("old/deeper/x.tga")));

  // Made in one go: the folders below the new one may be there before its watch.
  fs::create_directories(watched_ / "new" / "deep");
  EXPECT_TRUE(logged("folder " + at("new")));
  EXPECT_TRUE(logged("folder " + at("new/deep")));
  writeText(watched_ / "new" / "deep" / "y.tga", "y");
  EXPECT_TRUE(logged("written " + at("new/deep/y.tga")));

  fs::create_directories(dir_ / "elsewhere" / "inner");
  fs::rename(dir_ / "elsewhere", watched_ / "moved");
  EXPECT_TRUE(logged("folder " + at("moved/inner")));
  writeText(watched_ / "moved" / "inner" / "z.tga", "z");
  EXPECT_TRUE(logged("written " + at("moved/inner/z.tga")));
}

TEST_F(WatchTest, AnOverrunQueueIsReportedAsLostAndTheWatchGoesOn) {
  // The probe reads nothing until more files were saved than the system's queue holds (16384
  // events by default; /proc/sys/fs/inotify/max_queued_events).
  std::size_t queued = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> queued;
  if (queued > 100000) GTEST_SKIP() << "the queue holds " << queued << " events";
  start({watched_.string() + ":r"}, true);
  for (std::size_t i = 0; i <= queued; ++i) {
    const int fd = ::open(at("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  // Made while events were lost: watched all the same once the loss is seen.
  fs::create_directory(watched_ / "late");
  writeText(log_ + ".go", "");
  EXPECT_TRUE(logged("lost"));
  writeText(watched_ / "late" / "after.tga", "after");
  EXPECT_TRUE(logged("written " + at("late/after.tga")));
}

TEST_F(WatchTest, AStopSignalWakesTheWaitAndTheProgramEndsItself) {
  for (const int signo : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signo));
    fs::remove(log_);
    start({watched_.string()});
    ASSERT_EQ(::kill(probe_, signo), 0);
    int status = 0;
    ASSERT_TRUE(testsupport::waitProcess(probe_, status));
    probe_ = -1;
    EXPECT_TRUE(logged("stopped"));
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST_F(WatchTest, AFolderThatCannotBeWatchedIsNamed) {
  const std::string missing = (dir_ / "missing").string();
  probe_ = testsupport::startProcess(kProbe, {"watch", log_, "now", watched_.string(), missing});
  ASSERT_GT(probe_, 0);
  int status = 0;
  ASSERT_TRUE(testsupport::waitProcess(probe_, status));
  probe_ = -1;
  EXPECT_TRUE(logged("failed " + missing + ": cannot watch it: No such file or directory"));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}
