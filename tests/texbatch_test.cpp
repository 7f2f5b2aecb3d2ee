// texbatch as a real process: every option and exit status, the names it gives, the rules it
// reads from the files, and outputs that are byte for byte those of texout and texin.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/tgaforms.h"
#include "tests/support/tools.h"

namespace {

using testsupport::Bytes;
using testsupport::fileExists;
using testsupport::Ran;
using testsupport::readFileBytes;
using testsupport::writeFileBytes;

const testsupport::Tool kTexbatch = testsupport::builtTool(TEXBATCH_PATH);
const testsupport::Tool kTexout = testsupport::builtTool(TEXOUT_PATH);
const testsupport::Tool kTexin = testsupport::builtTool(TEXIN_PATH);

// What the console shows for report text written with "/" and "\n": on Windows the paths that
// texbatch joins use "\" and the console ends lines with "\r\n".
std::string shown(std::string text) {
  return testsupport::shownReport(kTexbatch, std::move(text));
}

class Texbatch : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;

  Ran run(const std::vector<std::string>& args, const std::string& input = "") {
    return testsupport::runIn(kTexbatch, args, dir, input);
  }

  std::string put(const std::string& name, const Bytes& bytes) {
    return testsupport::putIn(dir, name, bytes);
  }

  // texout's or texin's output for a copy of the input, made in a folder of its own.
  Bytes reference(const testsupport::Tool& tool, const Bytes& input, const char* name,
                  const char* outputName, const std::vector<std::string>& choices) {
    const testsupport::TempDir refDir;
    writeFileBytes(refDir / name, input);
    std::vector<std::string> args = {name};
    args.insert(args.end(), choices.begin(), choices.end());
    testsupport::ProcessResult result;
    EXPECT_TRUE(testsupport::runTool(tool, args, "\n", result, refDir.path));
    EXPECT_TRUE(fileExists(refDir / outputName)) << "exit status " << result.exitCode << "\n"
                                                 << result.out << result.err;
    return fileExists(refDir / outputName) ? readFileBytes(refDir / outputName) : Bytes{};
  }

  Bytes texout(const Bytes& img, bool pc) {
    return reference(kTexout, img, "r.img.wpc", "r.img.tga", {pc ? "1" : "2"});
  }
  Bytes texin(const Bytes& tga, bool pc, bool paletted) {
    return reference(kTexin, tga, "r.img.tga", pc ? "r.im2.wpc" : "r.im2.xbx",
                     {pc ? "1" : "2", paletted ? "1" : "0"});
  }
};

constexpr int kWidth = 20;  // paletted canvas 32 x 16, so padding shows
constexpr int kHeight = 9;

TEST_F(Texbatch, AMixedFolderGivesTexoutsAndTexinsBytes) {
  const Bytes picture = testsupport::patternPixels(kWidth, kHeight, 40);
  const Bytes plain = testsupport::makeTga(kWidth, kHeight, picture);
  struct Img {
    const char* name;
    bool pc;
    bool paletted;
  };
  const Img imgs[] = {{"pc.img.wpc", true, false},
                      {"pcpal.img.wpc", true, true},
                      {"xbox.img.xbx", false, false},
                      {"xboxpal.img.xbx", false, true}};
  for (const Img& img : imgs)
    put(std::string("in/") + img.name, texin(plain, img.pc, img.paletted));

  const auto forms = testsupport::everyTgaForm();
  std::vector<Bytes> plainOfForm;
  for (std::size_t k = 0; k < forms.size(); ++k) {
    const Bytes pixels = restrictToForm(forms[k], testsupport::fewColorPicture(kWidth, kHeight));
    put("in/form" + std::to_string(k) + ".tga", encodeTga(forms[k], kWidth, kHeight, pixels));
    plainOfForm.push_back(testsupport::makeTga(kWidth, kHeight, pixels));
  }

  Ran exported = run({"export", "in", "-o", "tga"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  for (const Img& img : imgs) {
    SCOPED_TRACE(img.name);
    const std::string name = img.name;
    const std::string out = dir + "/tga/" + name.substr(0, name.size() - 3) + "tga";
    ASSERT_TRUE(fileExists(out));
    EXPECT_EQ(readFileBytes(out), texout(readFileBytes(dir + "/in/" + name), img.pc));
  }

  for (const bool pc : {true, false}) {
    const bool paletted = !pc;
    Ran imported = run({"import", "in", "-o", pc ? "pc" : "xbox", "--platform", pc ? "pc" : "xbox",
                        "--paletted", paletted ? "yes" : "no"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    for (std::size_t k = 0; k < forms.size(); ++k) {
      SCOPED_TRACE(std::string(forms[k].name) + (pc ? ", PC" : ", Xbox paletted"));
      const std::string out = dir + (pc ? "/pc/form" : "/xbox/form") + std::to_string(k) +
                              (pc ? ".img.wpc" : ".img.xbx");
      ASSERT_TRUE(fileExists(out));
      EXPECT_EQ(readFileBytes(out), texin(plainOfForm[k], pc, paletted));
    }
  }
}

// Import takes the platform and the paletted choice from the original beside the TGA.
TEST_F(Texbatch, ImportFollowsTheOriginalBesideTheTga) {
  const Bytes picture = testsupport::patternPixels(8, 8, 5);
  const Bytes tga = testsupport::makeTga(8, 8, picture);
  put("a.img.wpc", texin(tga, true, true));
  put("a.img.tga", tga);
  put("b.img.xbx", texin(tga, false, false));
  put("b.tga", tga);
  put("c.img.tga", tga);

  const Ran run1 = run({"import", "a.img.tga", "b.tga", "c.img.tga"});
  EXPECT_EQ(run1.status, 1);
  EXPECT_EQ(readFileBytes(dir + "/a.im2.wpc"), texin(tga, true, true));
  EXPECT_EQ(readFileBytes(dir + "/b.im2.xbx"), texin(tga, false, false));
  EXPECT_FALSE(fileExists(dir + "/c.im2.wpc") || fileExists(dir + "/c.im2.xbx"));
  EXPECT_EQ(run1.out, shown("a.img.tga: imported to a.im2.wpc (PC, 8 x 8, paletted, 5 colours)\n"
                            "b.tga: imported to b.im2.xbx (Xbox, 8 x 8, unpaletted)\n"
                            "2 converted, 0 unchanged, 0 skipped, 1 failed\n"));
  EXPECT_EQ(run1.err, shown("c.img.tga: no c.img.wpc or c.img.xbx beside it to take the platform "
                            "from; use --platform pc or xbox\n"));

  // Chosen on the command line, the choices win over the original.
  const Ran run2 = run({"import", "a.img.tga", "--platform", "xbox", "--paletted", "no", "-f"});
  EXPECT_EQ(run2.status, 0) << run2.err;
  EXPECT_EQ(readFileBytes(dir + "/a.im2.xbx"), texin(tga, false, false));

  // With -o, the original is also looked for where the output goes: the file it replaces.
  std::filesystem::create_directories(dir + "/game");
  std::filesystem::rename(dir + "/a.img.wpc", dir + "/game/a.img.wpc");
  const Ran run3 = run({"import", "a.img.tga", "-o", "game", "-f"});
  EXPECT_EQ(run3.status, 0) << run3.err;
  EXPECT_EQ(readFileBytes(dir + "/game/a.img.wpc"), texin(tga, true, true));
}

TEST_F(Texbatch, OutputNames) {
  const Bytes tga = testsupport::makeTga(2, 2, testsupport::patternPixels(2, 2, 4));
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  struct Case {
    const char* input;
    std::vector<std::string> options;
    const char* output;
  };
  const Case cases[] = {
      {"sky.img.tga", {"--platform", "pc"}, "sky.im2.wpc"},
      {"sky.tga", {"--platform", "pc"}, "sky.im2.wpc"},
      // Beside the input, texin's name to the letter: its case kept, the ending as texin writes it.
      {"SKY.IMG.TGA", {"--platform", "xbox"}, "SKY.IM2.xbx"},
      {"Sky.Img.tga", {"--platform", "pc"}, "Sky.Im2.wpc"},
      {"sky.img.tga", {"--platform", "pc", "-o", "out"}, "out/sky.img.wpc"},
      {"sky.tga", {"--platform", "xbox", "-o", "out"}, "out/sky.img.xbx"},
      {"sky.img.wpc", {}, "sky.img.tga"},
      {"SKY.IMG.WPC", {}, "SKY.IMG.tga"},
      {"sky.img", {}, "sky.img.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const testsupport::TempDir caseDir;
    const bool isImg = std::string(c.input).find(".tga") == std::string::npos &&
                       std::string(c.input).find(".TGA") == std::string::npos;
    writeFileBytes(caseDir / c.input, isImg ? img : tga);
    std::vector<std::string> args = {c.input};
    args.insert(args.end(), c.options.begin(), c.options.end());
    testsupport::ProcessResult result;
    ASSERT_TRUE(testsupport::runTool(kTexbatch, args, "", result, caseDir.path));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fileExists(caseDir / c.output)) << result.out;
  }
}

TEST_F(Texbatch, UsageErrorsEndWithStatus2AndWriteNothing) {
  put("a.img.wpc", testsupport::makeImg(true, 2, 2, {}, Bytes(16, 7)));
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{}, "no PATH given"},
      {{"export"}, "no PATH given"},
      {{"--bogus", "a.img.wpc"}, "unknown option '--bogus'"},
      {{"-x", "a.img.wpc"}, "unknown option '-x'"},
      {{"--platform", "ps2", "a.img.wpc"}, "--platform takes pc, xbox or auto, not 'ps2'"},
      {{"--paletted=maybe", "a.img.wpc"}, "--paletted takes yes, no or auto, not 'maybe'"},
      {{"-j", "0", "a.img.wpc"}, "-j takes a number of jobs from 1 up, not '0'"},
      {{"--jobs=many", "a.img.wpc"}, "--jobs takes a number of jobs from 1 up, not 'many'"},
      {{"a.img.wpc", "-o"}, "option -o needs a value"},
      {{"--force=yes", "a.img.wpc"}, "option --force takes no value"},
      {{"exprot", "a.img.wpc"},
       "unknown command 'exprot' (the commands are export, import, info, gallery, diff, watch, "
       "edit, history, undo and thumbnail; "
       "a PATH must exist)"},
      {{"export", "--quantize", "a.img.wpc"},
       "--quantize does not apply to export (see 'texbatch export --help')"},
      {{"--paletted", "yes", "info", "a.img.wpc"},
       "--paletted does not apply to info (see 'texbatch info --help')"},
      {{"--paletted", "no", "a.img.wpc", "--quantize"},
       "--quantize does nothing with --paletted no"},
      {{"--pal", "no", "a.img.wpc"},
       "option '--pal' is ambiguous: --paletted, --palette, --palette-from"},
      {{"--p", "pc", "a.img.wpc"},
       "option '--p' is ambiguous: --platform, --paletted, --palette, --palette-from, --page"},
      {{"-rx", "a.img.wpc"}, "unknown option '-x' in -rx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const Ran r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              shown("texbatch: " + std::string(c.error) + "\nTry 'texbatch --help' for more.\n"));
  }
  EXPECT_EQ(testsupport::filesIn(dir), std::vector<std::string>{"a.img.wpc"});

  const Ran help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage:", 0), 0u);
  // A command's help lists the options of that command, whichever side of it -h stands.
  const Ran exportHelp = run({"-h", "export", "a.img.wpc"});
  EXPECT_EQ(exportHelp.status, 0);
  EXPECT_EQ(exportHelp.out.rfind(shown("Usage:\n  texbatch export [options] PATH...\n"), 0), 0u);
  EXPECT_NE(exportHelp.out.find("--platform"), std::string::npos);
  // The option's own line, not a mention of it in another option's help.
  EXPECT_EQ(exportHelp.out.find("\n      --quantize"), std::string::npos);
  EXPECT_NE(help.out.find("\n      --quantize"), std::string::npos);
  EXPECT_EQ(run({"export", "--help"}).out, exportHelp.out);
  const Ran version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, shown("texbatch " TEXBATCH_VERSION "\n"));
}

// Every help and usage text, as the programs print it on this system, fits a console of 80
// columns: 79 characters (tabs to the next multiple of 8), since the 80th would move the cursor
// on by itself and the line end then leave a blank line.
TEST_F(Texbatch, EveryHelpAndUsageTextFits80Columns) {
  struct Case {
    const testsupport::Tool* tool;
    std::vector<std::string> args;
  };
  std::vector<Case> cases = {{&kTexbatch, {"--help"}},    {&kTexbatch, {}},
                             {&kTexbatch, {"--bogus"}},   {&kTexbatch, {"--version"}},
                             {&kTexout, {"a", "b", "c"}}, {&kTexin, {"a", "b", "c", "d"}}};
  for (const char* command : {"export", "import", "info", "gallery", "diff", "watch"}) {
    cases.push_back({&kTexbatch, {command, "--help"}});
  }
  for (const Case& c : cases) {
    testsupport::ProcessResult result;
    ASSERT_TRUE(testsupport::runTool(*c.tool, c.args, "", result, dir));
    const std::string text = result.out + result.err;
    SCOPED_TRACE(text);
    EXPECT_FALSE(text.empty());
    std::size_t column = 0;
    for (const char ch : text) {
      if (ch == '\n' || ch == '\r') {
        column = 0;
      } else if (ch == '\t') {
        column = column / 8 * 8 + 8;
      } else if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) {  // a character's first byte
        ++column;
      }
      ASSERT_LE(column, 79u);
    }
  }
}

// Folders give the files the command takes; -r goes into subfolders, and -o keeps the folders
// below the one named.
TEST_F(Texbatch, FoldersRecursionAndTheOutputFolder) {
  const Bytes img = testsupport::makeImg(false, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("mod/a.img.xbx", img);
  put("mod/notes.txt", Bytes(30, 'x'));
  put("mod/sub/deep/b.IMG.XBX", img);
  put("mod/sub/c.tga", testsupport::makeTga(2, 2, testsupport::patternPixels(2, 2, 4)));

  Ran flat = run({"export", "mod", "-o", "out"});
  EXPECT_EQ(flat.status, 0) << flat.err;
  EXPECT_EQ(testsupport::filesIn(dir + "/out"), std::vector<std::string>{"a.img.tga"});

  Ran deep = run({"export", "mod", "-r", "-o", "out2"});
  EXPECT_EQ(deep.status, 0) << deep.err;
  EXPECT_EQ(deep.out, shown("mod/a.img.xbx: exported to out2/a.img.tga (Xbox, 2 x 2, unpaletted)\n"
                            "mod/sub/deep/b.IMG.XBX: exported to out2/sub/deep/b.IMG.tga (Xbox, "
                            "2 x 2, unpaletted)\n2 converted, 0 unchanged, 0 skipped, 0 failed\n"));
  EXPECT_TRUE(fileExists(dir + "/out2/a.img.tga"));
  EXPECT_TRUE(fileExists(dir + "/out2/sub/deep/b.IMG.tga"));

  // Options before the command are its own; a value in a cluster, in any case, by a prefix.
  const Ran before = run({"-o", "out3", "-rj2", "--plat", "XBOX", "export", "mod"});
  EXPECT_EQ(before.status, 0) << before.err;
  EXPECT_EQ(testsupport::filesIn(dir + "/out3"), testsupport::filesIn(dir + "/out2"));

  // A folder with nothing the command takes, and a path that names nothing, are failures.
  put("empty/readme.txt", Bytes(3, 'x'));
  const Ran none = run({"import", "empty", "missing.tga"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, shown("empty: no .tga or .png files in it (-r looks in subfolders)\n"
                            "missing.tga: no such file or folder\n"));
}

TEST_F(Texbatch, ExistingOutputsNeedForce) {
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("a.img.wpc", img);
  const Bytes edited = {1, 2, 3};
  put("a.img.tga", edited);
  const Ran kept = run({"export", "a.img.wpc"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, shown("a.img.wpc: a.img.tga exists; use --force to replace it\n"));
  EXPECT_EQ(readFileBytes(dir + "/a.img.tga"), edited);

  const Ran forced = run({"export", "a.img.wpc", "--force"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(readFileBytes(dir + "/a.img.tga"), texout(img, true));
}

// An output that holds nothing to keep, what a power cut soon after a run leaves of a new file
// and what no conversion writes, is named as damaged and replaced without --force; anything else
// there, a whole picture or a file of another kind, is kept.
TEST_F(Texbatch, DamagedOutputsAreReplacedWithoutForce) {
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  const Bytes whole = texout(img, true);
  const Bytes otherPicture = testsupport::makeTga(4, 4, testsupport::patternPixels(4, 4, 7));
  struct Case {
    const char* name;
    Bytes there;
    const char* damage;  // nullptr: kept
  };
  const Case cases[] = {
      // In the order of the report: by name.
      {"bytes", {1, 2, 3}, nullptr},
      {"empty", {}, "empty"},
      {"header", Bytes(otherPicture.begin(), otherPicture.begin() + 40),
       "cut short: 40 of the 82 bytes its header needs"},
      {"picture", otherPicture, nullptr},
      {"start", Bytes(whole.begin(), whole.begin() + 30),
       "cut short: 30 of the 60 bytes it should hold"},
      {"zeros", Bytes(whole.size(), 0), "only zeros"},
  };
  std::string wantOut;
  std::string wantErr;
  for (const Case& c : cases) {
    put(std::string("in/") + c.name + ".img.wpc", img);
    put(std::string("out/") + c.name + ".img.tga", c.there);
  }
  for (const Case& c : cases) {
    const std::string output = std::string("out/") + c.name + ".img.tga";
    const std::string line = std::string("in/") + c.name + ".img.wpc: ";
    if (c.damage != nullptr) {
      wantOut += line + "exported to " + output +
                 " (PC, 2 x 2, unpaletted); replaced the damaged " + output + " (" + c.damage +
                 ")\n";
    } else {
      wantErr += line + output + " exists; use --force to replace it\n";
    }
  }
  const Ran r = run({"export", "in", "-o", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, shown(wantOut + "4 converted, 0 unchanged, 0 skipped, 2 failed\n"));
  EXPECT_EQ(r.err, shown(wantErr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readFileBytes(dir + "/out/" + c.name + ".img.tga"),
              c.damage != nullptr ? whole : c.there);
  }
  // An import's game file too; its platform is then the one its name says.
  put("edit/g.img.tga", testsupport::makeTga(2, 2, testsupport::patternPixels(2, 2, 4)));
  put("mod/g.img.wpc", {});
  const Ran imported = run({"import", "edit", "-o", "mod"});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.out, shown("edit/g.img.tga: imported to mod/g.img.wpc (PC, 2 x 2, "
                                "unpaletted); replaced the damaged mod/g.img.wpc (empty)\n"
                                "1 converted, 0 unchanged, 0 skipped, 0 failed\n"));
  EXPECT_EQ(readFileBytes(dir + "/mod/g.img.wpc"), img);
}

// An output that already holds what the conversion gives is left as it is, time stamp and
// all, and reported unchanged, so that a rerun (after Ctrl-C, say) finishes the job.
TEST_F(Texbatch, UnchangedOutputsAreLeftAlone) {
  const Bytes pixels = testsupport::patternPixels(4, 4, 5);
  put("mod/a.img.wpc", texin(testsupport::makeTga(4, 4, pixels), true, true));
  put("mod/b.img.wpc",
      texin(testsupport::makeTga(4, 4, testsupport::patternPixels(4, 4, 3)), true, true));
  put("edit/a.img.tga", testsupport::makeTga(4, 4, pixels));  // paletted original: indices
  put("edit/c.img.tga", testsupport::makeTga(4, 4, pixels));
  put("mod/c.img.xbx", testsupport::makeImg(false, 4, 4, {}, pixels));  // unpaletted: a copy
  ASSERT_EQ(run({"import", "edit", "-o", "mod", "-f"}).status, 0);
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
  for (const char* name : {"mod/a.img.wpc", "mod/c.img.xbx"})
    std::filesystem::last_write_time(dir + "/" + name, old);
  const Bytes imported = readFileBytes(dir + "/mod/a.img.wpc");

  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  const std::string lines =
      "edit/a.img.tga: mod/a.img.wpc is unchanged (PC, 4 x 4, paletted, 5 "
      "colours)\nedit/c.img.tga: mod/c.img.xbx is unchanged (Xbox, 4 x 4, "
      "unpaletted)\n";
  const Case cases[] = {
      {{}, lines + "0 converted, 2 unchanged, 0 skipped, 0 failed\n"},
      {{"-f"}, lines + "0 converted, 2 unchanged, 0 skipped, 0 failed\n"},
      {{"-n"}, lines + "0 to convert, 2 unchanged, 0 skipped, 0 failed\n"},
      {{"-q"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    std::vector<std::string> args = {"import", "edit", "-o", "mod"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Ran r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, shown(c.out));
    EXPECT_EQ(r.err, "");
    for (const char* name : {"mod/a.img.wpc", "mod/c.img.xbx"})
      EXPECT_EQ(std::filesystem::last_write_time(dir + "/" + name), old) << name;
  }
  const Ran json = run({"import", "edit/a.img.tga", "-o", "mod", "--json"});
  EXPECT_NE(json.out.find("\"result\":\"unchanged\""), std::string::npos) << json.out;

  // Export the same way; a rerun after part of a batch was written converts only the rest.
  ASSERT_EQ(run({"export", "mod", "-o", "tga"}).status, 0);
  std::filesystem::remove(dir + "/tga/b.img.tga");
  const Ran rerun = run({"export", "mod", "-o", "tga"});
  EXPECT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(rerun.out, shown("mod/a.img.wpc: tga/a.img.tga is unchanged (PC, 4 x 4, paletted, 5 "
                             "colours)\nmod/b.img.wpc: exported to tga/b.img.tga (PC, 4 x 4, "
                             "paletted, 3 colours)\nmod/c.img.xbx: tga/c.img.tga is unchanged "
                             "(Xbox, 4 x 4, unpaletted)\n1 converted, 2 unchanged, 0 skipped, 0 "
                             "failed\n"));

  // An output that differs still needs --force, a dry run included, and keeps its bytes.
  put("edit/a.img.tga", testsupport::makeTga(4, 4, testsupport::patternPixels(4, 4, 4)));
  for (const char* dry : {"-q", "-n"}) {
    const Ran differs = run({"import", "edit/a.img.tga", "-o", "mod", dry});
    EXPECT_EQ(differs.status, 1);
    // The input as named; the output as joined, with the system's separator.
    EXPECT_EQ(differs.err,
              "edit/a.img.tga: " + shown("mod/a.img.wpc exists; use --force to replace it\n"));
    EXPECT_EQ(readFileBytes(dir + "/mod/a.img.wpc"), imported);
  }
}

// Two files of one batch never write the same output, nor one that is another's input.
TEST_F(Texbatch, ClashesInsideABatchFailTheLaterFile) {
  const Bytes pixels = testsupport::patternPixels(2, 2, 4);
  put("x.img.wpc", testsupport::makeImg(true, 2, 2, {}, pixels));
  put("x.img.xbx", testsupport::makeImg(false, 2, 2, {}, pixels));
  const Ran r = run({"export", ".", "-f"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, shown("./x.img.xbx: its output ./x.img.tga is also the output of "
                         "./x.img.wpc; use -k to keep the platform in each TGA's name\n"));

  // Only files that pass their own checks claim an output, whatever the order of the names.
  const Bytes whole = testsupport::makeImg(true, 4, 4, {}, testsupport::patternPixels(4, 4, 4));
  put("b.img.wpc", Bytes(whole.begin(), whole.end() - 8));
  put("b.img.xbx", testsupport::makeImg(false, 2, 2, {}, pixels));
  for (const auto& order : {std::vector<std::string>{"b.img.wpc", "b.img.xbx"},
                            std::vector<std::string>{"b.img.xbx", "b.img.wpc"}}) {
    std::filesystem::remove(dir + "/b.img.tga");
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), order.begin(), order.end());
    const Ran one = run(args);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err.rfind(shown("b.img.wpc: the file ends early"), 0), 0u) << one.err;
    EXPECT_EQ(one.err.find("also the output"), std::string::npos) << one.err;
    EXPECT_EQ(readFileBytes(dir + "/b.img.tga"), texout(readFileBytes(dir + "/b.img.xbx"), false));
  }

  // An edited TGA in the same run as the IMG it came from is read, never replaced: the IMG is
  // passed over, even with -f.
  const Bytes tga = testsupport::makeTga(2, 2, Bytes(16, 9));
  put("x.img.tga", tga);
  const Ran both = run({"x.img.wpc", "x.img.tga", "-f", "--platform", "pc"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_NE(both.out.find(shown("x.img.wpc: skipped: its export x.img.tga holds an edit, which "
                                "is imported instead\n")),
            std::string::npos)
      << both.out;
  EXPECT_EQ(readFileBytes(dir + "/x.img.tga"), tga);
  EXPECT_TRUE(fileExists(dir + "/x.im2.wpc"));
}

// -k keeps the platform in the TGA's name, so a mod with both variants of a texture goes out
// and back in one run each; import reads the platform from such a name.
TEST_F(Texbatch, BothVariantsRoundTripWithKeepExtension) {
  const Bytes pcTga = testsupport::makeTga(4, 4, testsupport::patternPixels(4, 4, 5));
  const Bytes xboxTga = testsupport::makeTga(4, 4, testsupport::patternPixels(4, 4, 7));
  const Bytes pc = texin(pcTga, true, true);
  const Bytes xbox = texin(xboxTga, false, false);
  put("mod/x.img.wpc", pc);
  put("mod/x.img.xbx", xbox);
  const Ran out = run({"export", "mod", "-k", "-o", "edit"});
  EXPECT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(testsupport::filesIn(dir + "/edit"),
            (std::vector<std::string>{"x.img.wpc.tga", "x.img.xbx.tga"}));
  EXPECT_EQ(readFileBytes(dir + "/edit/x.img.wpc.tga"), texout(pc, true));

  // Back over the originals: the platform from the name, paletted as each original.
  const Ran back = run({"import", "edit", "-o", "mod"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(back.out, shown("edit/x.img.wpc.tga: mod/x.img.wpc is unchanged (PC, 4 x 4, "
                            "paletted, 5 colours)\nedit/x.img.xbx.tga: mod/x.img.xbx is "
                            "unchanged (Xbox, 4 x 4, unpaletted)\n0 converted, 2 unchanged, 0 "
                            "skipped, 0 failed\n"));

  // Beside the TGA texin's name; an explicit --platform still wins.
  EXPECT_EQ(run({"import", "edit/x.img.wpc.tga"}).status, 0);
  EXPECT_EQ(readFileBytes(dir + "/edit/x.im2.wpc"), texin(pcTga, true, false));
  EXPECT_EQ(run({"import", "edit/x.img.wpc.tga", "--platform", "xbox", "-o", "other"}).status, 0);
  EXPECT_EQ(testsupport::filesIn(dir + "/other"), std::vector<std::string>{"x.img.xbx"});

  // Both namings of one texture in one folder would feed one game file from two TGAs: an export
  // into a folder that holds the other naming fails, and says what to delete.
  const Ran plain = run({"export", "mod/x.img.wpc", "-o", "edit"});
  EXPECT_EQ(plain.status, 1);
  // The path as given, then the one texbatch joined.
  EXPECT_EQ(plain.err, "mod/x.img.wpc: " + shown("edit/x.img.wpc.tga holds this texture under its "
                                                 "-k name: delete it first (or export with -k), "
                                                 "since an import would take both TGAs into one "
                                                 "game file\n"));
  std::filesystem::remove(dir + "/edit/x.img.wpc.tga");
  std::filesystem::remove(dir + "/edit/x.img.xbx.tga");
  ASSERT_EQ(run({"export", "mod/x.img.wpc", "-o", "edit"}).status, 0);
  const Ran kept = run({"export", "mod", "-k", "-o", "edit"});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find(shown("mod/x.img.xbx: edit/x.img.tga holds this texture under its "
                                "plain name: delete it first (or export without -k)")),
            std::string::npos)
      << kept.err;
  EXPECT_EQ(testsupport::filesIn(dir + "/edit"),
            (std::vector<std::string>{"x.im2.wpc", "x.img.tga"}));
}

TEST_F(Texbatch, DryRunQuietAndJson) {
  put("a.img.wpc", testsupport::makeImg(true, 4, 4, {}, testsupport::patternPixels(4, 4, 16)));
  put("odd.tga", testsupport::makeTga(3, 3, testsupport::patternPixels(3, 3, 9)));
  const Bytes many = testsupport::patternPixels(32, 32, 1024);
  put("many.tga", testsupport::makeTga(32, 32, many));
  std::vector<uint32_t> colors;
  for (std::size_t i = 0; i < many.size(); i += 4) {
    colors.push_back(many[i] | many[i + 1] << 8 | many[i + 2] << 16 | uint32_t{many[i + 3]} << 24);
  }
  std::sort(colors.begin(), colors.end());
  const auto distinct = std::unique(colors.begin(), colors.end()) - colors.begin();
  ASSERT_GT(distinct, 256);
  const std::vector<std::string> before = testsupport::filesIn(dir);

  const Ran dry =
      run({"a.img.wpc", "odd.tga", "many.tga", "--platform", "pc", "--paletted", "yes", "-n"});
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(testsupport::filesIn(dir), before);
  // The bare form reduces a paletted picture of too many colours, as a drop should.
  EXPECT_EQ(dry.out.rfind(shown("a.img.wpc: would export to a.img.tga (PC, 4 x 4, unpaletted)\n"
                                "many.tga: would import to many.im2.wpc (PC, 32 x 32, paletted, "
                                "256 colours); " +
                                std::to_string(distinct) + " colours reduced to 256 (RMSE "),
                          0),
            0u)
      << dry.out;
  EXPECT_NE(dry.out.find(shown("\n2 to convert, 0 unchanged, 0 skipped, 1 failed\n")),
            std::string::npos)
      << dry.out;
  const std::string odd =
      "odd.tga: 3 x 3 cannot be stored paletted: sides of 1 to 4 pixels are not rounded up (5 "
      "to 1024 round up to a power of two), so the shorter side must be 1, 2 or 4 and divide "
      "the longer (use --paletted no)\n";
  EXPECT_EQ(dry.err, shown(odd));

  const Ran quiet = run({"a.img.wpc", "odd.tga", "--platform", "pc", "--paletted", "yes", "-q"});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.err, shown(odd));
  EXPECT_TRUE(fileExists(dir + "/a.img.tga"));

  const Ran json = run({"info", "a.img.wpc", "odd.tga", "nothing", "--json"});
  EXPECT_EQ(json.status, 1);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out,
            shown("{\"input\":\"a.img.wpc\",\"output\":null,\"action\":\"info\",\"result\":"
                  "\"converted\",\"platform\":\"pc\",\"width\":4,\"height\":4,\"paletted\":false,"
                  "\"palette_count\":0,\"canvas_width\":null,\"canvas_height\":null,"
                  "\"file_size\":92,\"message\":\"\"}\n"
                  "{\"input\":\"odd.tga\",\"output\":null,\"action\":\"info\",\"result\":"
                  "\"converted\",\"platform\":null,\"width\":3,\"height\":3,\"paletted\":null,"
                  "\"palette_count\":null,\"canvas_width\":null,\"canvas_height\":null,"
                  "\"file_size\":80,\"message\":\"\"}\n"
                  "{\"input\":\"nothing\",\"output\":null,\"action\":\"info\",\"result\":"
                  "\"failed\",\"platform\":null,\"width\":null,\"height\":null,\"paletted\":null,"
                  "\"palette_count\":null,\"canvas_width\":null,\"canvas_height\":null,"
                  "\"file_size\":null,\"message\":\"no such file or folder\"}\n"));
}

// The distinct colours of 4-byte pixels.
std::size_t distinctColors(const Bytes& pixels) {
  std::vector<uint32_t> colors;
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    colors.push_back(pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16 |
                     uint32_t{pixels[i + 3]} << 24);
  }
  std::sort(colors.begin(), colors.end());
  return static_cast<std::size_t>(std::unique(colors.begin(), colors.end()) - colors.begin());
}

TEST_F(Texbatch, QuantizeReducesOnlyWhatThePaletteCannotHold) {
  // 1024 colours under graded alpha, and a picture of five colours.
  const Bytes many = testsupport::patternPixels(32, 32, 1024);
  put("many.tga", testsupport::makeTga(32, 32, many));
  const Bytes fewTga = testsupport::makeTga(8, 8, testsupport::patternPixels(8, 8, 5));
  put("few.tga", fewTga);

  const Ran r =
      run({"import", "many.tga", "few.tga", "--platform", "pc", "--paletted", "yes", "--quantize"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFileBytes(dir + "/few.im2.wpc"), texin(fewTga, true, true));
  // texout shows the reduced picture: at most 256 colours, as near the original as reported.
  const Bytes exported = texout(readFileBytes(dir + "/many.im2.wpc"), true);
  ASSERT_GE(exported.size(), 18u + many.size());
  const Bytes reduced(exported.begin() + 18, exported.begin() + 18 + many.size());
  const std::size_t after = distinctColors(reduced);
  EXPECT_LE(after, 256u);
  uint64_t squares = 0;
  for (std::size_t i = 0; i < many.size(); i += 4) {
    for (std::size_t k = 0; k < 4; ++k) {
      const bool unseen = k < 3 && many[i + 3] == 0 && reduced[i + 3] == 0;
      const int d = unseen ? 0 : many[i + k] - reduced[i + k];
      squares += static_cast<uint64_t>(d * d);
    }
    EXPECT_EQ(many[i + 3] == 0, reduced[i + 3] == 0) << "pixel " << i / 4;
    EXPECT_EQ(many[i + 3] == 255, reduced[i + 3] == 255) << "pixel " << i / 4;
  }
  char rmse[32];
  std::snprintf(rmse, sizeof rmse, "%.1f",
                std::sqrt(static_cast<double>(squares) / static_cast<double>(many.size())));
  const std::string count = std::to_string(after);
  // The colours under full transparency were given one, and the report says how many.
  Bytes hidden;
  for (std::size_t i = 0; i < many.size(); i += 4) {
    if (many[i + 3] == 0) hidden.insert(hidden.end(), many.begin() + i, many.begin() + i + 4);
  }
  const std::string merged = std::to_string(distinctColors(hidden));
  ASSERT_GT(distinctColors(hidden), 1u);
  EXPECT_EQ(r.out, shown("many.tga: imported to many.im2.wpc (PC, 32 x 32, paletted, " + count +
                         " colours); " + std::to_string(distinctColors(many)) +
                         " colours reduced to " + count + " (RMSE " + rmse + "); " + merged +
                         " colours under full transparency made one\n"
                         "few.tga: imported to few.im2.wpc (PC, 8 x 8, paletted, 5 colours)\n"
                         "2 converted, 0 unchanged, 0 skipped, 0 failed\n"));

  // Dithered: still a palette's worth, and the figures in JSON.
  const Ran dithered = run({"import", "many.tga", "--platform", "pc", "--paletted", "yes",
                            "--quantize", "--dither", "--json", "-f"});
  EXPECT_EQ(dithered.status, 0) << dithered.err;
  const Bytes second = texout(readFileBytes(dir + "/many.im2.wpc"), true);
  ASSERT_EQ(second.size(), exported.size());
  EXPECT_LE(distinctColors(Bytes(second.begin() + 18, second.begin() + 18 + many.size())), 256u);
  // Diffused error gives other pixels where the picture is smooth (the reducer spares busy
  // pictures like the pattern above): a gentle ramp of 1024 colours.
  Bytes ramp;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 64; ++x) {
      ramp.insert(ramp.end(), {static_cast<uint8_t>(30 + x), static_cast<uint8_t>(40 + y),
                               static_cast<uint8_t>(120 + x / 2), 255});
    }
  }
  put("ramp.tga", testsupport::makeTga(64, 16, ramp));
  const std::vector<std::string> rampImport = {"import",     "ramp.tga", "--platform", "pc",
                                               "--paletted", "yes",      "--quantize", "-f"};
  ASSERT_EQ(run(rampImport).status, 0);
  const Bytes nearestRamp = readFileBytes(dir + "/ramp.im2.wpc");
  std::vector<std::string> ditherRamp = rampImport;
  ditherRamp.push_back("--dither");
  ASSERT_EQ(run(ditherRamp).status, 0);
  EXPECT_NE(readFileBytes(dir + "/ramp.im2.wpc"), nearestRamp);
  EXPECT_NE(dithered.out.find("\"colors_before\":" + std::to_string(distinctColors(many)) +
                              ",\"colors_after\":"),
            std::string::npos)
      << dithered.out;
  EXPECT_NE(dithered.out.find(",\"transparent_colors_merged\":" + merged + ","), std::string::npos)
      << dithered.out;
  EXPECT_NE(dithered.out.find(",\"rmse\":"), std::string::npos) << dithered.out;

  // --quantize with an unpaletted output, and --dither alone, are usage errors.
  const Bytes before = readFileBytes(dir + "/many.im2.wpc");
  const Ran plain =
      run({"import", "many.tga", "--platform", "pc", "--paletted", "no", "--quantize", "-f"});
  EXPECT_EQ(plain.status, 2);
  EXPECT_NE(plain.err.find("--quantize does nothing with --paletted no"), std::string::npos);
  EXPECT_EQ(readFileBytes(dir + "/many.im2.wpc"), before);
  EXPECT_EQ(run({"import", "many.tga", "--dither"}).status, 2);
}

TEST_F(Texbatch, QuantizeKeepsEveryVisiblePixelOfAPictureThatFitsOnceItsHiddenColoursAreOne) {
  // 200 greys a level apart at alpha 60 and 100 colours under full transparency: 300 colours,
  // 201 once the hidden ones are one. The file holds every visible pixel as it was, and the
  // report says what was merged and gives no error, plain or dithered.
  Bytes pixels;
  for (int i = 0; i < 300; ++i) {
    const auto level = static_cast<uint8_t>(20 + i);
    const Bytes pixel =
        i < 200 ? Bytes{level, level, level, 60} : Bytes{static_cast<uint8_t>(i), 7, 7, 0};
    pixels.insert(pixels.end(), pixel.begin(), pixel.end());
  }
  put("fit.tga", testsupport::makeTga(20, 15, pixels));
  for (const char* dither : {"--quantize", "--dither"}) {
    SCOPED_TRACE(dither);
    std::filesystem::remove(dir + "/fit.im2.wpc");
    const Ran r =
        run({"import", "fit.tga", "--platform", "pc", "--paletted", "yes", "--quantize", dither});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, shown("fit.tga: imported to fit.im2.wpc (PC, 20 x 15, paletted, 201 "
                           "colours); 100 colours under full transparency made one\n"
                           "1 converted, 0 unchanged, 0 skipped, 0 failed\n"));
    const Bytes exported = texout(readFileBytes(dir + "/fit.im2.wpc"), true);
    ASSERT_GE(exported.size(), 18u + pixels.size());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.begin() + 800, exported.begin() + 18));
  }
  const Ran json = run(
      {"import", "fit.tga", "--platform", "pc", "--paletted", "yes", "--quantize", "--json", "-f"});
  EXPECT_NE(json.out.find("\"colors_before\":300,\"colors_after\":201,"
                          "\"transparent_colors_merged\":100,\"rmse\":null"),
            std::string::npos)
      << json.out;
}

TEST_F(Texbatch, PaletteFromMapsAnEditOntoAPaletteAsItIs) {
  // A palette in an order of its own, with a colour twice and one no pixel takes: the file
  // written holds it byte for byte, and each pixel the entry nearest it.
  const Bytes white{255, 255, 255, 255}, red{0, 0, 255, 255}, blue{255, 0, 0, 255},
      unused{0, 255, 0, 255}, glass{200, 200, 200, 100};
  Bytes palette;
  for (const Bytes* entry : {&white, &red, &blue, &red, &unused, &glass}) {
    palette.insert(palette.end(), entry->begin(), entry->end());
  }
  const struct {
    Bytes pixel, taken;
  } cases[] = {
      {blue, blue},                   // a colour the palette holds is kept
      {red, red},                     // equal entries: the first
      {{20, 10, 230, 255}, red},      // the nearest
      {{240, 250, 235, 255}, white},  //
      {{190, 210, 200, 90}, glass},   // translucent takes translucent
      {{200, 200, 200, 255}, white},  // and opaque stays opaque, near the glass as it is
  };
  Bytes pixels;
  for (int i = 0; i < 64; ++i) {
    const Bytes& pixel = cases[i % 6].pixel;
    pixels.insert(pixels.end(), pixel.begin(), pixel.end());
  }
  put("pal.img.wpc", testsupport::makeImg(true, 8, 8, palette, Bytes(64)));
  put("edit.tga", testsupport::makeTga(8, 8, pixels));
  const auto expectMapped = [&](const std::string& path) {
    const Bytes written = readFileBytes(path);
    ASSERT_GE(written.size(), 28 + palette.size());
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), written.begin() + 28));
    const Bytes exported = texout(written, true);
    ASSERT_GE(exported.size(), 18u + pixels.size());
    for (int i = 0; i < 64; ++i) {
      const Bytes got(exported.begin() + 18 + i * 4, exported.begin() + 22 + i * 4);
      EXPECT_EQ(got, cases[i % 6].taken) << "pixel " << i;
    }
  };
  for (const char* dither : {"--strict", "--dither"}) {
    SCOPED_TRACE(dither);
    const Ran r = run(
        {"import", "edit.tga", "--platform", "pc", "--palette-from", "pal.img.wpc", dither, "-f"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("edit.im2.wpc"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(PC, 8 x 8, paletted, 6 colours)"), std::string::npos) << r.out;
    expectMapped(dir + "/edit.im2.wpc");
  }
  // "original": the palette of the file the import replaces.
  put("mod/edit.img.wpc", testsupport::makeImg(true, 8, 8, palette, Bytes(64)));
  const Ran original = run({"import", "edit.tga", "-o", "mod", "--palette-from", "original", "-f"});
  EXPECT_EQ(original.status, 0) << original.err;
  expectMapped(dir + "/mod/edit.img.wpc");

  // No palette to take: the file's failure; nothing is written.
  put("plain.img.wpc", testsupport::makeImg(true, 8, 8, {}, Bytes(64 * 4)));
  const struct {
    std::vector<std::string> args;
    std::string error;
  } refusals[] = {
      {{"--palette-from", "plain.img.wpc"}, "plain.img.wpc has no palette to take"},
      {{"--palette-from", "none.img.wpc"}, "cannot read the palette's file none.img.wpc"},
      {{"--palette-from", "original"}, "there is no original to take the palette from"},
  };
  for (const auto& [args, error] : refusals) {
    std::vector<std::string> command = {"import", "edit.tga", "--platform", "pc", "-o", "new"};
    command.insert(command.end(), args.begin(), args.end());
    const Ran r = run(command);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(error), std::string::npos) << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/new/edit.img.wpc"));
  // Options that do not go with it are usage errors.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--palette-from", "pal.img.wpc", "--quantize"},
        {"--palette-from", "pal.img.wpc", "--paletted", "no"}}) {
    std::vector<std::string> command = {"import", "edit.tga"};
    command.insert(command.end(), args.begin(), args.end());
    EXPECT_EQ(run(command).status, 2);
  }
}

// The report reads the same whatever the number of threads.
TEST_F(Texbatch, ReportOrderDoesNotDependOnJobs) {
  for (int i = 0; i < 24; ++i) {
    const int side = 1 << (i % 6);
    const bool pc = i % 2 == 0;
    put("m/t" + std::to_string(100 + i) + (pc ? ".img.wpc" : ".img.xbx"),
        testsupport::makeImg(pc, side, side, {}, testsupport::patternPixels(side, side, 3)));
  }
  const Ran one = run({"export", "m", "-o", "one", "-j", "1"});
  const Ran many = run({"export", "m", "-o", "many", "-j8"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(many.status, 0);
  std::string expected = one.out;
  const std::string from = shown("one/");
  for (std::size_t at; (at = expected.find(from)) != std::string::npos;) {
    expected.replace(at, from.size(), shown("many/"));
  }
  EXPECT_EQ(many.out, expected);
  EXPECT_EQ(many.err, "");
}

TEST_F(Texbatch, InfoDescribesEachFile) {
  put("p.img.wpc", testsupport::makeImg(true, 20, 9, Bytes(3 * 4, 1), Bytes(32 * 16, 0)));
  const auto form = testsupport::everyTgaForm()[1];
  put("g.tga", encodeTga(form, 7, 5, restrictToForm(form, testsupport::fewColorPicture(7, 5))));
  put("n.tga", Bytes(40, 0));
  const Ran r = run({"info", "p.img.wpc", "g.tga", "n.tga"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, shown("p.img.wpc: PC IMG, paletted, 3 colours, 20 x 9, canvas 32 x 16, "
                         "552 bytes\n"
                         "g.tga: TGA, 24-bit true colour, run-length, top-left, 7 x 5, " +
                         std::to_string(readFileBytes(dir + "/g.tga").size()) +
                         " bytes\n2 read, 0 skipped, 1 failed\n"));
  EXPECT_EQ(r.err, shown("n.tga: neither an IMG file nor a TGA texbatch reads: a TGA without an "
                         "image (type 0)\n"));
}

// Named files go by what they are; one that is neither kind is skipped, which is no failure.
TEST_F(Texbatch, TheBareFormGoesByWhatEachFileIs) {
  const Bytes pixels = testsupport::patternPixels(2, 2, 4);
  put("a.bin", testsupport::makeImg(false, 2, 2, {}, pixels));
  put("b.tga", testsupport::makeTga(2, 2, pixels));
  put("c.txt", Bytes(50, 'x'));
  const Ran r = run({"a.bin", "b.tga", "c.txt", "--platform", "xbox"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, shown("a.bin: exported to a.bin.tga (Xbox, 2 x 2, unpaletted)\n"
                         "b.tga: imported to b.im2.xbx (Xbox, 2 x 2, unpaletted)\n"
                         "c.txt: skipped: neither an IMG file nor a .tga or .png file\n"
                         "2 converted, 0 unchanged, 1 skipped, 0 failed\n"));
  EXPECT_EQ(r.err, "");
}

// The inputs of a report's lines, in their order: what comes before each line's ": ".
std::vector<std::string> inputsOf(const std::string& lines) {
  std::vector<std::string> inputs;
  std::size_t at = 0;
  while (at < lines.size()) {
    const std::size_t end = std::min(lines.find('\n', at), lines.size());
    const std::size_t colon = lines.find(": ", at);
    if (colon < end) inputs.push_back(lines.substr(at, colon - at));
    at = end + 1;
  }
  return inputs;
}

// The command processor passes * and ? on as typed, so texbatch.exe expands them itself, in any
// component, sorted, without regard to case; on Linux the shell has expanded them already.
TEST_F(Texbatch, WildcardsInPathArguments) {
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  for (const char* name : {"b.img.wpc", "a.img.wpc", "ab.img.wpc", "sub1/c.img.wpc",
                           "sub2/d.img.wpc", "sub2/e.tga", "subfile"}) {
    put(name, img);
  }
  if (!testsupport::isWindows(kTexbatch)) {
    const Ran r = run({"info", "*.img.wpc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "*.img.wpc: no such file or folder\n");
    return;
  }
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> read;  // in the report's order
    std::string failed;
  };
  const Case cases[] = {
      {{"*.img.wpc"}, {"a.img.wpc", "ab.img.wpc", "b.img.wpc"}, ""},
      {{"?.IMG.WPC"}, {"a.img.wpc", "b.img.wpc"}, ""},
      // A component followed by another matches folders only (not subfile); a folder matched
      // last stands for its files.
      {{"sub*\\*.img.wpc"}, {"sub1\\c.img.wpc", "sub2\\d.img.wpc"}, ""},
      {{"sub?"}, {"sub1\\c.img.wpc", "sub2\\d.img.wpc", "sub2\\e.tga"}, ""},
      {{dir + "\\s*2\\*.tga"}, {dir + "\\sub2\\e.tga"}, ""},
      {{"b*.img.wpc", "x*.tga", "nothere\\*"},
       {"b.img.wpc"},
       "x*.tga: nothing matches this pattern\nnothere\\*: nothing matches this pattern\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    std::vector<std::string> args = {"info"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran r = run(args);
    EXPECT_EQ(r.status, c.failed.empty() ? 0 : 1) << r.err;
    EXPECT_EQ(inputsOf(r.out), c.read);
    EXPECT_EQ(r.err, shown(c.failed));
  }
}

// A file whose path is longer than the 260 characters of Windows' short form is found in its
// folder and read like any other, and so is a folder of such a length named on the command line.
TEST_F(Texbatch, PathsOf260CharactersOrMoreAreFound) {
  std::string folder = "drop";
  for (int i = 0; i < 5; ++i) folder += "/" + std::string(52, static_cast<char>('a' + i));
  const std::string file = folder + "/" + std::string(31, 'f') + ".img.wpc";
  ASSERT_EQ(folder.size(), 269u);
  ASSERT_EQ(file.size(), 309u);
  put(file, testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4)));
  for (const std::string& argument : {std::string("drop"), folder}) {
    SCOPED_TRACE(argument.size());
    const Ran r = run({"info", shown(argument), "-r"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(inputsOf(r.out), std::vector<std::string>{shown(file)});
    EXPECT_NE(r.out.find("1 read, 0 skipped, 0 failed"), std::string::npos) << r.out;
  }
  // Beside it: the export, whose rerun finds its output unchanged, and the import back, which
  // takes its platform from the original beside the TGA.
  const std::string tga = folder + "/" + std::string(31, 'f') + ".img.tga";
  EXPECT_EQ(run({"export", shown(file)}).status, 0);
  Ran r = run({"export", shown(file)});
  EXPECT_NE(r.out.find(shown(tga) + " is unchanged"), std::string::npos) << r.out << r.err;
  r = run({"import", shown(tga)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(": imported to "), std::string::npos) << r.out;
  // Into a long folder of -o that does not exist yet, made on the way, and found on a rerun.
  const std::string out = "out/" + folder;
  EXPECT_EQ(run({"export", shown(file), "-o", shown(out)}).status, 0);
  r = run({"export", shown(file), "-o", shown(out)});
  EXPECT_NE(r.out.find("0 converted, 1 unchanged"), std::string::npos) << r.out << r.err;
}

// A folder that cannot be listed is that folder's failure, never passed over in silence. Past
// the system's limit on a path's length (4096 bytes on Linux, which wine keeps too), a folder can
// be made, by each level's handle, but not listed by its path.
TEST_F(Texbatch, AFolderThatCannotBeListedIsItsFailure) {
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("mod/a.img.wpc", img);
  constexpr int kLevels = 17;  // of 250 characters: the last one's path is past 4096 bytes
  std::vector<int> folders = {::open((dir + "/mod").c_str(), O_RDONLY | O_DIRECTORY)};
  std::string deepest = "mod";
  for (int i = 0; i < kLevels; ++i) {
    const std::string name(250, static_cast<char>('a' + i));
    ASSERT_EQ(::mkdirat(folders.back(), name.c_str(), 0755), 0);
    folders.push_back(::openat(folders.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(folders.back(), 0);
    deepest += "/" + name;
  }
  const int file = ::openat(folders.back(), "z.img.wpc", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, img.data(), img.size()), static_cast<ssize_t>(img.size()));
  ::close(file);

  const Ran r = run({"info", "mod", "-r"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(inputsOf(r.out), std::vector<std::string>{shown("mod/a.img.wpc")});
  // One folder deep down fails: the last, or under wine, whose server adds its prefix's path to
  // each, the one above it.
  const std::vector<std::string> failed = inputsOf(r.err);
  ASSERT_EQ(failed.size(), 1u) << r.err;
  EXPECT_GE(failed[0].size(), shown(deepest).size() - 251);
  EXPECT_EQ(shown(deepest).rfind(failed[0], 0), 0u) << failed[0];
  EXPECT_NE(r.err.find(": cannot list this folder: "), std::string::npos) << r.err;
  // The commands that list a folder's files their own way say it too, of that same folder.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string lead;
  } listings[] = {{{"history", "mod", "-r"}, 1, ""},
                  {{"undo", "mod", "-r"}, 1, ""},
                  {{"diff", "-r", "mod", "mod"}, 2, "texbatch: "}};
  for (const auto& listing : listings) {
    SCOPED_TRACE(listing.args[0]);
    const Ran listed = run(listing.args);
    EXPECT_EQ(listed.status, listing.status);
    EXPECT_NE(listed.err.find(listing.lead + failed[0] + ": cannot list this folder: "),
              std::string::npos)
        << listed.err;
  }

  // The tree moved up by half, so that its paths fit again and the folder can be removed.
  ASSERT_EQ(::renameat(folders[8], std::string(250, 'a' + 8).c_str(), folders[0], "up"), 0);
  for (const int folder : folders) ::close(folder);
}

// Names that differ only in case are one file on Windows, two on Linux.
TEST_F(Texbatch, NamesThatDifferInCaseClashOnlyWhereTheSystemFoldsCase) {
  const Bytes pixels = testsupport::patternPixels(2, 2, 4);
  put("Sky.img.wpc", testsupport::makeImg(true, 2, 2, {}, pixels));
  put("SKY.img.xbx", testsupport::makeImg(false, 2, 2, {}, pixels));
  const Ran r = run({"export", "Sky.img.wpc", "SKY.img.xbx", "sky.IMG.WPC"});
  if (testsupport::isWindows(kTexbatch)) {
    // The third argument is the first file again, and is taken once.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, shown("SKY.img.xbx: its output SKY.img.tga is also the output of "
                           "Sky.img.wpc; use -k to keep the platform in each TGA's name\n"));
    EXPECT_EQ(testsupport::filesIn(dir).size(), 3u);
  } else {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "sky.IMG.WPC: no such file or folder\n");
    EXPECT_TRUE(fileExists(dir + "/Sky.img.tga") && fileExists(dir + "/SKY.img.tga"));
  }
}

// The game runs on Windows, where names are case-blind, so its mods carry originals whose names
// are not lower case: an import finds them so, takes their platform and palette, and replaces
// each under its own name (no second file beside it), with -k as without; two originals that
// differ only in case are one file to the game and refused as a clash.
TEST_F(Texbatch, OriginalsAreFoundAndReplacedWhateverTheirCase) {
  const Bytes pixels = testsupport::patternPixels(4, 4, 5);
  put("mod/SKY.IMG.WPC", texin(testsupport::makeTga(4, 4, pixels), true, true));
  put("mod/Road.Img.Xbx", texin(testsupport::makeTga(4, 4, pixels), false, false));
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "-k" : "plain names");
    const int colors = keep ? 2 : 3;
    const Bytes edited = testsupport::patternPixels(4, 4, colors);
    std::vector<std::string> exported = {"export", "mod", "-o", "edit", "-f"};
    if (keep) exported.push_back("-k");
    ASSERT_EQ(run(exported).status, 0);
    const std::string sky = keep ? "SKY.IMG.WPC.tga" : "SKY.IMG.tga";
    const std::string road = keep ? "Road.Img.Xbx.tga" : "Road.Img.tga";
    EXPECT_EQ(testsupport::filesIn(dir + "/edit"), (std::vector<std::string>{road, sky}));
    put("edit/" + sky, testsupport::makeTga(4, 4, edited));
    put("edit/" + road, testsupport::makeTga(4, 4, edited));
    const Ran r = run({"import", "edit", "-o", "mod", "-f"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, shown("edit/" + road +
                           ": imported to mod/Road.Img.Xbx (Xbox, 4 x 4, unpaletted)\n"
                           "edit/" +
                           sky + ": imported to mod/SKY.IMG.WPC (PC, 4 x 4, paletted, " +
                           std::to_string(colors) +
                           " colours)\n"
                           "2 converted, 0 unchanged, 0 skipped, 0 failed\n"));
    EXPECT_EQ(testsupport::filesIn(dir + "/mod"),
              (std::vector<std::string>{"Road.Img.Xbx", "SKY.IMG.WPC"}));
    EXPECT_EQ(readFileBytes(dir + "/mod/SKY.IMG.WPC"),
              texin(testsupport::makeTga(4, 4, edited), true, true));
    EXPECT_EQ(readFileBytes(dir + "/mod/Road.Img.Xbx"),
              texin(testsupport::makeTga(4, 4, edited), false, false));
    std::filesystem::remove_all(dir + "/edit");
  }
  // Beside the TGA, the original gives the platform whatever its case.
  const Bytes edited = testsupport::patternPixels(4, 4, 3);
  put("side/Moon.Img.Xbx", texin(testsupport::makeTga(4, 4, pixels), false, false));
  put("side/moon.img.tga", testsupport::makeTga(4, 4, edited));
  const Ran beside = run({"import", "side/moon.img.tga"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_TRUE(fileExists(dir + "/side/moon.im2.xbx"));
  if (testsupport::isWindows(kTexbatch)) return;
  put("two/sun.img.wpc", texin(testsupport::makeTga(4, 4, pixels), true, true));
  put("two/SUN.IMG.WPC", texin(testsupport::makeTga(4, 4, pixels), true, true));
  put("edit/sun.img.tga", testsupport::makeTga(4, 4, edited));
  for (const char* platform : {"auto", "pc"}) {
    SCOPED_TRACE(platform);
    const Ran clash = run({"import", "edit", "-o", "two", "-f", "--platform", platform});
    EXPECT_EQ(clash.status, 1);
    EXPECT_EQ(clash.err,
              "edit/sun.img.tga: two/SUN.IMG.WPC and two/sun.img.wpc differ only in "
              "case, which makes them one file to the game; remove or rename one of "
              "them\n");
  }
}

// An import over an original warns of what the picture loses against it; --strict makes each
// warning the file's failure, with nothing written.
TEST_F(Texbatch, WarningsWhenAnImportReplacesAnOriginal) {
  const Bytes pixels = testsupport::patternPixels(4, 4, 5);  // translucent: alpha 253 to 255
  Bytes opaque = pixels;
  for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  const Bytes paletted = texin(testsupport::makeTga(4, 4, pixels), true, true);
  const Bytes unpaletted = texin(testsupport::makeTga(4, 4, pixels), true, false);
  const testsupport::TgaEncoding& rgb = testsupport::everyTgaForm()[0];
  ASSERT_EQ(rgb.depth, 24);
  struct Case {
    const char* what;
    Bytes tga;
    std::vector<std::string> options;
    const char* output;
    std::string warning;  // empty: none
    bool palettedOriginal = true;
    std::string tgaName = "x.img.tga";
  };
  const Case cases[] = {
      {"as the original", testsupport::makeTga(4, 4, pixels), {"-o", "mod"}, "mod/x.img.wpc", ""},
      {"another size",
       testsupport::makeTga(8, 4, testsupport::patternPixels(8, 4, 5)),
       {"-o", "mod"},
       "mod/x.img.wpc",
       "the original x.img.wpc is 4 x 4; this picture is 8 x 4"},
      {"alpha lost",
       testsupport::makeTga(4, 4, opaque),
       {"-o", "mod"},
       "mod/x.img.wpc",
       "the original x.img.wpc has transparent or translucent pixels; this picture has none "
       "(saved without alpha?)"},
      {"alpha lost, unpaletted",
       testsupport::makeTga(4, 4, opaque),
       {"-o", "mod"},
       "mod/x.img.wpc",
       "the original x.img.wpc has transparent or translucent pixels; this picture has none "
       "(saved without alpha?)",
       false},
      {"a 24-bit save",
       testsupport::encodeTga(rgb, 4, 4, testsupport::restrictToForm(rgb, pixels)),
       {"-o", "mod"},
       "mod/x.img.wpc",
       "the original x.img.wpc has transparent or translucent pixels; this picture has none "
       "(saved without alpha?)"},
      // Asked for, the other platform is what the user builds: nothing to warn of.
      {"the other platform, asked for",
       testsupport::makeTga(4, 4, pixels),
       {"--platform", "xbox"},
       "edit/x.im2.xbx",
       ""},
      {"the other platform, from the name",
       testsupport::makeTga(4, 4, pixels),
       {"--platform", "auto"},
       "edit/x.im2.xbx",
       "x.im2.xbx is written for Xbox, but its original x.img.wpc is for PC",
       true,
       "x.img.xbx.tga"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testsupport::TempDir caseDir;
    const auto runIn = [&](std::vector<std::string> extra) {
      std::vector<std::string> args = {"import", "edit/" + c.tgaName};
      args.insert(args.end(), c.options.begin(), c.options.end());
      args.insert(args.end(), extra.begin(), extra.end());
      testsupport::ProcessResult result;
      EXPECT_TRUE(testsupport::runTool(kTexbatch, args, "", result, caseDir.path));
      return result;
    };
    std::filesystem::create_directories(caseDir / "edit");
    std::filesystem::create_directories(caseDir / "mod");
    const Bytes& original = c.palettedOriginal ? paletted : unpaletted;
    writeFileBytes(caseDir / "mod/x.img.wpc", original);
    if (c.options[0] != "-o") writeFileBytes(caseDir / "edit/x.img.wpc", original);
    writeFileBytes(caseDir / ("edit/" + c.tgaName), c.tga);

    const testsupport::ProcessResult strict = runIn({"--strict", "-f"});
    EXPECT_EQ(strict.exitCode, c.warning.empty() ? 0 : 1) << strict.err;
    if (!c.warning.empty()) {
      EXPECT_EQ(strict.err, "edit/" + c.tgaName + ": " +
                                shown(c.warning + " (--strict: nothing was written)\n"));
      EXPECT_EQ(readFileBytes(caseDir / "mod/x.img.wpc"), original);
      EXPECT_FALSE(fileExists(caseDir / "edit/x.im2.xbx"));
    }
    const testsupport::ProcessResult json = runIn({"--json", "-n", "-f"});
    const std::string member =
        c.warning.empty() ? "\"warnings\":[]" : "\"warnings\":[\"" + c.warning + "\"]";
    EXPECT_NE(json.out.find(member), std::string::npos) << json.out;
    const testsupport::ProcessResult warned = runIn({"-f", "-q"});
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_EQ(warned.err, c.warning.empty()
                              ? ""
                              : "edit/" + c.tgaName + ": " + shown("warning: " + c.warning + "\n"));
    EXPECT_TRUE(fileExists(caseDir / c.output));
  }
}

// What each odd input is called: a table of inputs and the line that names the fault.
TEST_F(Texbatch, MessagesSayWhatTheInputIs) {
  // A file's first bytes, NULs and all.
  const auto bytes = []<std::size_t N>(const char(&text)[N]) { return Bytes(text, text + N - 1); };
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  // 200 opaque colours, and 100 more that only fully transparent pixels have.
  Bytes colours;
  for (int i = 0; i < 512; ++i) {
    const int k = i % 300;
    const uint8_t alpha = k < 200 ? 255 : 0;
    colours.insert(colours.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(k / 2), 7, alpha});
  }
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::string> args;  // after the command and the file's name
    int status;
    std::string err;  // after "NAME: "
  };
  const Case cases[] = {
      {"x.img.xbx",
       testsupport::makeImg(false, 2, 2, {}, Bytes(16, 1)),
       {"--platform", "pc"},
       1,
       "an Xbox IMG file by its signature; use --platform xbox or auto"},
      {"z.tga", {}, {"--platform", "pc"}, 1, "an empty file: shorter than a TGA header (18 bytes)"},
      {"t.img.wpc",
       Bytes(img.begin(), img.begin() + 10),
       {},
       1,
       "10 bytes: shorter than an IMG header (28 bytes)"},
      {"z.img.wpc", {}, {}, 1, "an empty file: shorter than an IMG header (28 bytes)"},
      {"p.tga",
       bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0"),
       {"--platform", "pc"},
       1,
       "not a TGA file: it is a PNG picture"},
      {"j.tga",
       bytes("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"),
       {"--platform", "pc"},
       1,
       "not a TGA file: it is a JPEG picture"},
      {"b.tga",
       bytes("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0"),
       {"--platform", "pc"},
       1,
       "not a TGA file: it is a BMP picture"},
      {"g.tga",
       bytes("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff\0"),
       {"--platform", "pc"},
       1,
       "not a TGA file: it is a GIF picture"},
      {"d.tga",
       bytes("DDS \x7c\0\0\0\x07\x10\0\0\x01\0\0\0\x01\0\0\0"),
       {"--platform", "pc"},
       1,
       "not a TGA file: it is a DDS picture"},
      {"c.tga",
       testsupport::makeTga(16, 32, colours),
       {"--platform", "pc", "--paletted", "yes"},
       1,
       "300 colours; a paletted file holds 256 at most; 100 of them only under fully "
       "transparent pixels; --quantize merges those without loss (or use --paletted no)"},
      {"q.tga",
       testsupport::makeTga(2, 2, testsupport::patternPixels(2, 2, 4)),
       {"--platform", "pc", "--quantize", "-q"},
       0,
       "warning: --quantize had no effect: the output is unpaletted (use --paletted yes)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.name, c.file);
    // The import command: the bare form would reduce c.tga's colours, as a drop should.
    const bool tga = std::string_view(c.name).ends_with(".tga");
    std::vector<std::string> args = {tga ? "import" : "export", c.name};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, shown(std::string(c.name) + ": " + c.err + "\n"));
  }

  // info names the same faults, and an IMG name with neither signature as what it is not.
  put("n.img.wpc", Bytes(40, 'n'));
  const Ran info = run({"info", "z.tga", "t.img.wpc", "p.tga", "n.img.wpc"});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.err, shown("z.tga: an empty file: shorter than a TGA header (18 bytes)\n"
                            "t.img.wpc: 10 bytes: shorter than an IMG header (28 bytes)\n"
                            "p.tga: not a TGA file: it is a PNG picture\n"
                            "n.img.wpc: not an IMG file: it has neither the PC nor the Xbox "
                            "signature\n"));
  // The gallery, which decodes it whole, says the same of a picture of another format.
  const Ran gallery = run({"gallery", "p.tga", "-o", "g", "-q"});
  EXPECT_EQ(gallery.status, 1);
  EXPECT_EQ(gallery.err, shown("p.tga: not a TGA file: it is a PNG picture\n"));
}

// What the conversion noticed in a file follows its line, in the export and in the gallery: a PC
// signature missing from a file read as PC (never said of an Xbox file read as Xbox, which lacks
// it too), and indices past the palette.
TEST_F(Texbatch, NoticesFollowTheFilesLine) {
  const Bytes palette = {10, 20, 30, 255, 40, 50, 60, 255};
  Bytes odd = testsupport::makeImg(true, 4, 4, palette, Bytes(16, 5));
  std::fill(odd.begin(), odd.begin() + 7, uint8_t{0});
  put("odd.img.wpc", odd);
  put("x.img.xbx", testsupport::makeImg(false, 2, 2, {}, Bytes(16, 1)));
  const std::string notices =
      "it lacks the PC signature; some indices lie past the palette; those pixels are "
      "transparent black";

  const Ran pc = run({"export", "odd.img.wpc", "--platform", "pc"});
  EXPECT_EQ(pc.status, 0) << pc.err;
  EXPECT_EQ(pc.out,
            shown("odd.img.wpc: exported to odd.img.tga (PC, 4 x 4, paletted, 2 colours); " +
                  notices + "\n1 converted, 0 unchanged, 0 skipped, 0 failed\n"));
  const Ran xbox = run({"export", "x.img.xbx"});
  EXPECT_EQ(xbox.out, shown("x.img.xbx: exported to x.img.tga (Xbox, 2 x 2, unpaletted)\n"
                            "1 converted, 0 unchanged, 0 skipped, 0 failed\n"));

  const Ran gallery = run({"gallery", "odd.img.wpc", "--platform", "pc", "-o", "g", "--json"});
  EXPECT_NE(gallery.out.find("\"message\":\"" + notices + "\"}"), std::string::npos) << gallery.out;
  const Ran xboxGallery = run({"gallery", "x.img.xbx", "-o", "g2", "--json"});
  EXPECT_NE(xboxGallery.out.find("\"input\":\"x.img.xbx\""), std::string::npos);
  EXPECT_EQ(xboxGallery.out.find("signature"), std::string::npos) << xboxGallery.out;
}

// A write that fails says why, in the system's terms.
TEST_F(Texbatch, WriteFailuresSayWhy) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "the reasons are Linux's here";
  put("a.img.wpc", testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4)));
  std::filesystem::create_directories(dir + "/a.img.tga");
  put("b.img.tga", testsupport::makeTga(2, 2, testsupport::patternPixels(2, 2, 4)));
  std::filesystem::create_directories(dir + "/b.im2.wpc");
  put("afile", {1});
  const std::string longName(300, 'd');
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"export", "a.img.wpc", "-f"},
       "a.img.wpc: cannot write a.img.tga: a folder of that name is in the way; nothing was "
       "written"},
      {{"export", "a.img.wpc", "-o", longName},
       "a.img.wpc: cannot write " + longName +
           "/a.img.tga: the path is too long; nothing was written"},
      // The folder to make is below a file: that is what is in the way, not a missing one.
      {{"export", "a.img.wpc", "-o", "afile/sub"},
       "a.img.wpc: cannot write afile/sub/a.img.tga: a file is in the way of a folder on its "
       "path; nothing was written"},
      // A folder in the way holds no bytes for the history to keep: the reason is the folder.
      {{"import", "b.img.tga", "--platform", "pc", "-f"},
       "b.img.tga: cannot write b.im2.wpc: a folder of that name is in the way; nothing was "
       "written"},
  };
  for (const Case& c : cases) {
    const Ran r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err + "\n");
  }
}

// A gallery's picture that cannot be written says why, as an export's output does.
TEST_F(Texbatch, GalleryWriteFailuresSayWhy) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "the reasons are Linux's here";
  put("a.img.wpc", testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4)));
  ASSERT_EQ(run({"gallery", "a.img.wpc", "-o", "g"}).status, 0);
  for (const std::string picture : {"thumbs/a.img.wpc.png", "full/a.img.wpc.png"}) {
    SCOPED_TRACE(picture);
    std::filesystem::remove(dir + "/g/" + picture);
    std::filesystem::create_directory(dir + "/g/" + picture);
    const Ran r = run({"gallery", "a.img.wpc", "-o", "g", "-q"});
    EXPECT_EQ(r.status, 1);
    const std::string what = picture.starts_with("thumbs") ? "thumbnail" : "picture";
    EXPECT_EQ(r.err, "a.img.wpc: cannot write its " + what + " " + picture +
                         ": a folder of that name is in the way\n");
    std::filesystem::remove(dir + "/g/" + picture);
  }
}

// A packer or a script hands the paths over in a list, or on standard input.
TEST_F(Texbatch, PathsFromAList) {
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("a b.img.wpc", img);
  put("sub/c.img.wpc", img);
  const std::string list =
      "\xEF\xBB\xBF"
      "a b.img.wpc\r\n\r\nsub/c.img.wpc";
  put("list.txt", Bytes(list.begin(), list.end()));
  const std::string joined = "a b.img.wpc: exported to a b.img.tga (PC, 2 x 2, unpaletted)\n";
  const Ran fromFile = run({"export", "--files-from", "list.txt"});
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_TRUE(fileExists(dir + "/a b.img.tga"));
  EXPECT_TRUE(fileExists(dir + "/sub/c.img.tga"));
  EXPECT_EQ(fromFile.out.rfind(shown(joined), 0), 0u) << fromFile.out;

  const Ran fromInput = run({"export", "-q", "--files-from=-", "-f"}, "sub/c.img.wpc\n");
  EXPECT_EQ(fromInput.status, 0) << fromInput.err;
  EXPECT_EQ(fromInput.out, "");

  // A list that cannot be read, or names nothing, is a usage error.
  put("empty.txt", Bytes{'\r', '\n'});
  for (const char* bad : {"missing.txt", "empty.txt"}) {
    SCOPED_TRACE(bad);
    const Ran r = run({"export", "--files-from", bad});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(bad), std::string::npos) << r.err;
  }
}

// With -o, a listed path keeps its folders below the list's own folder, or below --base: an
// edit listed deep in a tree goes back over its original there, paletted as it is.
TEST_F(Texbatch, ListedPathsKeepTheirFoldersBelowTheOutputFolder) {
  const Bytes tga = testsupport::makeTga(8, 8, testsupport::patternPixels(8, 8, 6));
  const std::string deep = "textures/chars/hero/";
  put("mod/" + deep + "hero_16.img.wpc", texin(tga, true, true));
  put("edit/" + deep + "hero_16.img.wpc.tga",
      testsupport::makeTga(8, 8, testsupport::patternPixels(8, 8, 9)));
  const Bytes imported =
      texin(testsupport::makeTga(8, 8, testsupport::patternPixels(8, 8, 9)), true, true);
  const std::string listed = "edit/" + deep + "hero_16.img.wpc.tga\n";
  put("edit/list.txt", Bytes(listed.begin(), listed.end()));
  put("elsewhere/list.txt", Bytes(listed.begin(), listed.end()));
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  const Case placed[] = {
      {{"--files-from", "edit/list.txt"}, ""},
      {{"--files-from", "-", "--base", "edit"}, listed},
      {{"--files-from", "elsewhere/list.txt", "--base", "edit/"}, ""},
  };
  for (const Case& c : placed) {
    SCOPED_TRACE(c.args[1]);
    put("mod/" + deep + "hero_16.img.wpc", texin(tga, true, true));
    std::vector<std::string> args = {"import", "-o", "mod", "-f"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran r = run(args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFileBytes(dir + "/mod/" + deep + "hero_16.img.wpc"), imported);
    EXPECT_EQ(testsupport::filesIn(dir + "/mod"), std::vector<std::string>{"textures"});
  }
  // Outside its base a listed path has no place below -o: it fails, and nothing is written.
  const Ran outside = run({"import", "-o", "mod", "-f", "--files-from", "elsewhere/list.txt"});
  EXPECT_EQ(outside.status, 1);
  EXPECT_NE(outside.err.find("edit/" + deep +
                             "hero_16.img.wpc.tga: it lies outside elsewhere, the folder of the "
                             "list, whose subfolders a listed path keeps below mod (--base DIR "
                             "names another)"),
            std::string::npos)
      << outside.err;
  EXPECT_EQ(testsupport::filesIn(dir + "/mod"), std::vector<std::string>{"textures"});
  const Ran alone = run({"import", "-o", "mod", "--base", "edit", "edit"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("--base needs --files-from"), std::string::npos) << alone.err;
}

// A drop does what the user means: the same edit dropped twice replaces the x.im2.* file the
// first drop made, a paletted picture of too many colours is reduced, and a TGA is never
// replaced without -f.
TEST_F(Texbatch, ADropReplacesWhatADropMade) {
  put("p.img.wpc",
      texin(testsupport::makeTga(32, 32, testsupport::patternPixels(32, 32, 4)), true, true));
  put("p.img.tga", testsupport::makeTga(32, 32, testsupport::patternPixels(32, 32, 4)));
  ASSERT_EQ(run({"p.img.tga"}).status, 0);
  const Bytes many = testsupport::patternPixels(32, 32, 300);
  put("p.img.tga", testsupport::makeTga(32, 32, many));
  const Ran again = run({"p.img.tga"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.rfind(shown("p.img.tga: imported to p.im2.wpc (PC, 32 x 32, paletted, "), 0),
            0u)
      << again.out;
  EXPECT_NE(again.out.find(std::to_string(distinctColors(many)) + " colours reduced to "),
            std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find(" (RMSE "), std::string::npos) << again.out;
  const Bytes reduced = texout(readFileBytes(dir + "/p.im2.wpc"), true);
  ASSERT_GE(reduced.size(), 18 + many.size());
  EXPECT_LE(distinctColors(Bytes(reduced.begin() + 18,
                                 reduced.begin() + 18 + static_cast<std::ptrdiff_t>(many.size()))),
            256u);

  // The import command keeps its rules: an x.im2.* that differs needs -f, and so does a TGA.
  EXPECT_EQ(run({"import", "p.img.tga", "--quantize"}).status, 0);  // unchanged
  put("p.img.tga", testsupport::makeTga(32, 32, testsupport::patternPixels(32, 32, 5)));
  EXPECT_EQ(run({"import", "p.img.tga"}).status, 1);
  put("q.img.wpc", testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4)));
  const Bytes edited = testsupport::makeTga(2, 2, Bytes(16, 9));
  put("q.img.tga", edited);
  const Ran keep = run({"q.img.wpc"});
  EXPECT_EQ(keep.status, 1);
  EXPECT_EQ(keep.err, shown("q.img.wpc: q.img.tga exists; use --force to replace it\n"));
  EXPECT_EQ(readFileBytes(dir + "/q.img.tga"), edited);
}

// Folders dropped on the program are taken with their subfolders, and dropping the same folders
// again does what the first drop did: each TGA the first one exported is found unchanged, not
// imported back. A TGA edited since is imported instead, and its IMG left alone.
TEST_F(Texbatch, FoldersDroppedTwiceDoWhatTheFirstDropDid) {
  const Bytes pixels = testsupport::patternPixels(4, 2, 5);
  put("mod/a.img.wpc", testsupport::makeImg(true, 4, 2, {}, pixels));
  put("mod/deep/er/b.img.xbx", testsupport::makeImg(false, 4, 2, {}, pixels));
  const std::string first =
      "mod/a.img.wpc: exported to mod/a.img.tga (PC, 4 x 2, unpaletted)\n"
      "mod/deep/er/b.img.xbx: exported to mod/deep/er/b.img.tga (Xbox, 4 x "
      "2, unpaletted)\n"
      "2 converted, 0 unchanged, 0 skipped, 0 failed\n";
  const std::string unchangedB =
      "mod/deep/er/b.img.tga: skipped: exported from mod/deep/er/b.img.xbx and not edited since\n"
      "mod/deep/er/b.img.xbx: mod/deep/er/b.img.tga is unchanged (Xbox, 4 x 2, unpaletted)\n";
  struct Drop {
    const char* what;
    bool editA;  // a.img.tga edited before this drop
    std::string report;
  };
  const Drop drops[] = {
      {"first", false, first},
      {"again", false,
       "mod/a.img.tga: skipped: exported from mod/a.img.wpc and not edited since\n"
       "mod/a.img.wpc: mod/a.img.tga is unchanged (PC, 4 x 2, unpaletted)\n" +
           unchangedB + "0 converted, 2 unchanged, 2 skipped, 0 failed\n"},
      {"after an edit", true,
       "mod/a.img.tga: imported to mod/a.im2.wpc (PC, 4 x 2, unpaletted)\n"
       "mod/a.img.wpc: skipped: its export mod/a.img.tga holds an edit, which is imported "
       "instead\n" +
           unchangedB + "1 converted, 1 unchanged, 2 skipped, 0 failed\n"},
      {"again after the edit", false,
       "mod/a.img.tga: mod/a.im2.wpc is unchanged (PC, 4 x 2, unpaletted)\n"
       "mod/a.img.wpc: skipped: its export mod/a.img.tga holds an edit, which is imported "
       "instead\n" +
           unchangedB + "0 converted, 2 unchanged, 2 skipped, 0 failed\n"},
  };
  const Bytes edited = testsupport::makeTga(4, 2, testsupport::patternPixels(4, 2, 7));
  for (const Drop& drop : drops) {
    SCOPED_TRACE(drop.what);
    if (drop.editA) put("mod/a.img.tga", edited);
    const Ran r = run({"mod"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, shown(drop.report));
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(readFileBytes(dir + "/mod/a.img.tga"), edited);
  EXPECT_EQ(readFileBytes(dir + "/mod/a.im2.wpc"), texin(edited, true, false));
}

// A refusal for the picture's size names the sides the header gives, both ways.
TEST_F(Texbatch, SizeRefusalsNameTheHeadersSides) {
  put("wide.img.wpc", testsupport::makeImg(true, 40000, 2, {}, Bytes(40000 * 2 * 4, 7)));
  put("wide.tga", testsupport::makeTga(40000, 2, Bytes(40000 * 2 * 4, 7)));
  for (const char* name : {"wide.img.wpc", "wide.tga"}) {
    SCOPED_TRACE(name);
    const Ran r = run({name, "--platform", "pc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, shown(std::string(name) +
                           ": a side of 40000 x 2 is over 32767 pixels, more than an IMG file "
                           "holds\n"));
  }
}

}  // namespace

// Dropped on the program, files come as several arguments with full paths, any of them in a
// folder or with a name outside the ANSI code page.
TEST_F(Texbatch, DroppedFilesWithUnicodeNames) {
  const Bytes pixels = testsupport::patternPixels(4, 2, 5);
  const Bytes img = testsupport::makeImg(true, 4, 2, {}, pixels);
  const std::string folder = dir + "/Текстуры mod";
  put("Текстуры mod/日本 sky.img.wpc", img);
  put("Текстуры mod/ciel é.img.wpc", img);
  const Ran r = run({folder + "/日本 sky.img.wpc", folder + "/ciel é.img.wpc"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"/日本 sky.img.tga", "/ciel é.img.tga"}) {
    EXPECT_EQ(readFileBytes(folder + name), texout(img, true)) << name;
  }
}

// Redirected, there is never a progress bar; on a terminal a batch of a moment shows none
// either.
TEST_F(Texbatch, NoProgressBarForAQuickBatch) {
  if (testsupport::isWindows(kTexbatch)) GTEST_SKIP() << "the pseudo-terminal is Linux's";
  put("a.img.wpc", testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4)));
  testsupport::ProcessResult result;
  ASSERT_TRUE(testsupport::runInTerminal(kTexbatch.exe, {"a.img.wpc"}, "", result, dir));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            "a.img.wpc: exported to a.img.tga (PC, 2 x 2, unpaletted)\n"
            "1 converted, 0 unchanged, 0 skipped, 0 failed\n");
}
