// texbatch as a real process against what goes wrong around a batch: inputs cut short or lying
// about their size, many jobs, links in the trees, a gallery's folders, signals and closed pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <initializer_list>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/support/batch.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/tgaforms.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::fileExists;
using testsupport::Ran;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

const testsupport::Tool kTexbatch = testsupport::builtTool(TEXBATCH_PATH);

// The report's lines as the console shows them: "\" in the paths texbatch joins on Windows.
std::string shown(std::string text) {
  return testsupport::shownReport(kTexbatch, std::move(text));
}

class TexbatchHazards : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;

  Ran run(const std::vector<std::string>& args) { return testsupport::runIn(kTexbatch, args, dir); }

  void put(const std::string& name, const Bytes& bytes) { testsupport::putIn(dir, name, bytes); }
};

Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// Every file and folder below dir, relative to it, sorted.
std::vector<std::string> tree(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.push_back(entry.path().lexically_relative(dir).generic_string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file whose header needs more than it holds is a failure for every command (texout and texin
// take it with zeros for the rest): nothing written, and judged before the picture is allocated,
// so that an 18-byte file claiming 32767 x 16383 pixels costs nothing.
TEST_F(TexbatchHazards, CutShortInputsFailEveryCommand) {
  const Bytes pixels = testsupport::patternPixels(16, 16, 200);
  const testsupport::TgaEncoding rle24 = {"24-bit RLE", testsupport::TgaKind::trueColor, 24, 0,
                                          true};
  Bytes huge(18, 0);
  huge[2] = 2;
  huge[12] = 0xFF, huge[13] = 0x7F;  // 32767
  huge[14] = 0xFF, huge[15] = 0x3F;  // 16383
  huge[16] = 24;
  // A run-length stream long enough for its size to pass, whose raw packets of one pixel each
  // hold only 40 of its 256 pixels.
  Bytes fewPackets = cut(testsupport::makeTga(16, 16, pixels, {.rle = true}), 18);
  for (int i = 0; i < 40; ++i) fewPackets.insert(fewPackets.end(), {0, 1, 2, 3, 4});
  struct Case {
    const char* name;
    Bytes bytes;
    const char* why;
  };
  const Case imgs[] = {
      {"pc.img.wpc", cut(testsupport::makeImg(true, 16, 16, {}, pixels), 128),
       "it holds 128 of the 1052 bytes its header needs"},
      {"pal.img.xbx",
       cut(testsupport::makeImg(false, 16, 16, Bytes(16, 9), Bytes(256, 1)), 28 + 16 + 100),
       "it holds 144 of the 300 bytes its header needs"},
  };
  const Case tgas[] = {
      {"raw.tga", cut(testsupport::makeTga(16, 16, pixels), 500),
       "it holds 500 of the 1042 bytes its header needs"},
      {"rle.tga", cut(testsupport::makeTga(16, 16, pixels, {.rle = true}), 600),
       "it holds 600 bytes, and its header needs "},
      {"rle24.tga", cut(testsupport::encodeTga(rle24, 16, 16, restrictToForm(rle24, pixels)), 300),
       "it holds 300 bytes, and its header needs "},
      {"packets.tga", fewPackets, "it holds 218 bytes, and its header needs 223 at the least"},
      {"huge.tga", huge, "it holds 18 of the 1610465301 bytes its header needs"},
  };
  for (const Case& c : imgs) put("in/" + std::string(c.name), c.bytes);
  for (const Case& c : tgas) put("in/" + std::string(c.name), c.bytes);
  const std::vector<std::string> before = tree(dir);

  const std::vector<std::string> allImgs = {"pal.img.xbx", "pc.img.wpc"};
  const std::vector<std::string> allTgas = {"huge.tga", "packets.tga", "raw.tga", "rle.tga",
                                            "rle24.tga"};
  std::vector<std::string> everything = allImgs;
  everything.insert(everything.end(), allTgas.begin(), allTgas.end());
  std::sort(everything.begin(), everything.end());
  struct Command {
    std::vector<std::string> args;
    std::vector<std::string> files;  // in the report's order
  };
  const Command commands[] = {
      {{"export", "in"}, allImgs},
      {{"import", "in", "--platform", "pc"}, allTgas},
      {{"info", "in"}, everything},
      {{"in/pc.img.wpc", "in/raw.tga", "in/huge.tga", "--platform", "pc", "-o", "out"},
       {"pc.img.wpc", "raw.tga", "huge.tga"}},
      {{"gallery", "in", "-o", "g"}, everything},
  };
  for (const Command& command : commands) {
    SCOPED_TRACE(command.args[0]);
    const Ran r = run(command.args);
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < r.err.size();) {
      const std::size_t end = std::min(r.err.find('\n', at), r.err.size());
      lines.push_back(r.err.substr(at, end + 1 - at));
      at = end + 1;
    }
    ASSERT_EQ(lines.size(), command.files.size()) << r.err;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const std::string& name = command.files[i];
      std::string why;
      for (const Case& c : imgs) why = name == c.name ? c.why : why;
      for (const Case& c : tgas) why = name == c.name ? c.why : why;
      // A file named on the command line is reported as it was named.
      const std::string folder =
          command.args[0].find('/') != std::string::npos ? "in/" : shown("in/");
      const std::string want = folder + name + ": the file ends early: " + why;
      EXPECT_EQ(lines[i].substr(0, want.size()), want);
    }
    if (command.args[0] == "gallery") {
      const Bytes page = readFileBytes(dir + "/g/index.html");
      const std::string html(page.begin(), page.end());
      std::size_t bad = 0;
      for (std::size_t at = 0; (at = html.find("class=\"card bad\"", at)) != html.npos; ++at) {
        ++bad;
      }
      EXPECT_EQ(bad, everything.size());
      EXPECT_TRUE(fs::is_empty(dir + "/g/thumbs") && fs::is_empty(dir + "/g/full"));
      fs::remove_all(dir + "/g");
    }
    EXPECT_EQ(tree(dir), before);
  }
}

// info calls sound only what the conversions take: each hostile IMG file that an export
// refuses (a side over 32767, a palette over 32767 bytes or of a billion colours, a cut) info
// refuses for the same reason, and each one an export takes info takes.
TEST_F(TexbatchHazards, InfoRefusesWhatAnExportRefuses) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(HOSTILE_DIR)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".img.wpc") || name.ends_with(".img.xbx")) {
      fs::copy_file(entry.path(), dir + "/" + name);
      names.push_back(name);
    }
  }
  ASSERT_GT(names.size(), 20u);
  std::sort(names.begin(), names.end());
  int refused = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Ran exported = run({"export", name, "-n", "-q"});
    const Ran described = run({"info", name, "-q"});
    EXPECT_EQ(described.status, exported.status) << exported.err << described.err;
    EXPECT_EQ(described.err, exported.err);
    refused += exported.status != 0;
  }
  EXPECT_GT(refused, 10);
}

// texin refuses a 32-bit TGA whose colour map type is reserved (2 or more); texbatch does too,
// for every command, rather than guess what the type means.
TEST_F(TexbatchHazards, AReservedColourMapTypeIsRefused) {
  Bytes tga = testsupport::makeTga(2, 2, testsupport::patternPixels(2, 2, 4));
  tga[1] = 2;
  put("r.tga", tga);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import", "r.tga", "--platform", "pc"},
        std::vector<std::string>{"info", "r.tga"}}) {
    SCOPED_TRACE(args[0]);
    const Ran r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("r.tga: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("a TGA of colour map type 2, a reserved type that texbatch does not read"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(testsupport::filesIn(dir), std::vector<std::string>{"r.tga"});
}

// A rerun, with or without -f, removes only the pictures the earlier page linked to, and only
// once the new page is in place: a file of the user's in thumbs/ stays, and a page that cannot be
// written leaves the earlier gallery whole and counts as a failure.
TEST_F(TexbatchHazards, GalleryRerunsRemoveOnlyWhatTheirPageLinked) {
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("in/a.img.wpc", img);
  put("in/b.img.wpc", img);
  ASSERT_EQ(run({"gallery", "in", "-o", "g"}).status, 0);
  put("g/thumbs/mine.png", {1, 2, 3});
  put("g/full/notes.txt", {4});

  if (!testsupport::isWindows(kTexbatch)) {
    // Pictures of 2 x 2 pixels fit in 4 blocks of 512 bytes; the page does not.
    const std::vector<std::string> before = tree(dir);
    const Bytes page = readFileBytes(dir + "/g/index.html");
    ASSERT_GT(page.size(), 2048u);
    fs::remove(dir + "/in/b.img.wpc");
    testsupport::ProcessResult limited;
    ASSERT_TRUE(testsupport::runProcess(
        "/bin/sh", {"-c", "ulimit -f 4 && exec \"$0\" gallery in -o g", kTexbatch.exe}, "", limited,
        dir));
    EXPECT_EQ(limited.exitCode, 1);
    EXPECT_EQ(limited.out.substr(limited.out.find('\n') + 1),
              "0 converted, 1 unchanged, 0 skipped, 1 failed\n");
    EXPECT_EQ(limited.err,
              "g/index.html: cannot write the page; an earlier one is kept as it was\n");
    std::vector<std::string> after = tree(dir);
    after.push_back("in/b.img.wpc");
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_EQ(readFileBytes(dir + "/g/index.html"), page);
    put("in/b.img.wpc", img);
  }

  fs::remove(dir + "/in/b.img.wpc");
  const Ran forced = run({"gallery", "in", "-o", "g", "-f"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(tree(dir + "/g"),
            (std::vector<std::string>{"full", "full/a.img.wpc.png", "full/notes.txt", "index.cards",
                                      "index.html", "rgb", "rgb/a.img.wpc.png", "thumbs",
                                      "thumbs/a.img.wpc.png", "thumbs/mine.png"}));
}

// A page kept inside a folder it shows (the default folder gallery/ below the current one, an
// -o inside the folder read with -r) never takes its own pictures for textures: run again, it
// shows the same textures, with no picture of a picture.
TEST_F(TexbatchHazards, APageInsideTheFolderItShowsLeavesItsOwnPicturesOut) {
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("mod/a.img.wpc", img);
  put("mod/sub/b.img.wpc", img);
  put("new/a.img.wpc", testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 3)));
  struct Case {
    std::vector<std::string> args;
    std::string page;
    std::string last;
  };
  const Case cases[] = {
      {{"gallery", "-r", "."}, "gallery", "0 converted, 3 unchanged, 0 skipped, 0 failed"},
      {{"gallery", "-r", "mod", "-o", "mod/sub/g"},
       "mod/sub/g",
       "0 converted, 2 unchanged, 0 skipped, 0 failed"},
      {{"gallery", "--compare", "-r", "mod", "new", "-o", "mod/c"},
       "mod/c",
       "1 changed, 0 added, 1 removed, 0 unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ASSERT_EQ(run(c.args).status, 0);
    const std::vector<std::string> first = tree(dir + "/" + c.page);
    const Ran again = run(c.args);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find(c.last), std::string::npos) << again.out;
    // Each line's input (before its ": ") is a texture, never one of the page's pictures.
    std::istringstream lines(again.out);
    for (std::string line; std::getline(lines, line);) {
      const std::string input = line.substr(0, line.find(": "));
      for (const char* own : {"thumbs", "full", "rgb"}) {
        EXPECT_EQ(input.find(own), std::string::npos) << again.out;
      }
    }
    EXPECT_EQ(tree(dir + "/" + c.page), first);
    fs::remove_all(dir + "/" + c.page);  // another page's pictures are textures to the next
  }
}

// Every output of an export into out: none is a temporary file, and each is whole.
void expectOldOrNew(const std::string& out, const Bytes& whole) {
  for (const auto& entry : fs::directory_iterator(out)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".tex-", 0) == 0) {
      ADD_FAILURE() << "left behind: " << name;
    } else {
      EXPECT_EQ(readFileBytes(entry.path().string()), whole) << name;
    }
  }
}

// Many writes at once, more files than the platform cleans up after at once, and a signal or a
// closed pipe at any moment: whichever thread it lands on, no temporary file is left and every
// output is whole. -j past what the machine has, or past those cleanups, is cut down, and
// converts the same.
TEST_F(TexbatchHazards, SignalsAndClosedPipesLeaveNoTemporaryFiles) {
  const Bytes img =
      testsupport::makeImg(true, 256, 256, {}, testsupport::patternPixels(256, 256, 50));
  const std::size_t files = platform::kConcurrentWrites + 8;
  for (std::size_t i = 0; i < files; ++i) put("in/t" + std::to_string(100 + i) + ".img.wpc", img);
  const Ran all = run({"export", "in", "-o", "whole", "-j", "100000", "-q"});
  ASSERT_EQ(all.status, 0) << all.err;
  ASSERT_EQ(testsupport::filesIn(dir + "/whole").size(), files);
  const Bytes whole = readFileBytes(dir + "/whole/t100.img.tga");
  expectOldOrNew(dir + "/whole", whole);
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "signals and SIGPIPE are Linux's";

  // On one thread most files of a long batch are made in a folder of temporary files of the
  // thread's own, which a stop removes too.
  const Bytes small =
      testsupport::makeImg(true, 64, 64, {}, testsupport::patternPixels(64, 64, 50));
  for (int i = 0; i < 400; ++i) put("many/t" + std::to_string(100 + i) + ".img.wpc", small);
  const Ran many = run({"export", "many", "-o", "manyWhole", "-j", "1", "-q"});
  ASSERT_EQ(many.status, 0) << many.err;
  const Bytes smallWhole = readFileBytes(dir + "/manyWhole/t100.img.tga");
  expectOldOrNew(dir + "/manyWhole", smallWhole);
  // A second signal (again: a user pressing Ctrl-C twice) ends the run at once, its temporary
  // files and folders removed all the same.
  struct Stop {
    int ms;
    const char* input;
    const char* jobs;
    int againMs = -1;  // the second signal this long after the first; -1: none
  };
  for (const Stop stop : std::initializer_list<Stop>{
           {10, "in", "100000"},  {40, "in", "100000"},  {0, "in", "8"},
           {2, "in", "8"},        {5, "in", "8"},        {10, "in", "8"},
           {20, "in", "8"},       {40, "in", "8"},       {40, "many", "1"},
           {100, "many", "1"},    {200, "many", "1"},    {300, "many", "1"},
           {5, "in", "8", 0},     {20, "in", "8", 0},    {20, "in", "8", 2},
           {40, "in", "8", 10},   {100, "many", "1", 0}, {200, "many", "1", 5},
           {100, "many", "8", 1}, {200, "many", "8", 30}}) {
    SCOPED_TRACE(std::to_string(stop.ms) + " ms, " + stop.input + ", -j " + stop.jobs +
                 ", again after " + std::to_string(stop.againMs) + " ms");
    const int ms = stop.ms;
    const std::string out = dir + "/out" + stop.input + std::to_string(ms) + "-" + stop.jobs + "-" +
                            std::to_string(stop.againMs);
    fs::create_directories(out);
    const pid_t pid = testsupport::startProcess(
        kTexbatch.exe, {"export", stop.input, "-o", out, "-j", stop.jobs, "-f"}, dir);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(pid, SIGTERM);
    if (stop.againMs >= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(stop.againMs));
      ::kill(pid, SIGTERM);
    }
    int status = 0;
    ASSERT_TRUE(testsupport::waitProcess(pid, status));
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << status;
    expectOldOrNew(out, std::string_view(stop.input) == "in" ? whole : smallWhole);
  }

  // The report's reader is gone before the first line: the batch stops and ends as SIGPIPE
  // would end it (141 in a shell).
  fs::create_directories(dir + "/piped");
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {kTexbatch.exe,  "export", dir + "/in", "-o",
                                   dir + "/piped", "-j",     "8"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  int status = 0;
  ASSERT_TRUE(testsupport::waitProcess(pid, status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  expectOldOrNew(dir + "/piped", whole);
}

// What a killed run (SIGKILL, a crash, a power cut) leaves, its temporary files and its threads'
// folders of them, goes at the next run's first write into that folder, when the run is proven
// gone: no process has its id and nothing holds its files. Names of a live process, a file some
// process holds, and names that are not the writer's own are kept.
// A caller that closes the standard streams (`>&-`, as daemons and some launchers do) still gets
// the whole run: the text goes nowhere, never into a file opened under the stream's number, and
// no write of it stops the batch as a closed pipe would.
TEST_F(TexbatchHazards, ClosedStandardStreamsLoseOnlyTheText) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "closed descriptors are Linux's";
  const Bytes img = testsupport::makeImg(true, 64, 64, {}, testsupport::patternPixels(64, 64, 50));
  constexpr int kFiles = 64;
  for (int i = 0; i < kFiles; ++i) put("in/t" + std::to_string(100 + i) + ".img.wpc", img);
  const Ran reference = run({"export", "in", "-o", "want", "-q"});
  ASSERT_EQ(reference.status, 0) << reference.err;
  const Bytes want = readFileBytes(dir + "/want/t100.img.tga");
  int round = 0;
  for (const char* closed : {">&-", "2>&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closed);
    const std::string out = "out" + std::to_string(++round);
    testsupport::ProcessResult ran;
    EXPECT_TRUE(testsupport::runProcess(
        "/bin/sh",
        {"-c", std::string("exec \"$0\" export in -o ") + out + " -j 8 " + closed, TEXBATCH_PATH},
        "", ran, dir))
        << "ended by a signal";
    EXPECT_EQ(ran.exitCode, 0);
    ASSERT_EQ(testsupport::filesIn(dir + "/" + out).size(), static_cast<std::size_t>(kFiles));
    for (int i = 0; i < kFiles; ++i) {
      EXPECT_EQ(readFileBytes(dir + "/" + out + "/t" + std::to_string(100 + i) + ".img.tga"), want);
    }
  }
  // texout's framed report and its pause, with no streams at all: its output is the same file.
  testsupport::ProcessResult ran;
  ASSERT_TRUE(testsupport::runProcess(
      "/bin/sh", {"-c", "exec \"$0\" in/t100.img.wpc 1 <&- >&- 2>&-", TEXOUT_PATH}, "", ran, dir));
  EXPECT_EQ(ran.exitCode, 0);
  EXPECT_EQ(readFileBytes(dir + "/in/t100.img.tga"), want);
  EXPECT_EQ(readFileBytes(dir + "/in/t100.img.wpc"), img);
}

// The help and the version are texbatch's whole output there: one that cannot be written (a
// full disk) is no success.
TEST_F(TexbatchHazards, AHelpThatCannotBeWrittenIsNoSuccess) {
  if (testsupport::isWindows(kTexbatch) || !fs::is_character_file("/dev/full"))
    GTEST_SKIP() << "no /dev/full";
  for (const char* args : {"--help", "--version", "export --help", "watch --help"}) {
    SCOPED_TRACE(args);
    testsupport::ProcessResult ran;
    testsupport::runProcess(
        "/bin/sh", {"-c", std::string("exec \"$0\" ") + args + " >/dev/full", TEXBATCH_PATH}, "",
        ran, dir);
    EXPECT_NE(ran.exitCode, 0);
  }
}

// An input that is a stream (a pipe, bash's `<(...)`) gives its bytes once: the planning's read
// of its head and the conversion's reads are one reading. Each command on a pipe of a file does
// what it does on the file: the same output bytes, the same line but for the name.
TEST_F(TexbatchHazards, StreamInputsDoWhatTheirFilesDo) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "bash's process substitution is Linux's";
  put("t.img.wpc", testsupport::makeImg(true, 96, 40, {}, testsupport::patternPixels(96, 40, 7)));
  put("t.tga", testsupport::makeTga(40, 30, testsupport::patternPixels(40, 30, 200)));
  put("many.tga", testsupport::makeTga(40, 30, testsupport::patternPixels(40, 30, 900)));
  put("rle.tga",
      testsupport::makeTga(40, 30, testsupport::patternPixels(40, 30, 5), {.rle = true}));
  put("grey.tga",
      testsupport::makeTga(8, 8, testsupport::patternPixels(8, 8, 3), {.alphaBits = 0}));
  ASSERT_EQ(run({"export", "t.img.wpc", "--format", "png", "-o", "png", "-q"}).status, 0);
  struct Case {
    const char* input;
    const char* command;
    const char* options;
    int status = 0;
  };
  int round = 0;
  for (const Case c : std::initializer_list<Case>{
           {"t.img.wpc", "export", ""},
           {"t.img.wpc", "export", "--format png"},
           {"t.img.wpc", "info", ""},
           {"t.tga", "import", "--platform pc"},
           {"t.tga", "import", "--platform xbox --paletted yes"},
           {"many.tga", "import", "--platform pc --paletted yes --quantize"},
           {"many.tga", "import", "--platform pc --paletted yes", 1},
           {"rle.tga", "import", "--platform pc"},
           {"rle.tga", "info", ""},
           {"png/t.img.png", "info", ""},
           {"grey.tga", "import", "--platform pc"},
       }) {
    const std::string what = std::string(c.command) + " " + c.input + " " + c.options;
    SCOPED_TRACE(what);
    const std::string out = "out" + std::to_string(++round);
    const bool info = std::string_view(c.command) == "info";
    const auto runOn = [&](const std::string& input, const std::string& folder) {
      const std::string line = "exec \"$0\" " + std::string(c.command) + " " + input +
                               (info ? "" : " -o " + folder) + " " + c.options;
      testsupport::ProcessResult ran;
      EXPECT_TRUE(testsupport::runProcess("/bin/bash", {"-c", line, TEXBATCH_PATH}, "", ran, dir));
      return ran;
    };
    const testsupport::ProcessResult file = runOn(c.input, out + "file");
    ASSERT_EQ(file.exitCode, c.status) << file.out << file.err;
    const testsupport::ProcessResult piped =
        runOn(std::string("<(cat ") + c.input + ")", out + "pipe");
    EXPECT_EQ(piped.exitCode, c.status) << piped.out << piped.err;
    // The pipe is named /dev/fd/N, its output N.tga and the like; a stream has no size to show.
    const auto line = [](std::string text, const std::string& name) {
      text = std::regex_replace(text, std::regex(name + "|/dev/fd/[0-9]+"), "IN");
      text = std::regex_replace(text, std::regex(" to [^ ]+ \\("), " to OUT (");
      return std::regex_replace(text, std::regex(", [0-9]+ bytes"), "");
    };
    EXPECT_EQ(line(piped.out, c.input), line(file.out, c.input));
    // Warnings may differ (a file can have an original beside it); failures may not.
    if (c.status != 0) {
      EXPECT_EQ(line(piped.err, c.input), line(file.err, c.input));
      EXPECT_FALSE(fs::exists(dir + "/" + out + "pipe"));
      continue;
    }
    if (info) continue;
    const std::vector<std::string> made = testsupport::filesIn(dir + "/" + out + "file");
    const std::vector<std::string> got = testsupport::filesIn(dir + "/" + out + "pipe");
    ASSERT_EQ(got.size(), made.size());
    for (std::size_t i = 0; i < made.size(); ++i) {
      EXPECT_EQ(readFileBytes(dir + "/" + out + "pipe/" + got[i]),
                readFileBytes(dir + "/" + out + "file/" + made[i]));
    }
  }
}

TEST_F(TexbatchHazards, LeftoversOfKilledRunsGoAtTheNextRun) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "SIGKILL and flock are Linux's";
  const Bytes small =
      testsupport::makeImg(true, 64, 64, {}, testsupport::patternPixels(64, 64, 50));
  for (int i = 0; i < 400; ++i) put("many/t" + std::to_string(100 + i) + ".img.wpc", small);
  fs::create_directories(dir + "/out");
  for (const int ms : {20, 60}) {
    const pid_t killed = testsupport::startProcess(
        kTexbatch.exe, {"export", "many", "-o", "out", "-j", "8", "-f"}, dir);
    ASSERT_GT(killed, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    ::kill(killed, SIGKILL);
    int status = 0;
    ASSERT_TRUE(testsupport::waitProcess(killed, status));
  }
  // A process id that is free now: a child's, once it is gone.
  const pid_t gone = testsupport::startProcess("/bin/true", {});
  int status = 0;
  ASSERT_TRUE(testsupport::waitProcess(gone, status));
  const std::string dead = ".tex-" + std::to_string(gone);
  const std::string live = ".tex-" + std::to_string(::getpid());
  put("out/" + dead + "-5.tmp", {1});
  put("out/" + dead + "-d3/" + dead + "-7.tmp", {2});
  put("out/" + dead + "-9.tmp", {3});
  put("out/" + live + "-4.tmp", {4});
  put("out/.tex-notes.txt", {5});
  // Held, as a writer of another machine or container whose id means nothing here holds it.
  const int held = ::open((dir + "/out/" + dead + "-9.tmp").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const Ran again = run({"export", "many", "-o", "out", "-f", "-q"});
  ::close(held);
  EXPECT_EQ(again.status, 0) << again.err;
  std::vector<std::string> hidden;
  for (const std::string& name : testsupport::filesIn(dir + "/out")) {
    if (name.starts_with(".")) hidden.push_back(name);
  }
  std::vector<std::string> kept = {".tex-notes.txt", dead + "-9.tmp", live + "-4.tmp"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(hidden, kept);
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Under a low limit of address space a run does not end by an exception: a file whose picture
// the memory cannot hold fails with "not enough memory" and the others go on, and a small file
// that lacked memory only because many ran at once is tried again alone.
TEST_F(TexbatchHazards, WithoutMemoryAFileFailsAndTheRunGoesOn) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "ulimit is the shell's";
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than this";
  const Bytes tga = testsupport::makeTga(64, 48, testsupport::patternPixels(64, 48, 300));
  for (int i = 0; i < 100; ++i) put("in/t" + std::to_string(100 + i) + ".tga", tga);
  // Grey run-length packets of 128 pixels: 2 MB that hold 16384 x 8192, 512 MiB decoded.
  Bytes bomb(18, 0);
  bomb[2] = 11;
  bomb[13] = 0x40, bomb[15] = 0x20, bomb[16] = 8;
  for (int i = 0; i < 16384 * 8192 / 128; ++i) bomb.insert(bomb.end(), {0xFF, 0x80});
  put("in/bomb.tga", bomb);
  for (const char* command : {"import", "export"}) {
    SCOPED_TRACE(command);
    testsupport::ProcessResult r;
    const std::string script =
        std::string("ulimit -v 400000 && exec \"$0\" ") + command +
        (command == std::string("import") ? " in -o imported --platform pc -j 64"
                                          : " imported -o exported -j 64");
    ASSERT_TRUE(testsupport::runProcess("/bin/sh", {"-c", script, kTexbatch.exe}, "", r, dir))
        << r.exitCode << r.err;
    if (command == std::string("import")) {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, "in/bomb.tga: not enough memory for 16384 x 8192\n");
      EXPECT_NE(r.out.find("\n100 converted, 0 unchanged, 0 skipped, 1 failed\n"),
                std::string::npos)
          << r.out;
    } else {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_NE(r.out.find("\n100 converted, 0 unchanged, 0 skipped, 0 failed\n"),
                std::string::npos)
          << r.out;
    }
  }
  for (const char* folder : {"imported", "exported"}) {
    const std::vector<std::string> names = testsupport::filesIn(dir + "/" + folder);
    EXPECT_EQ(names.size(), 100u) << folder;
    for (const std::string& name : names) EXPECT_FALSE(name.starts_with(".tex-")) << name;
  }
  // An endless stream runs out of memory too, and is said without sides it never had.
  testsupport::ProcessResult endless;
  ASSERT_TRUE(testsupport::runProcess(
      "/bin/sh", {"-c", "ulimit -v 400000 && exec \"$0\" thumbnail /dev/zero t.png", kTexbatch.exe},
      "", endless, dir));
  EXPECT_EQ(endless.exitCode, 1);
  EXPECT_EQ(endless.err, "texbatch: /dev/zero: not enough memory to read it\n");
}

// What a file decodes to is charged to the run's one memory budget, not what it holds on the
// disk: six run-length files of 2 MB that each decode to 512 MiB, read on six threads under a
// limit of address space that three at once fit in and six do not, are all read. The limit
// leaves room for what the threads take beside the budget, which grows with how often they
// meet in malloc (a malloc arena of a thread's own reserves 64 MiB): 2 GB did not always.
TEST_F(TexbatchHazards, RunLengthDataAreChargedWhatTheyDecodeTo) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "ulimit is the shell's";
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer needs more address space than this";
  Bytes bomb(18, 0);
  bomb[2] = 11;
  bomb[13] = 0x40, bomb[15] = 0x20, bomb[16] = 8;  // grey, 16384 x 8192
  for (int i = 0; i < 16384 * 8192 / 128; ++i) bomb.insert(bomb.end(), {0xFF, 0x80});
  for (int i = 0; i < 6; ++i) put("in/b" + std::to_string(i) + ".tga", bomb);
  for (const char* command : {"info in -j 6", "gallery in -o g -j 6"}) {
    SCOPED_TRACE(command);
    testsupport::ProcessResult r;
    ASSERT_TRUE(testsupport::runProcess(
        "/bin/sh",
        {"-c", std::string("ulimit -v 2600000 && exec \"$0\" ") + command + " -q", kTexbatch.exe},
        "", r, dir));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
  }
}

// Inside -o DIR no output goes outside it through a link, -f or not; beside the inputs links are
// followed as texout follows them. A link that names nothing gets its line, and a file reached
// twice is converted once and named again as the same file.
TEST_F(TexbatchHazards, LinksInTheTrees) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "the links are made the Linux way";
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("in/a.img.wpc", img);
  put("in/sub/b.img.wpc", img);
  put("elsewhere/victim.img.tga", {1, 2, 3});
  fs::create_directories(dir + "/out");
  fs::create_directory_symlink("../elsewhere", dir + "/out/sub");
  fs::create_symlink("../elsewhere/victim.img.tga", dir + "/out/a.img.tga");
  const Ran out = run({"export", "in", "-r", "-o", "out", "-f"});
  EXPECT_EQ(out.status, 1);
  const std::string real = fs::canonical(dir + "/elsewhere").string();
  EXPECT_EQ(out.err, shown("in/a.img.wpc: its output out/a.img.tga leads to " + real +
                           "/victim.img.tga through a link, outside out; nothing was written\n"
                           "in/sub/b.img.wpc: its output out/sub/b.img.tga leads to " +
                           real + "/b.img.tga through a link, outside out; nothing was written\n"));
  EXPECT_EQ(testsupport::filesIn(dir + "/elsewhere"), std::vector<std::string>{"victim.img.tga"});
  EXPECT_EQ(readFileBytes(dir + "/elsewhere/victim.img.tga"), (Bytes{1, 2, 3}));
  fs::create_directories(dir + "/g");
  fs::create_directory_symlink("../elsewhere", dir + "/g/thumbs");
  const Ran gallery = run({"gallery", "in", "-o", "g", "-f"});
  EXPECT_EQ(gallery.status, 1);
  EXPECT_EQ(gallery.err, "texbatch: g/thumbs leads to " + real + " through a link, outside g\n");
  EXPECT_EQ(testsupport::filesIn(dir + "/elsewhere"), std::vector<std::string>{"victim.img.tga"});

  // Beside its input a link is followed; the file it names is found again under its own name.
  fs::create_symlink("a.img.wpc", dir + "/in/alias.img.wpc");
  fs::create_symlink("gone.img.wpc", dir + "/in/dangling.img.wpc");
  fs::create_symlink("self.img.wpc", dir + "/in/self.img.wpc");
  const Ran beside = run({"export", "in"});
  EXPECT_EQ(beside.status, 1);
  EXPECT_EQ(beside.out, shown("in/a.img.wpc: exported to in/a.img.tga (PC, 2 x 2, unpaletted)\n"
                              "in/alias.img.wpc: skipped: the same file as in/a.img.wpc\n"
                              "1 converted, 0 unchanged, 1 skipped, 2 failed\n"));
  EXPECT_EQ(beside.err,
            shown("in/dangling.img.wpc: a link to gone.img.wpc, which names nothing\n"
                  "in/self.img.wpc: a link to self.img.wpc, which leads round to itself\n"));
}

// The check holds at the moment of each write, not only at the planning: a subfolder of -o DIR
// and an output replaced by links after the first output landed send nothing outside DIR. The
// run is held between its planning and its later writes by an input that is a pipe, fed the
// file only once the swap is made.
TEST_F(TexbatchHazards, LinksSwappedInAfterThePlanningAreNotFollowed) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "the links and the pipe are Linux's";
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("first/sub/a.img.wpc", img);
  put("second/d.img.wpc", img);
  put("second/sub/c.img.wpc", img);
  put("elsewhere/victim.img.tga", {1, 2, 3});
  put("out/d.img.tga", {4});
  const std::string pipe = dir + "/pipe.img.wpc";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Open for reading too, so that neither end waits for the other.
  const int feed = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(feed, 0);
  // The head the planning reads: the longest header of any kind, a PNG's signature and IHDR.
  constexpr ssize_t kHead = 33;
  ASSERT_EQ(::write(feed, img.data(), kHead), kHead);
  const std::string log = dir + "/log";
  const pid_t pid = testsupport::startProcess(
      kTexbatch.exe,
      {"export", "first", "-r", "pipe.img.wpc", "second", "-r", "-o", "out", "-f", "-j", "1"}, dir,
      log);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (readFileBytes(log).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // first/sub/a.img.wpc is in place, the pipe's conversion waits for the rest of its bytes.
  EXPECT_TRUE(fileExists(dir + "/out/sub/a.img.tga"));
  fs::rename(dir + "/out/sub", dir + "/out/moved");
  fs::create_directory_symlink("../elsewhere", dir + "/out/sub");
  fs::remove(dir + "/out/d.img.tga");
  fs::create_symlink("../elsewhere/victim.img.tga", dir + "/out/d.img.tga");
  // The conversion reads on where the planning's head ended: the rest of the file.
  ASSERT_GT(img.size(), static_cast<std::size_t>(kHead));
  const ssize_t rest = static_cast<ssize_t>(img.size()) - kHead;
  ASSERT_EQ(::write(feed, img.data() + kHead, rest), rest);
  ::close(feed);
  int status = 0;
  ASSERT_TRUE(testsupport::waitProcess(pid, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const Bytes said = readFileBytes(log);
  const std::string text(said.begin(), said.end());
  EXPECT_NE(text.find(shown("second/d.img.wpc: its output out/d.img.tga leads outside out through "
                            "a link; nothing was written\n")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(shown("second/sub/c.img.wpc: its output out/sub/c.img.tga leads outside "
                            "out through a link; nothing was written\n")),
            std::string::npos)
      << text;
  EXPECT_EQ(testsupport::filesIn(dir + "/elsewhere"), std::vector<std::string>{"victim.img.tga"});
  EXPECT_EQ(readFileBytes(dir + "/elsewhere/victim.img.tga"), (Bytes{1, 2, 3}));
  EXPECT_EQ(testsupport::filesIn(dir + "/out"),
            (std::vector<std::string>{"d.img.tga", "moved", "pipe.img.tga", "sub"}));
}

// New outputs are durable by the time the run counts them: one flush of the file system they
// went to (not one a file), before the closing line is written; a run that writes nothing new
// flushes nothing.
TEST_F(TexbatchHazards, NewOutputsReachTheDiskBeforeTheyAreCounted) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "traced the Linux way";
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "no /usr/bin/strace (Debian's strace)";
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  for (int i = 0; i < 20; ++i) put("in/t" + std::to_string(10 + i) + ".img.wpc", img);
  for (const bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "new outputs" : "all unchanged");
    testsupport::ProcessResult r;
    ASSERT_TRUE(testsupport::runProcess(
        "/usr/bin/strace",
        // LeakSanitizer cannot run under a tracer.
        {"-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
         "trace=syncfs,fsync,fdatasync,write", "-e", "signal=none", "-o", dir + "/trace",
         kTexbatch.exe, "export", "in", "-o", "out", "-j", "4"},
        "", r, dir));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Bytes traced = readFileBytes(dir + "/trace");
    const std::string trace(traced.begin(), traced.end());
    std::size_t syncs = 0;
    for (std::size_t at = 0; (at = trace.find("syncfs(", at)) != std::string::npos; ++at) ++syncs;
    EXPECT_EQ(syncs, fresh ? 1u : 0u) << trace;
    EXPECT_EQ(trace.find("fsync("), std::string::npos) << trace;
    EXPECT_EQ(trace.find("fdatasync("), std::string::npos) << trace;
    if (fresh) {
      EXPECT_LT(trace.find("syncfs("), trace.find(" converted, ")) << trace;
    }
    fs::remove(dir + "/trace");
  }
}

// Control characters in file names reach no console raw: a hostile archive's names can neither
// set the window's title, paint over a failure with a fake success, nor break a line in two.
// Each is shown as \xNN; JSON, for programs, escapes them as JSON does.
TEST_F(TexbatchHazards, ControlCharactersInNamesAreShownEscaped) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "Windows names hold no control characters";
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("in/a\x1b]0;owned\x07.img.wpc", img);
  put("in/b\rfake.img.wpc", img);
  put("in/c\x7f\xc2\x9b\xff.img.wpc", img);
  put("in/d\nfake.img.wpc", cut(img, 30));
  const Ran r = run({"export", "in", "-o", "out"});
  EXPECT_EQ(r.status, 1);
  const auto onlyPrintable = [](const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if ((c < 0x20 && c != '\n') || c == 0x7F || c == 0xFF) return false;
      if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
        return false;
    }
    return true;
  };
  EXPECT_TRUE(onlyPrintable(r.out)) << r.out;
  EXPECT_TRUE(onlyPrintable(r.err)) << r.err;
  EXPECT_EQ(r.out,
            "in/a\\x1b]0;owned\\x07.img.wpc: exported to out/a\\x1b]0;owned\\x07.img.tga (PC, "
            "2 x 2, unpaletted)\n"
            "in/b\\x0dfake.img.wpc: exported to out/b\\x0dfake.img.tga (PC, 2 x 2, "
            "unpaletted)\n"
            "in/c\\x7f\\xc2\\x9b\\xff.img.wpc: exported to out/c\\x7f\\xc2\\x9b\\xff.img.tga "
            "(PC, 2 x 2, unpaletted)\n"
            "3 converted, 0 unchanged, 0 skipped, 1 failed\n");
  EXPECT_EQ(
      r.err,
      "in/d\\x0afake.img.wpc: the file ends early: it holds 30 of the 44 bytes its header needs\n");

  const Ran json = run({"info", "in", "--json"});
  EXPECT_TRUE(onlyPrintable(json.out)) << json.out;
  EXPECT_NE(json.out.find(R"("input":"in/a\u001b]0;owned\u0007.img.wpc")"), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find(R"("input":"in/c\u007f\u009b\ufffd.img.wpc")"), std::string::npos)
      << json.out;
}

// A gallery's folder is one run's at a time: a run that finds another writing a gallery there
// fails with why and writes nothing, and a page that cannot be written says whether an earlier
// one is kept (there is none on the first run).
TEST_F(TexbatchHazards, GalleryFoldersAreOneRunsAtATime) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "the lock is held the Linux way here";
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("a/x.img.wpc", img);
  put("b/x.img.wpc", testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 5)));
  fs::create_directories(dir + "/g");
  // Held as another texbatch writing a gallery there would hold it.
  const int held = ::open((dir + "/g").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"gallery", "a", "-o", "g"},
        std::vector<std::string>{"gallery", "--compare", "a", "b", "-o", "g"}}) {
    SCOPED_TRACE(args[1]);
    const Ran r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "texbatch: g: another texbatch is writing a gallery into it; nothing was "
              "written\n");
    EXPECT_TRUE(fs::is_empty(dir + "/g"));
  }
  ::close(held);
  fs::remove_all(dir + "/g");
  // Pictures of 2 x 2 pixels fit in 4 blocks of 512 bytes; the page does not.
  testsupport::ProcessResult limited;
  ASSERT_TRUE(testsupport::runProcess(
      "/bin/sh", {"-c", "ulimit -f 4 && exec \"$0\" gallery --compare a b -o g", kTexbatch.exe}, "",
      limited, dir));
  EXPECT_EQ(limited.exitCode, 1);
  EXPECT_EQ(limited.err,
            "texbatch: g/index.html: cannot write the page: the file would be too large\n");
  EXPECT_FALSE(fileExists(dir + "/g/index.html"));
}

// Without -f, two runs into one folder never replace each other's outputs: whatever their timing,
// each output is written by one of them and refused as existing by the other.
TEST_F(TexbatchHazards, TwoRunsIntoOneFolderNeverReplaceEachOther) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "the two runs start from bash";
  const Bytes img =
      testsupport::makeImg(true, 256, 256, {}, testsupport::patternPixels(256, 256, 9));
  for (int i = 0; i < 40; ++i) put("in/t" + std::to_string(10 + i) + ".img.wpc", img);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(dir + "/race");
    testsupport::ProcessResult both;
    ASSERT_TRUE(testsupport::runProcess(
        "/bin/bash",
        {"-c",
         "\"$0\" export in -o race -j 4 >a 2>/dev/null & \"$0\" export in -o race -j 4 "
         ">b 2>/dev/null; wait; tail -n 1 a b | grep -o '[0-9]* converted'",
         kTexbatch.exe},
        "", both, dir));
    EXPECT_EQ(both.out.size() > 0
                  ? std::stoi(both.out) + std::stoi(both.out.substr(both.out.find('\n') + 1))
                  : 0,
              40)
        << both.out;
    EXPECT_EQ(testsupport::filesIn(dir + "/race").size(), 40u);
  }
  fs::remove(dir + "/a");
  fs::remove(dir + "/b");
}

}  // namespace
