// texbatch history and undo as real processes: the bytes each import over a game file replaced
// come back byte for byte, in order, whatever moment a run was killed at.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/running.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::Ran;
using testsupport::readFileBytes;
using testsupport::Setting;
using testsupport::writeFileBytes;

const testsupport::Tool kTexbatch = testsupport::builtTool(TEXBATCH_PATH);

// A report line of paths that texbatch joined, as the console shows it.
std::string shown(std::string text) {
  return testsupport::shownReport(kTexbatch, std::move(text));
}

// One of paths as they were given.
std::string said(const std::string& text) {
  return testsupport::shownBy(kTexbatch, text);
}

Bytes picture(int side, int colors) {
  return testsupport::makeTga(side, side, testsupport::patternPixels(side, side, colors));
}

class Undo : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;
  const std::string game = temp / "mod/sky.img.wpc";

  void SetUp() override {
    testsupport::putIn(dir, "mod/sky.img.wpc",
                       testsupport::makeImg(true, 8, 8, {}, testsupport::patternPixels(8, 8, 9)));
  }

  Ran run(const std::vector<std::string>& args) { return testsupport::runIn(kTexbatch, args, dir); }

  // A save of the texture's TGA imported over the game file; the game file's bytes after it.
  Bytes save(int colors, const std::vector<std::string>& more = {}) {
    testsupport::putIn(dir, "edit/sky.img.tga", picture(8, colors));
    std::vector<std::string> args = {"import", "edit", "-o", "mod", "-f"};
    args.insert(args.end(), more.begin(), more.end());
    const Ran ran = run(args);
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    return readFileBytes(game);
  }
};

TEST_F(Undo, EachUndoGoesOneSaveFurtherBackAndIsItselfUndone) {
  std::vector<Bytes> states = {readFileBytes(game)};
  for (const int colors : {3, 30, 300}) states.push_back(save(colors));
  // Undo after three, two and one saves: the exact earlier bytes each time.
  for (std::size_t back = states.size() - 1; back-- > 0;) {
    const Ran undone = run({"undo", "mod/sky.img.wpc"});
    EXPECT_EQ(undone.status, 0) << undone.err;
    EXPECT_EQ(readFileBytes(game), states[back]) << back;
    EXPECT_NE(undone.out.find(
                  said("mod/sky.img.wpc: back to version " + std::to_string(back + 1) + " of ")),
              std::string::npos)
        << undone.out;
  }
  const Ran none = run({"undo", "mod/sky.img.wpc"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no earlier version of it is kept"), std::string::npos) << none.err;
  EXPECT_EQ(readFileBytes(game), states[0]);

  // Three saves and three undos: six versions, the first undo's holding the third save.
  const Ran listed = run({"history", "mod"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find(shown("mod/sky.img.wpc: 6 versions; no earlier version is kept\n")),
            std::string::npos)
      << listed.out;
  EXPECT_TRUE(std::regex_search(
      listed.out, std::regex(R"(\n  4  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  \d+ bytes, replaced by )"
                             R"(texbatch undo mod.sky\.img\.wpc \(back to 3\)\r?\n)")))
      << listed.out;
  const Ran redone = run({"undo", "--to", "4", "mod/sky.img.wpc"});
  EXPECT_EQ(redone.status, 0) << redone.err;
  EXPECT_EQ(readFileBytes(game), states[3]);
  const Ran json = run({"history", "--json", "mod/sky.img.wpc"});
  EXPECT_TRUE(std::regex_search(
      json.out, std::regex(R"(^\{"path":"mod.{1,2}sky\.img\.wpc","exists":true,"versions":\[)"
                           R"(\{"version":1,"time":"[^"]+","bytes":\d+,"replaced_by":)"
                           R"("texbatch import edit -o mod -f"\},.*\],"undo_puts_back":3\})")))
      << json.out;
}

// One file under several names (again, through "./", in its folder) is one step back, not one
// per name: the later names are skipped, as every command skips them.
TEST_F(Undo, AFileNamedTwiceGoesOneStepBack) {
  std::vector<Bytes> states = {readFileBytes(game)};
  for (const int colors : {3, 30}) states.push_back(save(colors));
  const Ran undone = run({"undo", "mod/sky.img.wpc", "./mod/sky.img.wpc", "mod"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(readFileBytes(game), states[1]);
  EXPECT_EQ(undone.out.substr(undone.out.find('\n') + 1),
            said("./mod/sky.img.wpc: skipped: the same file as mod/sky.img.wpc\n") +
                shown("mod/sky.img.wpc: skipped: the same file as ") + said("mod/sky.img.wpc\n") +
                said("1 undone, 0 unchanged, 0 failed\n"));
  const Ran listed = run({"history", "mod/sky.img.wpc", "mod"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out.find(": 3 versions"), listed.out.rfind(": 3 versions")) << listed.out;
}

TEST_F(Undo, WhatKeepsNothingAndWhatCannotBeUndone) {
  const Bytes original = readFileBytes(game);
  // Nothing is kept without a replace, by a dry run, or with --no-history.
  testsupport::putIn(dir, "edit/new.tga", picture(8, 4));
  EXPECT_EQ(run({"import", "edit/new.tga", "-o", "mod", "--platform", "pc"}).status, 0);
  save(5, {"-n"});
  save(6, {"--no-history"});
  for (const char* file : {"mod/new.img.wpc", "mod/sky.img.wpc"}) {
    const Ran listed = run({"history", file});
    EXPECT_EQ(listed.out, said(std::string(file) + ": no versions of it are kept\n"));
    const Ran undone = run({"undo", file});
    EXPECT_EQ(undone.status, 1);
    EXPECT_NE(undone.err.find("no versions of it are kept; nothing was written"), std::string::npos)
        << undone.err;
  }
  const Ran gone = run({"history", "mod/none.img.wpc"});
  EXPECT_EQ(gone.status, 1);
  EXPECT_NE(gone.out.find("no such file, and no versions of it are kept"), std::string::npos);

  // Changed by another program since texbatch wrote it: no step back is guessed, but a version
  // named is put back, and the other program's bytes are kept.
  const Bytes before = readFileBytes(game);
  EXPECT_NE(save(7), before);
  const Bytes team = {'t', 'e', 'a', 'm'};
  writeFileBytes(game, team);
  const Ran refused = run({"undo", "mod/sky.img.wpc"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("it has changed since texbatch last wrote it"), std::string::npos)
      << refused.err;
  EXPECT_EQ(readFileBytes(game), team);
  EXPECT_EQ(run({"undo", "--to", "1", "mod/sky.img.wpc"}).status, 0);
  EXPECT_EQ(readFileBytes(game), before);
  EXPECT_EQ(run({"undo", "--to", "2", "mod/sky.img.wpc"}).status, 0);
  EXPECT_EQ(readFileBytes(game), team);
  const Ran past = run({"undo", "--to", "9", "mod/sky.img.wpc"});
  EXPECT_EQ(past.status, 1);
  EXPECT_NE(past.err.find("it has no version 9"), std::string::npos) << past.err;
  EXPECT_NE(original, before);
}

TEST_F(Undo, TheLimitsAreTheEnvironmentsAndTheOldestGoFirst) {
  std::vector<Bytes> states = {readFileBytes(game)};
  {
    const Setting versions("TEXBATCH_HISTORY_VERSIONS", "2");
    for (const int colors : {3, 4, 5, 6}) states.push_back(save(colors));
  }
  const Ran listed = run({"history", "mod/sky.img.wpc"});
  EXPECT_NE(listed.out.find(said("mod/sky.img.wpc: 2 versions")), std::string::npos) << listed.out;
  EXPECT_EQ(run({"undo", "mod/sky.img.wpc"}).status, 0);
  EXPECT_EQ(readFileBytes(game), states[3]);
  EXPECT_EQ(run({"undo", "mod/sky.img.wpc"}).status, 0);
  EXPECT_EQ(readFileBytes(game), states[2]);

  // A folder relative to where texbatch runs would part the history by the current folder.
  for (const auto& [name, value] : {std::pair{"TEXBATCH_HISTORY_VERSIONS", "none"},
                                    std::pair{"TEXBATCH_HISTORY_SIZE", "2 lots"},
                                    std::pair{"TEXBATCH_HISTORY_DIR", "history"}}) {
    const Setting wrong(name, value);
    testsupport::putIn(dir, "edit/sky.img.tga", picture(8, 11));
    const Bytes before = readFileBytes(game);
    const Ran refused = run({"import", "edit", "-o", "mod", "-f"});
    EXPECT_EQ(refused.status, 2) << name;
    EXPECT_NE(refused.err.find(std::string(name) + " takes "), std::string::npos) << refused.err;
    EXPECT_EQ(readFileBytes(game), before);
  }
}

// TEXBATCH_HISTORY_DIR names the history's folder in place of the state folder's: the versions
// are kept there, and only there.
TEST_F(Undo, TheHistoryIsKeptInTheFolderTheEnvironmentNames) {
  const std::string folder = temp / "elsewhere/history";
  const Bytes original = readFileBytes(game);
  {
    const Setting named("TEXBATCH_HISTORY_DIR", testsupport::pathFor(kTexbatch, folder));
    save(3);
    const Ran listed = run({"history", "mod/sky.img.wpc"});
    EXPECT_NE(listed.out.find(said("mod/sky.img.wpc: 1 version")), std::string::npos) << listed.out;
    std::size_t versions = 0;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      versions += it->path().extension() == ".version";
    }
    EXPECT_EQ(versions, 1u);
  }
  const Ran elsewhere = run({"history", "mod/sky.img.wpc"});
  EXPECT_EQ(elsewhere.out, said("mod/sky.img.wpc: no versions of it are kept\n"));
  const Setting named("TEXBATCH_HISTORY_DIR", testsupport::pathFor(kTexbatch, folder));
  EXPECT_EQ(run({"undo", "mod/sky.img.wpc"}).status, 0);
  EXPECT_EQ(readFileBytes(game), original);
}

TEST_F(Undo, AHistoryThatCannotBeWrittenStopsTheReplace) {
  writeFileBytes(temp / "not-a-folder", {1});
  const std::string below = temp / "not-a-folder";
  // The state folder below a file, or the history's folder named there. Wine keeps the user's
  // folders in its prefix, whatever XDG_STATE_HOME says.
  const struct {
    const char* name;
    std::string value;
    int colors;  // each case's own save
  } cases[] = {
      {"XDG_STATE_HOME", below, 12},
      {"TEXBATCH_HISTORY_DIR", testsupport::pathFor(kTexbatch, below + "/history"), 13},
  };
  for (const auto& [name, value, colors] : cases) {
    if (testsupport::isWindows(kTexbatch) && name == std::string("XDG_STATE_HOME")) continue;
    SCOPED_TRACE(name);
    const Setting unset("TEXBATCH_HISTORY_DIR", std::nullopt);
    const Setting place(name, value);
    const Bytes before = readFileBytes(game);
    testsupport::putIn(dir, "edit/sky.img.tga", picture(8, colors));
    const Ran refused = run({"import", "edit", "-o", "mod", "-f"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot make the history's folder"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("nothing was written (--no-history replaces it without keeping "
                               "them)"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(readFileBytes(game), before);
    EXPECT_EQ(run({"import", "edit", "-o", "mod", "-f", "--no-history"}).status, 0);
    EXPECT_NE(readFileBytes(game), before);
  }
}

// The order of the system calls: the version's data flushed, the version put in its place, its
// folder flushed, and only then the game file replaced. A power cut at any moment then finds
// either the old game file (and perhaps a version no one shows, of the very bytes it holds) or
// the new one with its old bytes kept.
TEST_F(Undo, TheVersionIsOnTheDiskBeforeTheGameFileIsReplaced) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "traced the Linux way";
  if (!std::filesystem::exists("/usr/bin/strace")) GTEST_SKIP() << "no /usr/bin/strace";
  testsupport::putIn(dir, "edit/sky.img.tga", picture(8, 21));
  testsupport::ownPlaces();  // runProcess, unlike runTool, leaves them to the caller
  testsupport::ProcessResult r;
  ASSERT_TRUE(testsupport::runProcess(
      "/usr/bin/strace",
      // LeakSanitizer cannot run under a tracer; -y names the file of each descriptor.
      {"-f", "-qq", "-y", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
       "trace=fdatasync,fsync,rename,renameat,renameat2,linkat", "-e", "signal=none", "-o",
       dir + "/trace", kTexbatch.exe, "import", "edit", "-o", "mod", "-f"},
      "", r, dir));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Bytes traced = readFileBytes(dir + "/trace");
  const std::string trace(traced.begin(), traced.end());
  std::smatch put;
  ASSERT_TRUE(
      std::regex_search(trace, put,
                        std::regex(R"(rename\w*\(\d+<([^>]*/history/[^>]*)>, "[^"]*", \d+<[^>]*>, )"
                                   R"("[^"]*\.version")")))
      << trace;
  const std::size_t placed = static_cast<std::size_t>(put.position(0));
  const std::string folder = put[1];
  const auto lineAt = [&](std::size_t at) {
    const std::size_t start = trace.rfind('\n', at) + 1;
    return trace.substr(start, trace.find('\n', at) - start);
  };
  // The version's own temporary file flushed before it, its folder after it.
  const std::size_t flushed = trace.rfind("fdatasync(", placed);
  ASSERT_NE(flushed, std::string::npos) << trace;
  EXPECT_NE(lineAt(flushed).find("<" + folder + "/"), std::string::npos) << trace;
  const std::size_t folderFlushed = trace.find("fsync(", placed);
  ASSERT_NE(folderFlushed, std::string::npos) << trace;
  EXPECT_NE(lineAt(folderFlushed).find("<" + folder + ">)"), std::string::npos) << trace;
  const std::size_t replaced = trace.find("\"sky.img.wpc\"");
  ASSERT_NE(replaced, std::string::npos) << trace;
  EXPECT_LT(folderFlushed, replaced) << trace;
}

// Imports over six game files, each run killed at a moment drawn from the length of a whole run:
// whatever each run got to, the versions shown are the states each file went through, and undo
// walks back through them exactly.
TEST(UndoKilled, AHistoryKilledAtAnyMomentMatchesTheFiles) {
  // A Windows program under wine goes on when its wine process is killed.
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "kills are the native build's";
  const testsupport::TempDir temp;
  // Each undo keeps a version too: enough room for every round's and every undo's.
  const Setting room("TEXBATCH_HISTORY_VERSIONS", "100");
  constexpr int kFiles = 6;
  constexpr int kRounds = 40;
  const auto name = [](int i) { return "t" + std::to_string(i); };
  std::vector<std::vector<Bytes>> states(kFiles);
  for (int i = 0; i < kFiles; ++i) {
    // Unpaletted and large enough that a kill finds a run in the middle of its writes.
    testsupport::putIn(temp.path, "mod/" + name(i) + ".img.wpc",
                       testsupport::makeImg(true, 256, 256, {}, Bytes(256 * 256 * 4, 9)));
    states[static_cast<std::size_t>(i)].push_back(
        readFileBytes(temp / ("mod/" + name(i) + ".img.wpc")));
  }
  const std::vector<std::string> importAll = {"import", "edit", "-o", "mod", "-f", "-j", "3"};
  const auto edit = [&](int round) {
    for (int i = 0; i < kFiles; ++i) {
      testsupport::putIn(
          temp.path, "edit/" + name(i) + ".img.tga",
          testsupport::makeTga(256, 256, testsupport::patternPixels(256, 256, round * 7 + i + 2)));
    }
  };
  const auto note = [&] {
    for (int i = 0; i < kFiles; ++i) {
      const Bytes now = readFileBytes(temp / ("mod/" + name(i) + ".img.wpc"));
      std::vector<Bytes>& seen = states[static_cast<std::size_t>(i)];
      if (now != seen.back()) seen.push_back(now);
    }
  };
  // How long a whole run takes on this machine now.
  edit(0);
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_EQ(testsupport::runIn(kTexbatch, importAll, temp.path).status, 0);
  const auto whole = std::chrono::steady_clock::now() - begun;
  note();

  std::mt19937 random(20260103);
  std::uniform_int_distribution<long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
  for (int round = 1; round <= kRounds; ++round) {
    edit(round);
    const pid_t pid = testsupport::startTool(kTexbatch, importAll, temp.path, "");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_TRUE(testsupport::waitProcess(pid, status));
    note();
  }
  for (int i = 0; i < kFiles; ++i) {
    const std::string file = "mod/" + name(i) + ".img.wpc";
    const std::vector<Bytes>& seen = states[static_cast<std::size_t>(i)];
    const Ran listed = testsupport::runIn(kTexbatch, {"history", "--json", file}, temp.path);
    std::size_t versions = 0;
    for (std::size_t at = listed.out.find("{\"version\":"); at != std::string::npos;
         at = listed.out.find("{\"version\":", at + 1)) {
      ++versions;
    }
    const std::size_t kept = seen.size() - 1;
    ASSERT_EQ(versions, kept) << file << "\n" << listed.out;
    for (std::size_t back = 1; back <= kept; ++back) {
      const Ran undone = testsupport::runIn(kTexbatch, {"undo", file}, temp.path);
      ASSERT_EQ(undone.status, 0) << file << " " << back << ": " << undone.err;
      ASSERT_EQ(readFileBytes(temp / file), seen[seen.size() - 1 - back]) << file << " " << back;
    }
  }
}

}  // namespace
