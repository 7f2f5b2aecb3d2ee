// texbatch edit as a real process, with a stand-in editor (edit_stub) that saves each file it is
// opened with, in place or by rename, as a TGA or (--format png) a PNG: every save lands in its
// game file with the game file's platform and palette (a palette PNG painted in palette keeps
// the palette), each is kept in the history, and undo takes them back one by one. Every wait has
// a generous deadline and is no measure of speed.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "formats/png.h"
#include "formats/pngread.h"
#include "tests/support/batch.h"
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
using testsupport::Setting;
using testsupport::writeFileBytes;

const testsupport::Tool kTexbatch = testsupport::builtTool(TEXBATCH_PATH);
const bool kWindows = testsupport::isWindows(kTexbatch);

// A path as the program under test takes it: under wine, on the drive that maps the root.
std::string given(const std::string& path) {
  return testsupport::pathFor(kTexbatch, path);
}

// The stub editor as a command line for the system's shell.
std::string stub(const std::string& mode, const std::string& record) {
  return "\"" + given(EDIT_STUB_PATH) + "\" " + mode + " \"" + given(record) + "\"";
}

// The two forms an edit exports its textures in: --format's word and the pictures' ending.
struct Form {
  const char* format;
  const char* ending;
};
const Form kTga{"tga", ".tga"};
const Form kPng{"png", ".png"};

void PrintTo(const Form& form, std::ostream* out) {
  *out << form.format;
}

bool isPng(const std::string& path) {
  return fs::path(path).extension() == ".png";
}

// A picture as a paint program saves it, in the form of the path's name.
Bytes picture(int width, int height, int colors, const std::string& path = ".tga") {
  const Bytes pixels = testsupport::patternPixels(width, height, colors);
  if (!isPng(path)) return testsupport::makeTga(width, height, pixels);
  Bytes png;
  EXPECT_TRUE(formats::encodeRgbaPng(width, height, pixels, png));
  return png;
}

void save(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Whether the game file's PNG holds the picture saved: its pixels, and for a palette PNG saved
// its palette and indices too.
bool holdsSaved(const Bytes& game, const Bytes& saved) {
  formats::PngPicture ours, theirs;
  if (formats::decodePng(game, UINT64_MAX, true, ours) != formats::PngStatus::ok ||
      formats::decodePng(saved, UINT64_MAX, true, theirs) != formats::PngStatus::ok ||
      ours.pixels != theirs.pixels) {
    return false;
  }
  const std::size_t entries = theirs.info.paletteEntries;
  return theirs.indices.empty() ||
         (entries == ours.info.paletteEntries && ours.indices == theirs.indices &&
          std::equal(ours.info.palette.begin(), ours.info.palette.begin() + entries * 4,
                     theirs.info.palette.begin()));
}

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

class Edit : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string log = temp / "log.txt";
  const std::string record = temp / "opened.txt";
  pid_t pid = -1;
  std::string wineWork;  // a work folder in wine's own cache folder, as the program named it

  void TearDown() override {
    if (pid > 0) {
      if (kWindows) interruptTexbatchExe();  // started through cmd, which a kill would not end
      ::kill(pid, SIGKILL);
      int status = 0;
      testsupport::waitProcess(pid, status);
    }
    // Removed by a Windows program, which finds it where wine keeps it; only ever an edit's own,
    // and the folders above it up to texbatch's while they are empty.
    const std::size_t own = wineWork.find("\\texbatch\\cache\\edit\\");
    if (own != std::string::npos) {
      testsupport::ProcessResult result;
      testsupport::runProcess(kTexbatch.wrapper, {"cmd", "/c", "rmdir", "/s", "/q", wineWork}, "",
                              result);
      for (std::size_t end = wineWork.rfind('\\'); end > own; end = wineWork.rfind('\\', end - 1))
        testsupport::runProcess(kTexbatch.wrapper, {"cmd", "/c", "rmdir", wineWork.substr(0, end)},
                                "", result);
    }
  }

  // Ctrl-C for texbatch.exe itself: the process whose command line names this test's folder.
  void interruptTexbatchExe() const {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
      std::ifstream in(entry.path() / "cmdline", std::ios::binary);
      const std::string line((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
      if (line.find("texbatch.exe") != std::string::npos &&
          line.find(given(temp.path)) != std::string::npos) {
        ::kill(static_cast<pid_t>(std::stol(entry.path().filename().string())), SIGINT);
      }
    }
  }

  std::string logged() const { return testsupport::readText(log); }

  // How many imports the log reports so far.
  std::size_t importsLogged() const { return testsupport::countOf(logged(), ": imported to "); }

  // The work folder the edit names as it starts, as it names it; empty when it does not start.
  std::string workNamed() const {
    const std::regex editing(R"(texbatch: editing \d+ textures? in (.*); Ctrl-C ends it)");
    std::smatch found;
    std::string text;
    const bool started = eventually([&] {
      text = logged();
      return std::regex_search(text, found, editing);
    });
    EXPECT_TRUE(started) << logged();
    if (!started) return {};
    std::string work = found[1];
    if (!work.empty() && work.back() == '\r') work.pop_back();
    return work;
  }

  // Starts texbatch edit; the work folder it prints, as a path of this system.
  std::string start(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"edit"};
    all.insert(all.end(), args.begin(), args.end());
    fs::remove(log);
    pid = testsupport::startTool(kTexbatch, all, temp.path, log);
    EXPECT_GT(pid, 0);
    std::string work = workNamed();
    if (work.empty()) return {};
    if (kWindows && work.starts_with("Z:")) {
      work = work.substr(2);
      std::replace(work.begin(), work.end(), '\\', '/');
    }
    return fs::path(work).is_absolute() ? work : temp / work;
  }

  int stop() {
    ::kill(pid, SIGINT);
    int status = 0;
    EXPECT_TRUE(testsupport::waitProcess(pid, status)) << logged();
    pid = -1;
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The picture the game file holds, as texbatch exports it. A copy of its bytes is exported:
  // wine refuses to rename over a file that a program of its own has open, whatever the
  // sharing, so an export of the game file itself could make the edit's save of it fail.
  Bytes exported(const std::string& game, const Form& form = kTga) {
    const testsupport::TempDir copy, out;
    const std::string held = copy / fs::path(game).filename().string();
    writeFileBytes(held, readFileBytes(temp / game));
    testsupport::ProcessResult result;
    EXPECT_TRUE(testsupport::runTool(
        kTexbatch, {"export", given(held), "-o", given(out.path), "--format", form.format}, "",
        result, temp.path));
    const std::vector<std::string> files = testsupport::filesIn(out.path);
    return files.size() == 1 ? readFileBytes(out / files[0]) : Bytes{};
  }

  // Whether the game file comes to hold the picture of the TGA (byte for byte as its export) or
  // of the PNG (its pixels, and a palette PNG's palette and indices), before the deadline.
  bool lands(const std::string& game, const std::string& picture) {
    return eventually([&] {
      if (!isPng(picture)) return exported(game) == readFileBytes(picture);
      return holdsSaved(exported(game, kPng), readFileBytes(picture));
    });
  }

  testsupport::Ran run(const std::vector<std::string>& args) {
    return testsupport::runIn(kTexbatch, args, temp.path);
  }
};

// The process tests that hold for either form of the pictures.
class EditIn : public Edit, public ::testing::WithParamInterface<Form> {
 protected:
  const Form& form = GetParam();
  std::string named(const std::string& name) const { return name + form.ending; }
};

TEST_P(EditIn, EachSaveInPlaceLandsAndUndoTakesThemBackOneByOne) {
  testsupport::putIn(temp.path, "mod/sky.img.wpc", readFileBytes(SAMPLES "/sample.img.wpc"));
  testsupport::putIn(temp.path, "mod/sub/sun.img.xbx", readFileBytes(SAMPLES "/sample.img.xbx"));
  std::vector<Bytes> states = {readFileBytes(temp / "mod/sky.img.wpc")};
  const Bytes sun = readFileBytes(temp / "mod/sub/sun.img.xbx");
  // Natively the default work folder, in the cache; under wine that lies in wine's own prefix.
  std::vector<std::string> args = {"mod",      "-r",       "--editor", stub("inplace", record),
                                   "--format", form.format};
  if (kWindows) args.insert(args.end(), {"--work", "work"});
  const std::string work = start(args);
  ASSERT_FALSE(work.empty());
  if (!kWindows) {
    EXPECT_EQ(work.rfind(std::string(std::getenv("XDG_CACHE_HOME")), 0), 0u) << work;
  }
  EXPECT_TRUE(eventually([&] { return linesOf(record).size() == 2; })) << logged();
  const std::string sky = work + "/" + named("sky.img");
  EXPECT_EQ(linesOf(record)[0], given(sky));
  // The editor saved each file once, right after it was opened; each save is imported.
  EXPECT_TRUE(eventually([&] { return importsLogged() == 2; })) << logged();
  EXPECT_TRUE(lands("mod/sky.img.wpc", sky)) << logged();
  EXPECT_TRUE(lands("mod/sub/sun.img.xbx", work + "/sub/" + named("sun.img"))) << logged();
  EXPECT_TRUE(eventually([&] { return readFileBytes(temp / "mod/sky.img.wpc") != states[0]; }));
  states.push_back(readFileBytes(temp / "mod/sky.img.wpc"));
  if (isPng(sky)) {
    // Painted in its palette: the header and the 16 entries are the game file's own still.
    const std::size_t kept = 28 + 16 * 4;
    ASSERT_GT(states[1].size(), kept);
    EXPECT_TRUE(std::equal(states[0].begin(), states[0].begin() + kept, states[1].begin()));
  }
  // Two more saves of one texture, as GIMP writes them.
  for (const int colors : {5, 12}) {
    save(sky, picture(64, 48, colors, sky));
    EXPECT_TRUE(lands("mod/sky.img.wpc", sky)) << logged();
    states.push_back(readFileBytes(temp / "mod/sky.img.wpc"));
  }
  EXPECT_EQ(stop(), 0);
  const std::regex line(std::string(R"(\n\d\d:\d\d:\d\d sky\.img\)") + form.ending +
                        R"(: imported to mod.sky\.img\.wpc \(PC, 64 x )"
                        R"(48, paletted, 12 colours\)\r?\n)");
  EXPECT_TRUE(std::regex_search(logged(), line)) << logged();
  EXPECT_NE(logged().find("4 converted, 0 unchanged, 0 skipped, 0 failed"), std::string::npos)
      << logged();
  // Undo after three, two and one saves: the exact earlier bytes each time.
  for (std::size_t back = states.size() - 1; back-- > 0;) {
    EXPECT_EQ(run({"undo", "mod/sky.img.wpc"}).status, 0);
    EXPECT_EQ(readFileBytes(temp / "mod/sky.img.wpc"), states[back]) << back;
  }
  EXPECT_EQ(run({"undo", "mod/sub/sun.img.xbx"}).status, 0);
  EXPECT_EQ(readFileBytes(temp / "mod/sub/sun.img.xbx"), sun);
}

// Saved by rename; both platforms of a texture, named apart; a game file a teammate replaced
// meanwhile is kept; --exec runs after each import with the files it wrote.
TEST_P(EditIn, SavesByRenameLandAndATeammatesFileIsKept) {
  const Bytes pc = readFileBytes(SAMPLES "/sample.img.wpc");
  testsupport::putIn(temp.path, "mod/x.img.wpc", pc);
  testsupport::putIn(temp.path, "mod/x.img.xbx", readFileBytes(SAMPLES "/sample.img.xbx"));
  testsupport::putIn(temp.path, "mod/team.img.wpc", pc);
  const std::string execRecord = temp / "exec.txt";
  const std::string exec =
      kWindows ? "echo call>>\"" + given(execRecord) + "\""
               : "sh -c 'for f; do echo \"$f\"; done >> \"$0\"' '" + execRecord + "'";
  const std::string work = start({"mod", "--work", "work", "--editor", stub("rename", record),
                                  "--exec", exec, "--format", form.format});
  ASSERT_EQ(work, temp / "work");
  // The editor runs beside the watch: its saves are done once each is imported. Until then a
  // picture is still its export (which lands() would take for a save) and the editor's
  // temporary file may lie beside it.
  EXPECT_TRUE(eventually([&] { return importsLogged() == 3; })) << logged();
  for (const char* name : {"x.img.wpc", "x.img.xbx", "team.img.wpc"})
    EXPECT_TRUE(lands(std::string("mod/") + name, work + "/" + named(name))) << logged();
  EXPECT_EQ(
      testsupport::filesIn(work),
      (std::vector<std::string>{named("team.img.wpc"), named("x.img.wpc"), named("x.img.xbx")}));
  EXPECT_TRUE(eventually([&] { return linesOf(execRecord).size() >= 1; }));

  const Bytes teammates = readFileBytes(SAMPLES "/sample.img.wpc");
  writeFileBytes(temp / "mod/team.img.wpc", teammates);
  const std::string team = work + "/" + named("team.img.wpc");
  writeFileBytes(team + ".new", picture(64, 48, 3, team));
  fs::rename(team + ".new", team);
  // The way to replace it that the line gives is an import: the edit's -f would export the
  // game file afresh over the save.
  const std::regex kept(
      std::string(R"(mod.team\.img\.wpc changed after its )") + (isPng(team) ? "PNG" : "TGA") +
      R"( was exported: kept \(.*; texbatch import (.+) -o (mod) -f replaces it\))");
  std::string log;
  std::smatch hint;
  EXPECT_TRUE(eventually([&] {
    log = logged();
    return std::regex_search(log, hint, kept);
  })) << logged();
  EXPECT_EQ(stop(), 0);
  EXPECT_EQ(readFileBytes(temp / "mod/team.img.wpc"), teammates);
  ASSERT_EQ(hint.size(), 3u);
  const Bytes saved = readFileBytes(team);
  const testsupport::Ran replaced = run({"import", hint[1].str(), "-o", hint[2].str(), "-f"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_TRUE(lands("mod/team.img.wpc", team));
  EXPECT_EQ(readFileBytes(team), saved);
  writeFileBytes(temp / "mod/team.img.wpc", teammates);
  EXPECT_EQ(linesOf(record).size(), 3u);
  // Once per import: each game file written once, named once.
  if (!kWindows) {
    std::vector<std::string> written = linesOf(execRecord);
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written,
              (std::vector<std::string>{"mod/team.img.wpc", "mod/x.img.wpc", "mod/x.img.xbx"}));
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, EditIn, ::testing::Values(kTga, kPng),
                         [](const ::testing::TestParamInfo<Form>& info) {
                           return std::string(info.param.format);
                         });

// Without --editor: TEXBATCH_EDITOR, else VISUAL, else the system's program for the file (Linux:
// xdg-open, one for each file, or for the folder when there are many). An editor that fails is
// said, and the edit goes on.
TEST_F(Edit, TheEditorTheEnvironmentNames) {
  testsupport::putIn(temp.path, "mod/sky.img.wpc", readFileBytes(SAMPLES "/sample.img.wpc"));
  struct Case {
    std::optional<std::string> texbatchEditor;
    std::optional<std::string> visual;
    int files;
    bool system;  // a stand-in xdg-open on the PATH
  };
  const Case cases[] = {
      {stub("inplace", record), "false", 1, false},
      {std::nullopt, stub("inplace", record), 1, false},
      {std::nullopt, std::nullopt, 1, true},
      {std::nullopt, std::nullopt, 17, true},
  };
  for (const Case& c : cases) {
    if (c.system && kWindows) continue;  // the system's program is Explorer's choice
    SCOPED_TRACE(c.files);
    fs::remove(record);
    for (int i = 1; i < c.files; ++i) {
      testsupport::putIn(temp.path, "mod/t" + std::to_string(i) + ".img.wpc",
                         readFileBytes(SAMPLES "/sample.img.wpc"));
    }
    const Setting editor("TEXBATCH_EDITOR", c.texbatchEditor);
    const Setting visual("VISUAL", c.visual);
    const std::string bin = temp / "bin";
    fs::create_directories(bin);
    {
      std::ofstream open(bin + "/xdg-open");
      open << "#!/bin/sh\necho \"$1\" >> '" << record << "'\n";
    }
    fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
    const Setting path("PATH", bin + ":" + std::getenv("PATH"));
    const std::string work = start({"mod", "--work", "work"});
    if (c.files > 16) {
      EXPECT_TRUE(eventually([&] { return linesOf(record) == std::vector<std::string>{work}; }))
          << logged();
      EXPECT_NE(logged().find("17 textures: their folder is opened, not each one"),
                std::string::npos);
    } else {
      EXPECT_TRUE(eventually([&] { return linesOf(record).size() == 1; })) << logged();
      EXPECT_EQ(linesOf(record)[0],
                kWindows ? given(work + "/sky.img.tga") : work + "/sky.img.tga");
    }
    EXPECT_EQ(stop(), 0);
  }

  // No such editor: said, and a save still lands.
  const Setting editor("TEXBATCH_EDITOR", std::string("no-such-editor-here"));
  const std::string work = start({"mod/sky.img.wpc", "--work", "work2"});
  EXPECT_TRUE(eventually([&] {
    return logged().find("the editor no-such-editor-here ended with exit status") !=
           std::string::npos;
  })) << logged();
  writeFileBytes(work + "/sky.img.tga", picture(64, 48, 7));
  EXPECT_TRUE(lands("mod/sky.img.wpc", work + "/sky.img.tga")) << logged();
  EXPECT_EQ(stop(), 0);
}

// The zip's texbatch-edit.cmd beside texbatch.exe: a drop on it edits the files dropped.
TEST_F(Edit, ADropOnTheEditShortcutEditsTheFilesDropped) {
  if (!kWindows) GTEST_SKIP() << "texbatch-edit.cmd is the Windows zip's";
  const std::string bin = temp / "bin";
  fs::create_directories(bin);
  fs::copy_file(TEXBATCH_PATH, bin + "/texbatch.exe");
  std::string shortcut;
  for (const std::string& line : linesOf(EDIT_SHORTCUT)) shortcut += line + "\r\n";
  writeFileBytes(bin + "/texbatch-edit.cmd", Bytes(shortcut.begin(), shortcut.end()));
  testsupport::putIn(temp.path, "mod/sky.img.wpc", readFileBytes(SAMPLES "/sample.img.wpc"));
  // What the stand-in editor makes of the texture: its colours inverted.
  Bytes expected = exported("mod/sky.img.wpc");
  ASSERT_GT(expected.size(), 18u + 64 * 48 * 4);
  for (std::size_t at = 18; at < 18 + 64 * 48 * 4; at += 4) {
    for (std::size_t channel = 0; channel < 3; ++channel) expected[at + channel] ^= 0xff;
  }
  const Setting editor("TEXBATCH_EDITOR", stub("inplace", record));
  pid = testsupport::startProcess(
      kTexbatch.wrapper,
      {"cmd", "/c", given(bin + "/texbatch-edit.cmd"), given(temp / "mod/sky.img.wpc")}, temp.path,
      log);
  ASSERT_GT(pid, 0);
  // The shortcut names no work folder: the edit's own, in wine's cache folder.
  wineWork = workNamed();
  EXPECT_NE(logged().find("texbatch: editing 1 texture in "), std::string::npos) << logged();
  EXPECT_TRUE(eventually([&] { return exported("mod/sky.img.wpc") == expected; })) << logged();
  interruptTexbatchExe();
  int status = 0;
  EXPECT_TRUE(testsupport::waitProcess(pid, status)) << logged();
  pid = -1;
  EXPECT_NE(logged().find("1 converted, 0 unchanged, 0 skipped, 0 failed"), std::string::npos)
      << logged();
}

}  // namespace
