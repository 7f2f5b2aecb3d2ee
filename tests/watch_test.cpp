// texbatch watch as a real process on a folder of its own: each way a paint program saves, seen
// through to the game file, which must hold the bytes texbatch import makes of the final TGA.
// Every wait has a generous deadline and is no measure of speed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "formats/png.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/running.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::eventually;
using testsupport::fileExists;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

const testsupport::Tool kTexbatch = testsupport::builtTool(TEXBATCH_PATH);

Bytes picture(int width, int height, int colors) {
  return testsupport::makeTga(width, height, testsupport::patternPixels(width, height, colors));
}

// Writes the bytes into the file in place, as GIMP saves: cut to nothing, then written in
// `bursts` parts with a pause after each but the last.
void saveInPlace(const fs::path& path, const Bytes& bytes, int bursts = 1,
                 std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Rounded up so that no more than `bursts` parts result: 10 bytes in 3 bursts give parts of 4, 4
  // and 2. `bursts` must not be 0.
  const std::size_t part = bytes.size() / static_cast<std::size_t>(bursts) + 1;
  for (std::size_t at = 0; at < bytes.size(); at += part) {
    // The file stays open and incomplete during the pause, which is the state the watcher has to
    // sit out.
    if (at != 0) std::this_thread::sleep_for(pause);
    out.write(reinterpret_cast<const char*>(bytes.data() + at),
              static_cast<std::streamsize>(std::min(part, bytes.size() - at)));
    // Without the flush the part could stay in the stream's buffer, and the watcher would see no
    // burst at all.
    out.flush();
  }
}

class Watch : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;
  const std::string log = temp / "log.txt";
  pid_t pid = -1;
  const std::vector<std::string> choices = {"-o", "mod", "-f", "--platform", "pc"};

  void SetUp() override { fs::create_directories(temp / "edit"); }

  void TearDown() override {
    // Also keeps -1 away from kill, where it would mean every process the user may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    // Waits for the end of the process, so that it no longer writes into the folder when the
    // fixture removes it.
    testsupport::waitProcess(pid, status);
  }

  std::string logged() const { return testsupport::readText(log); }

  void start(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"watch", "edit"};
    args.insert(args.end(), options.begin(), options.end());
    // The log goes on from an earlier watch of the test: this one's start is what comes after.
    const std::size_t seen = logged().size();
    pid = testsupport::startTool(kTexbatch, args, dir, log);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(eventually([&] { return logged().find("watching", seen) != std::string::npos; }))
        << logged();
  }

  // What texbatch import makes of the TGA, in a folder of its own, with the watch's choices.
  Bytes imported(const Bytes& tga, const std::string& name,
                 const std::vector<std::string>& more = {}) {
    const testsupport::TempDir other;
    fs::create_directories(other / "edit");
    writeFileBytes(other / ("edit/" + name), tga);
    std::vector<std::string> args = {"import", "edit"};
    args.insert(args.end(), choices.begin(), choices.end());
    args.insert(args.end(), more.begin(), more.end());
    testsupport::ProcessResult result;
    EXPECT_TRUE(testsupport::runTool(kTexbatch, args, "", result, other.path));
    std::string stem = name.substr(0, name.size() - 4);
    if (stem.ends_with(".img")) stem.resize(stem.size() - 4);
    const std::string output = other / ("mod/" + stem + ".img.wpc");
    EXPECT_TRUE(fileExists(output)) << result.err;
    return fileExists(output) ? readFileBytes(output) : Bytes{};
  }

  // Whether the game file comes to hold the bytes, before the deadline.
  bool lands(const std::string& output, const Bytes& expected) const {
    const std::string path = temp / output;
    // A missing, older or half-written file just doesn't match yet and is read again. If the old
    // output already equals the expected bytes, this passes at once, so successive saves of one
    // file need different pictures.
    return eventually([&] { return fileExists(path) && readFileBytes(path) == expected; });
  }

  int stop() {
    ::kill(pid, SIGINT);
    int status = 0;
    EXPECT_TRUE(testsupport::waitProcess(pid, status)) << logged();
    pid = -1;
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(Watch, EveryWayOfSavingLandsAsImportWouldWriteIt) {
  const Bytes first = picture(40, 24, 30);
  writeFileBytes(temp / "edit/sky.img.tga", first);
  // The subfolder case further down needs the recursive option.
  std::vector<std::string> options = {"-r"};
  options.insert(options.end(), choices.begin(), choices.end());
  start(options);
  // The first pass, as import.
  EXPECT_TRUE(lands("mod/sky.img.wpc", imported(first, "sky.img.tga"))) << logged();

  // In place, in three bursts with pauses longer than the settle time.
  const Bytes bursts = picture(40, 24, 90);
  saveInPlace(temp / "edit/sky.img.tga", bursts, 3, std::chrono::milliseconds(400));
  EXPECT_TRUE(lands("mod/sky.img.wpc", imported(bursts, "sky.img.tga"))) << logged();

  // Through a temporary file renamed into place.
  const Bytes renamed = picture(24, 40, 12);
  writeFileBytes(temp / "edit/.sky.tmp", renamed);
  fs::rename(temp / "edit/.sky.tmp", temp / "edit/sky.img.tga");
  EXPECT_TRUE(lands("mod/sky.img.wpc", imported(renamed, "sky.img.tga"))) << logged();

  // A new file in a new subfolder.
  const Bytes fresh = picture(16, 16, 5);
  // The file follows its new folders at once, so it may be there before the watch has taken notice
  // of them.
  fs::create_directories(temp / "edit/new/deeper");
  writeFileBytes(temp / "edit/new/deeper/sun.tga", fresh);
  EXPECT_TRUE(lands("mod/new/deeper/sun.img.wpc", imported(fresh, "sun.tga"))) << logged();

  // Renamed away or deleted before it settled: ignored.
  writeFileBytes(temp / "edit/gone.tga", fresh);
  fs::remove(temp / "edit/gone.tga");
  writeFileBytes(temp / "edit/away.tga", fresh);
  fs::rename(temp / "edit/away.tga", temp / "edit/away.bak");

  // Saved twice at once: the second save's picture.
  const Bytes second = picture(40, 24, 7);
  // No wait between the two saves: whether or not the first picture gets converted, the second
  // must be what remains.
  saveInPlace(temp / "edit/sky.img.tga", picture(40, 24, 200));
  saveInPlace(temp / "edit/sky.img.tga", second);
  EXPECT_TRUE(lands("mod/sky.img.wpc", imported(second, "sky.img.tga"))) << logged();

  EXPECT_EQ(stop(), 0);
  // The number converted is left open, because the saves above may be taken together or one by
  // one. The other three counts must be zero.
  EXPECT_NE(logged().find(" converted, 0 unchanged, 0 skipped, 0 failed"), std::string::npos)
      << logged();
  EXPECT_EQ(logged().find("gone.tga"), std::string::npos) << logged();
  // Covers the name before the rename as well as the one after it.
  EXPECT_EQ(logged().find("away"), std::string::npos) << logged();
  EXPECT_FALSE(fileExists(temp / "mod/away.img.wpc"));
}

TEST_F(Watch, ACutShortFileWaitsForTheRestOfItsSave) {
  start(choices);
  const Bytes whole = picture(64, 64, 40);
  // Half of the file holds the full header but not all the pixels that it announces.
  const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  writeFileBytes(temp / "edit/cut.tga", cut);
  EXPECT_TRUE(eventually([&] {
    return logged().find("cut.tga: the file ends early") != std::string::npos;
  })) << logged();
  // Checked after the message has appeared, so the watch has already looked at the file and
  // decided to wait.
  EXPECT_FALSE(fileExists(temp / "mod/cut.img.wpc"));

  writeFileBytes(temp / "edit/cut.tga", whole);
  EXPECT_TRUE(lands("mod/cut.img.wpc", imported(whole, "cut.tga"))) << logged();
  EXPECT_EQ(stop(), 0);
  // The incomplete save counts neither as failed nor as skipped; only the finished one is counted.
  EXPECT_NE(logged().find("1 converted, 0 unchanged, 0 skipped, 0 failed"), std::string::npos)
      << logged();
}

// A PNG saved lands as import would write it; one still being written (cut short in a chunk)
// waits for the rest of its save.
TEST_F(Watch, APngSaveLandsAndACutShortOneWaitsForTheRest) {
  start(choices);
  const auto png = [](int colors) {
    Bytes bytes;
    EXPECT_TRUE(formats::encodeRgbaPng(40, 24, testsupport::patternPixels(40, 24, colors), bytes));
    return bytes;
  };
  const Bytes first = png(30);
  writeFileBytes(temp / "edit/sky.img.png", first);
  EXPECT_TRUE(lands("mod/sky.img.wpc", imported(first, "sky.img.png"))) << logged();

  const Bytes whole = png(90);
  writeFileBytes(
      temp / "edit/sky.img.png",
      Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2)));
  EXPECT_TRUE(eventually([&] {
    return logged().find("waiting for the rest of the save") != std::string::npos;
  })) << logged();
  writeFileBytes(temp / "edit/sky.img.png", whole);
  EXPECT_TRUE(lands("mod/sky.img.wpc", imported(whole, "sky.img.png"))) << logged();
  EXPECT_EQ(stop(), 0);
}

// The watched folder deleted or renamed away is said, and once a folder is at its path again it
// is watched as before: a save there lands, and what was put in it meanwhile is imported too.
TEST_F(Watch, AFolderThatGoesAwayIsSaidAndTakenBackWhenItReturns) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "the folder's return is Linux's for now";
  std::vector<std::string> options = {"-r"};
  options.insert(options.end(), choices.begin(), choices.end());
  start(options);
  int round = 0;
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "renamed away" : "deleted");
    ++round;
    const std::size_t seen = logged().size();
    const auto saidSince = [&](const std::string& text) {
      return eventually([&] { return logged().find(text, seen) != std::string::npos; });
    };
    if (renamed) {
      fs::rename(temp / "edit", temp / "old");
    } else {
      fs::remove_all(temp / "edit");
    }
    EXPECT_TRUE(saidSince("edit: the folder went away; it is watched again when it is back"))
        << logged();
    fs::create_directories(temp / "edit/sub");
    const Bytes early = picture(8, 8, round);
    writeFileBytes(temp / "edit/sub/early.tga", early);
    EXPECT_TRUE(saidSince("edit: the folder is back and watched again")) << logged();
    EXPECT_TRUE(lands("mod/sub/early.img.wpc", imported(early, "early.tga"))) << logged();
    const Bytes later = picture(8, 8, round + 10);
    writeFileBytes(temp / "edit/sub/later.tga", later);
    EXPECT_TRUE(lands("mod/sub/later.img.wpc", imported(later, "later.tga"))) << logged();
  }
  // The folder renamed away is no longer watched: a save there beside one in the folder back at
  // the path gives only the other's line.
  writeFileBytes(temp / "old/sub/elsewhere.tga", picture(8, 8, 4));
  const Bytes marker = picture(8, 8, 5);
  writeFileBytes(temp / "edit/sub/marker.tga", marker);
  EXPECT_TRUE(lands("mod/sub/marker.img.wpc", imported(marker, "marker.tga"))) << logged();
  EXPECT_EQ(stop(), 0);
  EXPECT_EQ(logged().find("elsewhere"), std::string::npos) << logged();
}

// A save written in two rounds, the second with no event of its own (through a mapping the
// program keeps): the first round's import is followed by the whole picture once the watch sees
// the bytes change, instead of a torn game file until the next save.
TEST_F(Watch, ASaveFinishedWithoutAnEventLandsWhole) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "the mapping is made the Linux way";
  const Bytes first = picture(64, 64, 30);
  const Bytes second = picture(64, 64, 200);
  ASSERT_EQ(first.size(), second.size());
  writeFileBytes(temp / "edit/m.tga", first);
  start(choices);
  ASSERT_TRUE(lands("mod/m.img.wpc", imported(first, "m.tga"))) << logged();
  const std::string path = temp / "edit/m.tga";
  const int mapped = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(mapped, 0);
  void* bytes = ::mmap(nullptr, second.size(), PROT_READ | PROT_WRITE, MAP_SHARED, mapped, 0);
  ::close(mapped);
  ASSERT_NE(bytes, MAP_FAILED);
  const std::size_t half = second.size() / 2;
  const int written = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_EQ(::pwrite(written, second.data(), half, 0), static_cast<ssize_t>(half));
  ::close(written);
  const std::size_t seen = logged().size();
  EXPECT_TRUE(eventually([&] { return logged().find("imported", seen) != std::string::npos; }))
      << logged();
  std::copy(second.begin() + static_cast<std::ptrdiff_t>(half), second.end(),
            static_cast<std::uint8_t*>(bytes) + half);
  EXPECT_TRUE(lands("mod/m.img.wpc", imported(second, "m.tga"))) << logged();
  EXPECT_EQ(stop(), 0);
  ::munmap(bytes, second.size());
}

TEST_F(Watch, ASaveInAFolderPastTheOldPathLimitLands) {
  // Past Windows' 260 characters, which only the long form of a path reaches there.
  const std::string deep =
      std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(100, 'c');
  std::vector<std::string> options = {"-r"};
  options.insert(options.end(), choices.begin(), choices.end());
  start(options);
  // The folders are made under the running watch, and their part of the path alone has 302
  // characters.
  fs::create_directories(temp / ("edit/" + deep));
  const Bytes tga = picture(8, 8, 3);
  writeFileBytes(temp / ("edit/" + deep + "/long.tga"), tga);
  EXPECT_TRUE(lands("mod/" + deep + "/long.img.wpc", imported(tga, "long.tga"))) << logged();
  EXPECT_EQ(stop(), 0);
}

TEST_F(Watch, EachLineAndEachJsonObjectBeginsWithTheLocalTime) {
  std::vector<std::string> options = {"--json"};
  options.insert(options.end(), choices.begin(), choices.end());
  start(options);
  const Bytes whole = picture(8, 8, 3);
  // 30 bytes are the 18 of the TGA header and 12 more, too few for an 8 x 8 picture.
  writeFileBytes(temp / "edit/cut.tga", Bytes(whole.begin(), whole.begin() + 30));
  // The gap of one or two characters after "edit" takes a slash or a backslash that JSON doubles.
  // A dot doesn't match a line end, so the time, the result and the message must all be on one
  // line.
  const std::regex waiting(R"(\{"time":"\d\d:\d\d:\d\d","input":"edit.{1,2}cut\.tga",)"
                           R"(.*"result":"waiting".*"message":"the file ends early[^"]*; waiting)"
                           R"( for the rest of the save"\})");
  EXPECT_TRUE(eventually([&] { return std::regex_search(logged(), waiting); })) << logged();
  writeFileBytes(temp / "edit/cut.tga", whole);
  const std::regex converted(R"(\{"time":"\d\d:\d\d:\d\d","input":"edit.{1,2}cut\.tga",)"
                             R"(.*"result":"converted")");
  EXPECT_TRUE(eventually([&] { return std::regex_search(logged(), converted); })) << logged();
  EXPECT_EQ(stop(), 0);
}

TEST_F(Watch, AFailureIsReportedAndRetriedAtTheNextSave) {
  start(choices);
  Bytes broken = picture(8, 8, 3);
  broken[2] = 5;  // an image type no TGA has
  writeFileBytes(temp / "edit/bad.tga", broken);
  // The time has to stand at the start of the log or right after a line end, not somewhere within
  // a line.
  const std::regex failed(R"((^|\n)\d\d:\d\d:\d\d edit.{1,2}bad\.tga: a TGA of image type 5)");
  EXPECT_TRUE(eventually([&] { return std::regex_search(logged(), failed); })) << logged();
  const Bytes mended = picture(8, 8, 3);
  writeFileBytes(temp / "edit/bad.tga", mended);
  EXPECT_TRUE(lands("mod/bad.img.wpc", imported(mended, "bad.tga"))) << logged();
  EXPECT_EQ(stop(), 0);
  // The later success doesn't take back the failure: the same file counts once as converted and
  // once as failed.
  EXPECT_NE(logged().find("1 converted, 0 unchanged, 0 skipped, 1 failed"), std::string::npos)
      << logged();
}

// A page kept inside the folder watched with -r: its pictures, written after each import, are
// the page's own, not saves to import.
TEST_F(Watch, APageInsideTheWatchedFolderIsNotImported) {
  std::vector<std::string> options = {"-r", "--page", "edit/page"};
  options.insert(options.end(), choices.begin(), choices.end());
  start(options);
  for (const char* name : {"a", "b"}) {
    const Bytes tga = picture(8, 8, name[0] == 'a' ? 3 : 5);
    writeFileBytes(temp / ("edit/" + std::string(name) + ".tga"), tga);
    EXPECT_TRUE(
        lands("mod/" + std::string(name) + ".img.wpc", imported(tga, std::string(name) + ".tga")))
        << logged();
    EXPECT_TRUE(eventually([&] {
      return fileExists(temp / ("edit/page/thumbs/" + std::string(name) + ".img.wpc.png"));
    })) << logged();
  }
  EXPECT_EQ(stop(), 0);
  EXPECT_EQ(logged().find(".png"), std::string::npos) << logged();
  EXPECT_NE(logged().find("2 converted, 0 unchanged, 0 skipped, 0 failed"), std::string::npos)
      << logged();
}

// The -o folder removed while the watch runs (a script clearing its output) is made again by the
// next import, as at the start.
TEST_F(Watch, AnOutputFolderRemovedIsMadeAgain) {
  start(choices);
  const Bytes first = picture(8, 8, 3);
  writeFileBytes(temp / "edit/a.tga", first);
  EXPECT_TRUE(lands("mod/a.img.wpc", imported(first, "a.tga"))) << logged();
  fs::remove_all(temp / "mod");
  const Bytes second = picture(8, 8, 5);
  writeFileBytes(temp / "edit/a.tga", second);
  EXPECT_TRUE(lands("mod/a.img.wpc", imported(second, "a.tga"))) << logged();
  EXPECT_EQ(stop(), 0);
  EXPECT_EQ(logged().find("cannot write"), std::string::npos) << logged();
}

TEST_F(Watch, WithoutForceItReplacesOnlyTheOutputsItWrote) {
  fs::create_directories(temp / "mod");
  writeFileBytes(temp / "mod/kept.img.wpc", {'o', 'l', 'd'});
  // The shared choices are not used here because they contain -f.
  start({"-o", "mod", "--platform", "pc"});
  writeFileBytes(temp / "edit/kept.tga", picture(8, 8, 3));
  EXPECT_TRUE(eventually([&] {
    return logged().find("kept.img.wpc exists; use --force") != std::string::npos;
  })) << logged();
  writeFileBytes(temp / "edit/new.tga", picture(8, 8, 4));
  EXPECT_TRUE(lands("mod/new.img.wpc", imported(picture(8, 8, 4), "new.tga"))) << logged();
  const Bytes again = picture(8, 8, 9);
  // This output exists by now as well, but the running watch wrote it itself, so it may be
  // replaced without force.
  writeFileBytes(temp / "edit/new.tga", again);
  EXPECT_TRUE(lands("mod/new.img.wpc", imported(again, "new.tga"))) << logged();
  EXPECT_EQ(stop(), 0);
  EXPECT_EQ(readFileBytes(temp / "mod/kept.img.wpc"), (Bytes{'o', 'l', 'd'}));
}

// Without -f: at the start each game file that differs from its TGA is judged (the same
// picture in other bytes, a TGA saved since, a game file changed since its export); later a
// save replaces a game file while it is as the watch found or left it, and keeps one that
// something else changed.
TEST_F(Watch, WithoutForceItReplacesWhatItFoundOrWroteAndKeepsWhatChangedElsewhere) {
  namespace chrono = std::chrono;
  const auto put = [&](const std::string& name, const Bytes& bytes) {
    writeFileBytes(temp / name, bytes);
    return temp / name;
  };
  const auto age = [](const std::string& path) {
    fs::last_write_time(path, fs::file_time_type::clock::now() - chrono::hours(1));
  };
  fs::create_directories(temp / "mod");
  // One colour as the second entry of a palette of two: texbatch would write a palette of one.
  const Bytes colour = {10, 20, 30, 255};
  Bytes two = {1, 2, 3, 255};
  two.insert(two.end(), colour.begin(), colour.end());
  put("mod/same.img.wpc", testsupport::makeImg(true, 8, 8, two, Bytes(64, 1)));
  Bytes flat;
  for (int i = 0; i < 64; ++i) flat.insert(flat.end(), colour.begin(), colour.end());
  put("edit/same.img.tga", testsupport::makeTga(8, 8, flat));
  age(put("mod/edited.img.wpc", imported(picture(8, 8, 3), "edited.img.tga")));
  const Bytes edited = picture(8, 8, 5);
  put("edit/edited.img.tga", edited);
  const Bytes teammates = imported(picture(8, 8, 6), "team.img.tga");
  put("mod/team.img.wpc", teammates);
  age(put("edit/team.img.tga", picture(8, 8, 7)));
  const Bytes sky = picture(8, 8, 8);
  put("mod/sky.img.wpc", imported(sky, "sky.img.tga"));
  put("edit/sky.img.tga", sky);

  start({"-o", "mod", "--quantize"});
  EXPECT_TRUE(lands("mod/edited.img.wpc", imported(edited, "edited.img.tga"))) << logged();
  const std::regex kept(
      R"(mod.team\.img\.wpc changed after its TGA was exported: kept \(texbatch )"
      R"(diff edit.team\.img\.tga mod.team\.img\.wpc shows how; -f replaces it\))");
  EXPECT_TRUE(eventually([&] { return std::regex_search(logged(), kept); })) << logged();
  EXPECT_TRUE(std::regex_search(
      logged(), std::regex(R"(edit.same\.img\.tga: mod.same\.img\.wpc is unchanged \(PC, 8 x 8, )"
                           R"(paletted, 2 colours\); the same picture in other bytes)")))
      << logged();
  EXPECT_EQ(readFileBytes(temp / "mod/team.img.wpc"), teammates);
  EXPECT_EQ(readFileBytes(temp / "mod/same.img.wpc"),
            testsupport::makeImg(true, 8, 8, two, Bytes(64, 1)));

  // The first edit of each texture lands without -f.
  const Bytes again = picture(8, 8, 9);
  put("edit/sky.img.tga", again);
  EXPECT_TRUE(lands("mod/sky.img.wpc", imported(again, "sky.img.tga"))) << logged();
  const Bytes recoloured = picture(8, 8, 10);
  put("edit/same.img.tga", recoloured);
  EXPECT_TRUE(
      lands("mod/same.img.wpc", imported(recoloured, "same.img.tga", {"--paletted", "yes"})))
      << logged();
  // A teammate's texture in the game file meanwhile: the next save keeps it.
  const Bytes replaced = imported(picture(8, 8, 11), "sky.img.tga");
  put("mod/sky.img.wpc", replaced);
  put("edit/sky.img.tga", picture(8, 8, 12));
  const std::regex skyKept(R"(mod.sky\.img\.wpc changed after its TGA was exported: kept)");
  EXPECT_TRUE(eventually([&] { return std::regex_search(logged(), skyKept); })) << logged();
  EXPECT_EQ(stop(), 0);
  EXPECT_EQ(readFileBytes(temp / "mod/sky.img.wpc"), replaced);
  // Each game file is unpaletted as its original: --quantize is no news for them.
  EXPECT_EQ(logged().find("--quantize had no effect"), std::string::npos) << logged();
}

// --exec runs once after each import that wrote game files, with their paths; its failure is
// said and the watch goes on.
TEST_F(Watch, ExecRunsOnceForEachImportWithThePathsWritten) {
  const bool windows = testsupport::isWindows(kTexbatch);
  const std::string record =
      windows ? "echo call>>exec.log" : "sh -c 'echo \"call $*\" >> exec.log' sh";
  writeFileBytes(temp / "edit/a.tga", picture(8, 8, 3));
  writeFileBytes(temp / "edit/b.tga", picture(8, 8, 4));
  start({"-o", "mod", "--platform", "pc", "--exec", record});
  const auto calls = [&] {
    std::ifstream in(temp / "exec.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  };
  const std::string a = windows ? "\"mod\\a.img.wpc\"" : "mod/a.img.wpc";
  const std::string b = windows ? "\"mod\\b.img.wpc\"" : "mod/b.img.wpc";
  EXPECT_TRUE(eventually([&] { return calls().size() == 1; })) << logged();
  EXPECT_EQ(calls(), std::vector<std::string>{"call " + a + " " + b});
  writeFileBytes(temp / "edit/b.tga", picture(8, 8, 5));
  EXPECT_TRUE(eventually([&] { return calls().size() == 2; })) << logged();
  // A save that leaves the game file as it is writes nothing, and runs nothing.
  writeFileBytes(temp / "edit/a.tga", picture(8, 8, 3));
  writeFileBytes(temp / "edit/b.tga", picture(8, 8, 6));
  EXPECT_TRUE(eventually([&] { return calls().size() == 3; })) << logged();
  EXPECT_EQ(stop(), 0);
  EXPECT_EQ(calls(), (std::vector<std::string>{"call " + a + " " + b, "call " + b, "call " + b}));
  EXPECT_NE(logged().find("a.img.wpc is unchanged"), std::string::npos) << logged();

  // A command that fails: said, and the next save still lands.
  start({"-o", "mod", "--platform", "pc", "--exec", windows ? "exit 3" : "sh -c 'exit 3' sh"});
  const std::string failed = "it ended with exit status 3; watching on";
  const Bytes again = picture(8, 8, 7);
  writeFileBytes(temp / "edit/a.tga", again);
  EXPECT_TRUE(eventually([&] { return testsupport::countOf(logged(), failed) == 1; })) << logged();
  const Bytes last = picture(8, 8, 8);
  writeFileBytes(temp / "edit/b.tga", last);
  EXPECT_TRUE(lands("mod/b.img.wpc", imported(last, "b.tga"))) << logged();
  // The command runs after that import too. The stop comes once its end is said: under wine, a
  // Ctrl-C that lands while texbatch.exe starts a program can leave that program never started
  // and texbatch waiting for it for good.
  EXPECT_TRUE(eventually([&] { return testsupport::countOf(logged(), failed) == 2; })) << logged();
  EXPECT_EQ(stop(), 0);
}

// A stop while a save is being imported (a reduction of a second or so): the import lands, is
// reported, and the watch ends.
TEST_F(Watch, TheImportUnderWayWhenAStopComesLands) {
  // Opaque noise: every pixel a colour of its own, for the reduction to work on.
  Bytes noise(1024 * 1024 * 4);
  uint32_t state = 12345;
  for (std::size_t i = 0; i < noise.size(); ++i) {
    state = state * 1103515245 + 12345;
    noise[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(state >> 16);
  }
  const Bytes large = testsupport::makeTga(1024, 1024, noise);
  start({"-o", "mod", "--platform", "pc", "--paletted", "yes", "--quantize"});
  writeFileBytes(temp / "edit/big.tga", large);
  // Past the settle time, while the reduction runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(stop(), 0);
  EXPECT_NE(logged().find("1 converted, 0 unchanged, 0 skipped, 0 failed"), std::string::npos)
      << logged();
  EXPECT_EQ(testsupport::filesIn(temp / "mod"), std::vector<std::string>{"big.img.wpc"});
}

TEST_F(Watch, AStopEndsWithTheCountAndLeavesNoTemporaryFile) {
  // A picture large enough that the stop may come while it is being imported.
  const Bytes large = picture(1024, 1024, 250);
  start(choices);
  writeFileBytes(temp / "edit/big.tga", large);
  // The stop may come before, during or after the import, depending on the machine, so the checks
  // below accept either outcome.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  EXPECT_EQ(stop(), 0);
  const std::string text = logged();
  EXPECT_TRUE(text.find("0 converted, 0 unchanged, 0 skipped, 0 failed") != std::string::npos ||
              text.find("1 converted, 0 unchanged, 0 skipped, 0 failed") != std::string::npos)
      << text;
  // The game file is whole or not there at all, and nothing else is.
  const std::vector<std::string> files =
      fs::exists(temp / "mod") ? testsupport::filesIn(temp / "mod") : std::vector<std::string>{};
  // An empty or absent mod folder means that the stop came first. If there is a file, it must be
  // the only one and complete.
  if (!files.empty()) {
    EXPECT_EQ(files, std::vector<std::string>{"big.img.wpc"});
    EXPECT_EQ(readFileBytes(temp / "mod/big.img.wpc"), imported(large, "big.tga"));
  }
}

// Started as a shell's background job, which ignores SIGINT, a watch still ends by it.
TEST_F(Watch, AStopEndsAWatchStartedWithTheSignalIgnored) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "signals are Linux's";
  pid = testsupport::startProcess(
      "/bin/sh",
      {"-c", "trap '' INT; exec \"$0\" watch edit -o mod -f --platform pc", kTexbatch.exe}, dir,
      log);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(eventually([&] { return logged().find("watching") != std::string::npos; }))
      << logged();
  EXPECT_EQ(stop(), 0);
  EXPECT_NE(logged().find("0 converted, 0 unchanged, 0 skipped, 0 failed"), std::string::npos)
      << logged();
}

}  // namespace
