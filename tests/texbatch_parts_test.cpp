// texbatch's pure parts, through its library: the command line, the output names, the clashes
// between the files of a batch and the JSON lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "convert/files.h"
#include "tests/support/fixtures.h"
#include "texture/names.h"
#include "tools/texbatch/execute.h"
#include "tools/texbatch/lists.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/plan.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/report.h"
#include "tools/texbatch/shownfiles.h"
#include "tools/texbatch/texts.h"
#include "tools/texbatch/wildcards.h"

namespace {

using texbatch::Command;
using texbatch::Parse;

// Paths that exist for the parser's question whether a first word is a path.
texbatch::Parsed parse(const std::vector<std::string>& args) {
  return texbatch::parseArguments(
      args, [](const std::string& path) { return path == "mod" || path == "README"; });
}

TEST(TexbatchArguments, OptionsValuesAndCommands) {
  struct Case {
    std::vector<std::string> args;
    Command command;
    std::vector<std::string> paths;
    bool recursive;
    unsigned jobs;
    texbatch::PlatformChoice platform;
    std::string output;
  };
  using P = texbatch::PlatformChoice;
  const Case cases[] = {
      {{"export", "mod"}, Command::exportImg, {"mod"}, false, 0, P::automatic, ""},
      {{"mod", "-r", "import"}, Command::automatic, {"mod", "import"}, true, 0, P::automatic, ""},
      // Options before the command are that command's.
      {{"-o", "out", "export", "mod"}, Command::exportImg, {"mod"}, false, 0, P::automatic, "out"},
      // A value in a cluster, values in any case, long options by a prefix.
      {{"-rj2", "info", "mod"}, Command::info, {"mod"}, true, 2, P::automatic, ""},
      {{"-rj", "3", "mod"}, Command::automatic, {"mod"}, true, 3, P::automatic, ""},
      {{"-oDIR", "mod"}, Command::automatic, {"mod"}, false, 0, P::automatic, "DIR"},
      {{"--platform", "PC", "mod"}, Command::automatic, {"mod"}, false, 0, P::pc, ""},
      {{"--plat=Xbox", "--recur", "mod"}, Command::automatic, {"mod"}, true, 0, P::xbox, ""},
      {{"--jobs=4", "--output=o", "mod"}, Command::automatic, {"mod"}, false, 4, P::automatic, "o"},
      // After "--" everything is a path; a first word that exists is the bare form's path.
      {{"--", "export", "-r"}, Command::automatic, {"export", "-r"}, false, 0, P::automatic, ""},
      {{"README", "x.tga"}, Command::automatic, {"README", "x.tga"}, false, 0, P::automatic, ""},
      {{"missing.tga"}, Command::automatic, {"missing.tga"}, false, 0, P::automatic, ""},
      {{"-"}, Command::automatic, {"-"}, false, 0, P::automatic, ""},
      {{"import", "--files-from", "list"}, Command::importPicture, {}, false, 0, P::automatic, ""},
      {{"diff", "-r", "mod", "README"},
       Command::diff,
       {"mod", "README"},
       true,
       0,
       P::automatic,
       ""},
      {{"gallery", "--compare", "mod", "README", "-o", "c"},
       Command::gallery,
       {"mod", "README"},
       false,
       0,
       P::automatic,
       "c"},
      {{"watch", "edit", "-r", "-o", "mod", "-f"},
       Command::watch,
       {"edit"},
       true,
       0,
       P::automatic,
       "mod"},
      // Its SIZE is no path.
      {{"thumbnail", "a.tga", "a.png", "64"},
       Command::thumbnail,
       {"a.tga", "a.png"},
       false,
       0,
       P::automatic,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const texbatch::Parsed p = parse(c.args);
    ASSERT_EQ(p.status, Parse::run) << p.error;
    EXPECT_EQ(p.options.command, c.command);
    EXPECT_EQ(p.options.paths, c.paths);
    EXPECT_EQ(p.options.recursive, c.recursive);
    EXPECT_EQ(p.options.jobs, c.jobs);
    EXPECT_EQ(p.options.platform, c.platform);
    EXPECT_EQ(p.options.outputDir, c.output);
  }
  EXPECT_EQ(parse({"thumbnail", "a", "b", "64"}).options.thumbnailSide, 64u);
  EXPECT_EQ(parse({"thumbnail", "a", "b"}).options.thumbnailSide, 256u);
}

TEST(TexbatchArguments, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{}, "no PATH given"},
      {{"-r", "import"}, "no PATH given"},
      {{"exprot", "mod"},
       "unknown command 'exprot' (the commands are export, import, info, gallery, diff, watch, "
       "edit, history, undo and thumbnail; "
       "a PATH must exist)"},
      {{"help", "exprot"},
       "unknown command 'exprot' (the commands are export, import, info, gallery, diff, watch, "
       "edit, history, undo and thumbnail; "
       "a PATH must exist)"},
      {{"--p", "pc", "mod"},
       "option '--p' is ambiguous: --platform, --paletted, --palette, --palette-from, --page"},
      {{"--recursion", "mod"}, "unknown option '--recursion'"},
      {{"-rx", "mod"}, "unknown option '-x' in -rx"},
      {{"-x", "mod"}, "unknown option '-x'"},
      {{"mod", "-j"}, "option -j needs a value"},
      {{"mod", "-rj"}, "option -j needs a value"},
      {{"mod", "-j0"}, "-j takes a number of jobs from 1 up, not '0'"},
      {{"mod", "--jo=2x"}, "--jobs takes a number of jobs from 1 up, not '2x'"},
      {{"mod", "--platform", "ps2"}, "--platform takes pc, xbox or auto, not 'ps2'"},
      {{"mod", "--quiet=yes"}, "option --quiet takes no value"},
      {{"mod", "-o", ""}, "option -o needs a folder"},
      {{"export", "mod", "--quantize"},
       "--quantize does not apply to export (see 'texbatch export --help')"},
      {{"--paletted", "no", "export", "mod"},
       "--paletted does not apply to export (see 'texbatch export --help')"},
      {{"info", "mod", "--paletted=yes"},
       "--paletted does not apply to info (see 'texbatch info --help')"},
      {{"info", "mod", "-o", "x"}, "-o does not apply to info (see 'texbatch info --help')"},
      {{"mod", "--quantize", "--paletted", "NO"}, "--quantize does nothing with --paletted no"},
      {{"import", "mod", "--dither"}, "--dither needs --quantize or --palette-from"},
      {{"diff", "mod"}, "diff takes two paths, A and B"},
      {{"gallery", "--compare", "mod", "a", "b"}, "gallery --compare takes two paths, A and B"},
      {{"diff", "mod", "b", "-o", "x"}, "-o does not apply to diff (see 'texbatch diff --help')"},
      {{"export", "--compare", "mod"},
       "--compare does not apply to export (see 'texbatch export --help')"},
      // A watch writes each save as it comes: there is nothing to rehearse.
      {{"watch", "mod", "-n"}, "-n does not apply to watch (see 'texbatch watch --help')"},
      {{"thumbnail", "a.img.wpc"}, "thumbnail takes IN OUT [SIZE]"},
      {{"thumbnail", "a", "b", "1", "2"}, "thumbnail takes IN OUT [SIZE]"},
      {{"thumbnail", "a", "b", "0"}, "SIZE takes a number of pixels from 1 to 32767, not '0'"},
      {{"thumbnail", "a", "b", "32768"},
       "SIZE takes a number of pixels from 1 to 32767, not '32768'"},
      {{"thumbnail", "a", "b", "64px"},
       "SIZE takes a number of pixels from 1 to 32767, not '64px'"},
      {{"thumbnail", "-r", "a", "b"},
       "-r does not apply to thumbnail (see 'texbatch thumbnail --help')"},
      // The registration of Explorer's thumbnails stands alone.
      {{"--register", "mod"}, "--register takes no PATH"},
      {{"--unregister", "--files-from", "list"}, "--unregister takes no PATH"},
      {{"--register", "--unregister"}, "--register and --unregister do not go together"},
      {{"export", "--register"},
       "--register does not apply to export (see 'texbatch export --help')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const texbatch::Parsed p = parse(c.args);
    EXPECT_EQ(p.status, Parse::usageError);
    EXPECT_EQ(p.error, c.error);
  }
  // The one run that needs no PATH.
  for (const auto& [word, step] : {std::pair{"--register", texbatch::Registration::add},
                                   std::pair{"--unreg", texbatch::Registration::remove}}) {
    const texbatch::Parsed p = parse({word, "-q"});
    EXPECT_EQ(p.status, Parse::run) << p.error;
    EXPECT_EQ(p.options.registration, step);
  }
}

TEST(TexbatchArguments, HelpAndVersion) {
  EXPECT_EQ(parse({"--help"}).status, Parse::help);
  EXPECT_EQ(parse({"--he"}).status, Parse::help);
  const texbatch::Parsed commandHelp = parse({"-h", "gallery"});
  EXPECT_EQ(commandHelp.status, Parse::help);
  EXPECT_EQ(commandHelp.options.command, Command::gallery);
  EXPECT_EQ(parse({"import", "--version"}).status, Parse::version);
  EXPECT_EQ(parse({"-V"}).status, Parse::version);
  // "help" as the first word, alone or before a command.
  EXPECT_EQ(parse({"help"}).status, Parse::help);
  const texbatch::Parsed helpWord = parse({"help", "watch"});
  EXPECT_EQ(helpWord.status, Parse::help);
  EXPECT_EQ(helpWord.options.command, Command::watch);
  EXPECT_EQ(parse({"export", "help"}).status, Parse::run);  // a path after a command
  // Windows' own help switches, before or after a command; after "--" each is a path, and so
  // is a /help that names one.
  for (const char* word : {"/?", "-?", "/help", "/HELP"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(parse({word}).status, Parse::help);
    const texbatch::Parsed afterCommand = parse({"import", word});
    EXPECT_EQ(afterCommand.status, Parse::help);
    EXPECT_EQ(afterCommand.options.command, Command::importPicture);
    EXPECT_EQ(parse({"import", "--", word}).status, Parse::run);
  }
  const texbatch::Parsed folder =
      texbatch::parseArguments(std::vector<std::string>{"export", "/help"},
                               [](const std::string& path) { return path == "/help"; });
  EXPECT_EQ(folder.status, Parse::run);
  EXPECT_EQ(folder.options.paths, std::vector<std::string>{"/help"});
  // A mistake beside --help is still reported.
  EXPECT_EQ(parse({"--help", "--bogus"}).status, Parse::usageError);
}

// Whether the help has the option's own line ("  -r, --recursive", "      --json").
bool listed(const std::string& help, const texbatch::OptionInfo& option) {
  const std::string lead = option.shortName != 0 ? std::string("\n  -") + option.shortName + ", "
                                                 : std::string("\n      ");
  const std::string line = lead + "--" + std::string(option.longName);
  for (std::size_t at = help.find(line); at != std::string::npos; at = help.find(line, at + 1)) {
    const char next = at + line.size() < help.size() ? help[at + line.size()] : '\n';
    if (next == ' ' || next == '\n') return true;
  }
  return false;
}

// The help is made from the tables: every option appears in the help of the commands it
// applies to, and in no other command's.
TEST(TexbatchArguments, EachCommandsHelpListsItsOptions) {
  const std::string all = texbatch::helpText(Command::automatic);
  for (const texbatch::CommandInfo& command : texbatch::commandTable()) {
    if (command.word.empty()) continue;
    SCOPED_TRACE(std::string(command.word));
    EXPECT_NE(all.find("texbatch " + std::string(command.word) + " "), std::string::npos);
    const std::string help = texbatch::helpText(command.command);
    EXPECT_EQ(help.rfind("Usage:\n  texbatch " + std::string(command.word), 0), 0u);
    for (const texbatch::OptionInfo& option : texbatch::optionTable()) {
      const bool applies = (option.commands & texbatch::commandBit(command.command)) != 0;
      EXPECT_EQ(listed(help, option), applies) << option.longName;
      EXPECT_TRUE(listed(all, option)) << option.longName;
    }
  }
}

// Each help text fits a console of 80 columns, where the 80th character would move the cursor
// to the next line and the line end then leave a blank one: 79 characters at most.
TEST(TexbatchArguments, EveryHelpTextFits80Columns) {
  std::vector<std::string> texts = {std::string(texbatch::texts::kStartedAlone),
                                    std::string(texbatch::texts::kTryHelp),
                                    std::string(texbatch::texts::kVersion)};
  for (const texbatch::CommandInfo& command : texbatch::commandTable()) {
    texts.push_back(texbatch::helpText(command.command));
  }
  for (const std::string& text : texts) {
    std::size_t column = 0;
    for (const char c : text) {
      if (c == '\n') {
        column = 0;
      } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {  // a character's first byte
        ++column;
        EXPECT_LE(column, 79u) << text;
        if (column > 79) break;
      }
    }
  }
}

TEST(TexbatchWildcards, Matching) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"a.img.wpc", "*.img.wpc", true},
      {"a.img.wpcx", "*.img.wpc", false},
      {"ab.tga", "?.tga", false},
      {"é.tga", "?.tga", true},  // ? is a character
      {"日本.tga", "??.tga", true},
      {"aXbYbZc", "a*b*c", true},  // back to the last *
      {"aXbYbZ", "a*b*c", false},
      {"", "*", true},
      {"", "?", false},
      {"x", "**x", true},
      {"sky.img.wpc", "sky.img.wpc", true},
      {"sky.img.wpc", "sky", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(texbatch::matchesWildcards(c.name, c.pattern), c.matches)
        << c.name << " " << c.pattern;
  }
  // A long path's \\?\ and a device's \\.\ are no pattern; a ? after them is.
  EXPECT_FALSE(texbatch::hasWildcards("\\\\?\\C:\\mods\\sky.img.wpc"));
  EXPECT_FALSE(texbatch::hasWildcards("\\\\.\\pipe\\x"));
  EXPECT_TRUE(texbatch::hasWildcards("\\\\?\\C:\\mods\\s?y.img.wpc"));
  EXPECT_TRUE(texbatch::hasWildcards("mods/*/sky.img.wpc"));
}

// The expansion itself, which only texbatch.exe asks for, on this system's folders: each
// component matched in the folders the one before it gave, sorted within each folder.
TEST(TexbatchWildcards, Expansion) {
  const testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "sub1");
  std::filesystem::create_directories(dir / "sub2/deep");
  for (const char* name :
       {"b.img.wpc", "a.img.wpc", "sub1/c.tga", "sub2/d.tga", "subfile", "sub2/deep/e.tga"}) {
    testsupport::writeFileBytes(dir / name, {1});
  }
  struct Case {
    std::string pattern;  // below the folder
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"*.img.wpc", {"a.img.wpc", "b.img.wpc"}},
      {"sub?", {"sub1", "sub2"}},                    // not subfile: ? is one character
      {"sub*/*.tga", {"sub1/c.tga", "sub2/d.tga"}},  // subfile is no folder to look in
      {"*/deep/*", {"sub2/deep/e.tga"}},             // a name typed after a wildcard
      {"sub*//d.tga", {"sub2//d.tga"}},              // separators kept as typed
      {"*.xbx", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want;
    for (const std::string& path : c.paths) want.push_back(dir.path + "/" + path);
    EXPECT_EQ(texbatch::expandWildcards(dir.path + "/" + c.pattern), want) << c.pattern;
  }
}

TEST(TexbatchNames, OutputNames) {
  using formats::Variant;
  struct Case {
    std::string input;
    std::string exported;
    std::string stem;
    Variant variant;
    std::string beside;
    std::string inFolder;
  };
  const Case cases[] = {
      {"sky.img.wpc", "sky.img.tga", "sky.img.wpc", Variant::pc, "sky.img.wpc.im2.wpc",
       "sky.img.wpc.img.wpc"},
      {"sky.img.tga", "sky.img.tga.tga", "sky", Variant::pc, "sky.im2.wpc", "sky.img.wpc"},
      // Beside the input, texin's own name, the case of the characters it keeps kept.
      {"SKY.IMG.TGA", "SKY.IMG.TGA.tga", "SKY", Variant::xbox, "SKY.IM2.xbx", "SKY.img.xbx"},
      {"sky.tga", "sky.tga.tga", "sky", Variant::xbox, "sky.im2.xbx", "sky.img.xbx"},
      {"d/a.b.img", "d/a.b.img.tga", "d/a.b", Variant::pc, "d/a.b.im2.wpc", "d/a.b.img.wpc"},
      {"SKY.IMG.XBX", "SKY.IMG.tga", "SKY.IMG.XBX", Variant::xbox, "SKY.IMG.XBX.im2.xbx",
       "SKY.IMG.XBX.img.xbx"},
      // The names -k gives.
      {"sky.img.wpc.tga", "sky.img.wpc.tga.tga", "sky", Variant::pc, "sky.im2.wpc", "sky.img.wpc"},
      {"Sky.IMG.XBX.TGA", "Sky.IMG.XBX.TGA.tga", "Sky", Variant::xbox, "Sky.im2.xbx",
       "Sky.img.xbx"},
      // PNG names as the TGA names.
      {"SKY.IMG.PNG", "SKY.IMG.PNG.tga", "SKY", Variant::xbox, "SKY.IM2.xbx", "SKY.img.xbx"},
      {"sky.png", "sky.png.tga", "sky", Variant::pc, "sky.im2.wpc", "sky.img.wpc"},
      {"sky.img.wpc.png", "sky.img.wpc.png.tga", "sky", Variant::pc, "sky.im2.wpc", "sky.img.wpc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(texture::exportFileName(c.input), c.exported);
    EXPECT_EQ(texture::importStem(c.input), c.stem);
    EXPECT_EQ(texture::importFileName(c.input, c.variant, true), c.beside);
    EXPECT_EQ(texture::importFileName(c.input, c.variant, false), c.inFolder);
  }
  struct Kept {
    std::string input;
    std::string exported;                   // with -k
    std::optional<formats::Variant> named;  // the platform a TGA's name keeps
  };
  const Kept kept[] = {
      {"sky.img.wpc", "sky.img.wpc.tga", std::nullopt},
      {"SKY.IMG.XBX", "SKY.IMG.XBX.tga", std::nullopt},
      {"sky.bin", "sky.bin.tga", std::nullopt},
      {"sky.img.wpc.tga", "sky.img.wpc.tga.tga", Variant::pc},
      {"a/sky.Img.Xbx.Tga", "a/sky.Img.Xbx.Tga.tga", Variant::xbox},
      {"sky.img.tga", "sky.img.tga.tga", std::nullopt},
      {"sky.wpc.tga", "sky.wpc.tga.tga", std::nullopt},
      {"a/sky.img.XBX.png", "a/sky.img.XBX.png.tga", Variant::xbox},
      {"sky.img.wpc.bmp", "sky.img.wpc.bmp.tga", std::nullopt},
  };
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.input);
    EXPECT_EQ(texture::exportFileName(k.input, true), k.exported);
    EXPECT_EQ(texture::pictureNameVariant(k.input), k.named);
  }
  // A PNG export is named as the TGA, with its own ending; the other naming's names too.
  EXPECT_EQ(texture::exportFileName("Sky.IMG.WPC", false, texture::PictureFormat::png),
            "Sky.IMG.png");
  EXPECT_EQ(texture::exportFileName("sky.img.xbx", true, texture::PictureFormat::png),
            "sky.img.xbx.png");
  EXPECT_EQ(texture::otherExportNames("sky.img.wpc", false, texture::PictureFormat::png),
            (std::vector<std::string>{"sky.img.wpc.png", "sky.img.xbx.png"}));
  EXPECT_EQ(texture::textureKey("Sky.IMG.WPC.PNG"), "sky.img");
  EXPECT_EQ(texture::textureKey("sky.img.png"), "sky.img");
}

// UTF-16 as a list's bytes: its byte order mark, then each character's units in that order.
std::string utf16(std::u16string_view text, bool little) {
  std::string bytes = little ? "\xFF\xFE" : "\xFE\xFF";
  for (const char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += little ? low : high;
    bytes += little ? high : low;
  }
  return bytes;
}

TEST(TexbatchNames, PathLists) {
  struct Case {
    std::string text;
    std::vector<std::string> paths;
    std::string problem;
  };
  const Case cases[] = {
      {"", {}, ""},
      {"a\nb\n", {"a", "b"}, ""},
      {"a\r\nb", {"a", "b"}, ""},
      {"\xEF\xBB\xBF"
       "a b.tga\r\n\r\n\n c\t\n",
       {"a b.tga", " c\t"},
       ""},
      {"\r\n\r\n", {}, ""},
      {"x\ry\n", {"x\ry"}, ""},
      // UTF-16 with its mark, as Notepad's "Unicode" and PowerShell 5's > write it, in either
      // byte order; a character outside the BMP is a pair of units.
      {utf16(u"sky.img.wpc\r\n\u0434\u043E\u043C.tga\r\n", true), {"sky.img.wpc", "дом.tga"}, ""},
      {utf16(u"\U0001F600.tga\n\n\u7A7A.tga", false), {"\U0001F600.tga", "空.tga"}, ""},
      // What no conversion can read: the lines before it are kept, and its number is said.
      {utf16(u"a\r\nb\r\n\xD800x\r\n", true),
       {"a", "b"},
       "line 3 is not UTF-16: it holds half of a character pair"},
      {utf16(u"a\nb", true) + "c",
       {"a"},
       "line 2 is cut short in the middle of a UTF-16 character"},
      {std::string("a\n\nb\0c\n", 7),
       {"a"},
       "line 3 holds a NUL byte, which no path holds (a UTF-16 list needs its byte order mark)"},
      // UTF-16 without its mark has NULs in every ASCII character.
      {std::string("a\0\n\0", 4),
       {},
       "line 1 holds a NUL byte, which no path holds (a UTF-16 list needs its byte order mark)"},
      // Bytes that are not UTF-8 are text of the console's code page, which on Linux is the
      // bytes themselves.
      {"caf\xE9.tga\nok.tga", {"caf\xE9.tga", "ok.tga"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const texbatch::PathList list = texbatch::pathsOfList(c.text);
    EXPECT_EQ(list.paths, c.paths);
    EXPECT_EQ(list.problem, c.problem);
  }
}

texbatch::Plan planned(std::string input, std::string output) {
  texbatch::Plan plan;
  plan.outcome.input = std::move(input);
  plan.outcome.output = std::move(output);
  plan.outcome.result = texbatch::Status::converted;
  plan.pending = true;
  return plan;
}

texbatch::Plan exported(std::string input, std::string output) {
  texbatch::Plan plan = planned(std::move(input), std::move(output));
  plan.outcome.action = texbatch::Action::exportImg;
  return plan;
}

// Each folder resolved once gives what resolving the whole name gives: through a linked file, a
// The outcomes come back in the jobs' order, every one, whatever the count and the threads:
// counts around the workers' batch of wake-ups, which the last job must end as well.
TEST(TexbatchPool, DeliversEveryOutcomeInTheJobsOrder) {
  for (const unsigned threads : {1u, 2u, 4u}) {
    for (const std::size_t count :
         {std::size_t{1}, std::size_t{31}, std::size_t{32}, std::size_t{33}, std::size_t{200}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(count) + " jobs");
      std::vector<std::string> delivered;
      std::size_t ticked = 0;
      texbatch::runInOrder(
          count, threads,
          {.work =
               [](std::size_t i) {
                 texbatch::Outcome o;
                 o.message = std::to_string(i);
                 // Later jobs may end first: every third one takes longer.
                 for (int spin = 0; i % 3 == 0 && spin < 2000; ++spin) std::this_thread::yield();
                 return o;
               },
           .deliver = [&](texbatch::Outcome& o) { delivered.push_back(o.message); },
           .tick = [&](std::size_t done) { ticked = std::max(ticked, done); },
           .failed = {},
           .cost = {}});
      std::vector<std::string> want;
      for (std::size_t i = 0; i < count; ++i) want.push_back(std::to_string(i));
      EXPECT_EQ(delivered, want);
      EXPECT_EQ(ticked, count);
    }
  }
}

// linked folder, a folder that is not there, "." and "..", and a file named twice in one folder.
TEST(TexbatchResolver, MatchesTheWholeNamesResolution) {
  namespace fs = std::filesystem;
  const testsupport::TempDir dir;
  const fs::path root(dir.path);
  fs::create_directories(root / "real" / "deep");
  testsupport::writeFileBytes(dir / "real/a.tga", {1});
  fs::create_symlink(root / "real", root / "linked");
  fs::create_symlink(root / "real" / "a.tga", root / "real" / "alias.tga");
  texbatch::Resolver resolver;
  for (const char* name : {"real/a.tga", "real/alias.tga", "linked/a.tga", "linked/alias.tga",
                           "real/deep/../a.tga", "real/./a.tga", "real/deep/..", "real/.",
                           "missing/x/y.tga", "linked/missing.tga", "real/a.tga", "real/"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    EXPECT_EQ(texbatch::resolved(resolver, path), platform::realPath(path));
  }
  EXPECT_EQ(texbatch::resolved(resolver, dir / "linked/alias.tga"),
            platform::realPath(dir / "real/a.tga"));
}

// An output's resolved form and whether a file is at its name, the same before its folder is
// listed and after: a plain file, links (to a file beside it, to one outside, to nothing), a
// folder, a free name, and the names of a folder that is not there.
TEST(TexbatchResolver, OutputsTakeWhatTheirFolderHolds) {
  namespace fs = std::filesystem;
  const testsupport::TempDir dir;
  const fs::path root(dir.path);
  fs::create_directories(root / "out" / "sub");
  fs::create_directories(root / "elsewhere");
  testsupport::writeFileBytes(dir / "out/a.tga", {1});
  testsupport::writeFileBytes(dir / "elsewhere/v.tga", {2});
  fs::create_symlink("a.tga", root / "out" / "alias.tga");
  fs::create_symlink(root / "elsewhere" / "v.tga", root / "out" / "away.tga");
  fs::create_symlink("gone.tga", root / "out" / "dangling.tga");
  texbatch::Resolver resolver;
  // Enough rounds that the folders are listed part of the way through.
  for (unsigned round = 0; round < texbatch::kListAfter; ++round) {
    for (const char* name : {"out/a.tga", "out/alias.tga", "out/away.tga", "out/dangling.tga",
                             "out/sub", "out/free.tga", "missing/b.tga"}) {
      SCOPED_TRACE(std::to_string(round) + " " + name);
      const std::string path = dir / name;
      std::optional<bool> exists;
      EXPECT_EQ(texbatch::resolvedOutput(resolver, path, exists), platform::realPath(path));
      if (fs::is_symlink(path)) {
        EXPECT_FALSE(exists.has_value());
      } else {
        EXPECT_EQ(exists, std::optional<bool>(fs::exists(path)));
      }
    }
  }
}

// A plan keeps a small input's bytes while the batch's allowance lasts, and its conversion takes
// them with no second open: cut short since, the kept file converts as it was planned, while the
// one that was not kept is read anew and refused.
TEST(TexbatchPlans, KeptInputsAreConvertedAsPlanned) {
  const testsupport::TempDir dir;
  const testsupport::Bytes img =
      testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  texbatch::Options options;
  options.command = texbatch::Command::exportImg;
  options.outputDir = dir / "out";
  texbatch::Holding holding(img.size());
  std::vector<texbatch::Plan> plans;
  for (const char* name : {"a.img.wpc", "b.img.wpc"}) {
    testsupport::writeFileBytes(dir / name, img);
    plans.push_back(
        texbatch::planJob(texbatch::jobFor(dir / name, {}, options), options, nullptr, &holding));
    ASSERT_TRUE(plans.back().pending);
  }
  EXPECT_EQ(testsupport::Bytes(plans[0].held.begin(), plans[0].held.end()), img);
  EXPECT_TRUE(plans[1].held.empty());
  const testsupport::Bytes cut(img.begin(), img.begin() + 40);
  testsupport::writeFileBytes(dir / "a.img.wpc", cut);
  testsupport::writeFileBytes(dir / "b.img.wpc", cut);
  const texbatch::Outcome kept = texbatch::execute(plans[0], options);
  const texbatch::Outcome opened = texbatch::execute(plans[1], options);
  EXPECT_EQ(kept.result, texbatch::Status::converted) << kept.message;
  EXPECT_EQ(opened.result, texbatch::Status::failed);
  EXPECT_NE(opened.message.find("ends early"), std::string::npos) << opened.message;
  testsupport::writeFileBytes(dir / "whole.img.wpc", img);
  ASSERT_EQ(
      convert::exportFile(dir / "whole.img.wpc", dir / "whole.tga", formats::Variant::pc).result,
      convert::Result::converted);
  EXPECT_EQ(testsupport::readFileBytes(dir / "out/a.img.tga"),
            testsupport::readFileBytes(dir / "whole.tga"));
  EXPECT_EQ(testsupport::filesIn(dir / "out"), std::vector<std::string>{"a.img.tga"});
}

TEST(TexbatchClashes, TheLaterFileFails) {
  struct Case {
    const char* what;
    std::vector<texbatch::Plan> plans;
    std::vector<std::string> messages;  // per plan; empty: still pending
  };
  texbatch::Plan done = planned("a.img.wpc", "a.img.tga");
  done.pending = false;
  const Case cases[] = {
      {"one output for two inputs",
       {planned("x.img.wpc", "x.img.tga"), planned("x.img.xbx", "x.img.tga")},
       {"", "its output x.img.tga is also the output of x.img.wpc"}},
      {"an output that is an input of the run",
       {planned("x.img.wpc", "x.img.tga"), planned("x.img.tga", "x.im2.wpc")},
       {"its output x.img.tga is x.img.tga, an input of this run", ""}},
      {"the same file by another path",
       {planned("a/x.tga", "o/x"), planned("b/x.tga", "o/./x")},
       {"", "its output o/./x is also the output of a/x.tga"}},
      {"a file that already failed claims nothing",
       {done, planned("b.img.wpc", "a.img.tga")},
       {"", ""}},
      {"different outputs",
       {planned("a.tga", "a.im2.wpc"), planned("b.tga", "b.im2.wpc")},
       {"", ""}},
      {"two exports",
       {exported("x.img.wpc", "x.img.tga"), exported("x.img.xbx", "x.img.tga")},
       {"",
        "its output x.img.tga is also the output of x.img.wpc; use -k to keep the platform "
        "in each TGA's name"}},
      // -k would give both the one name again.
      {"two exports of one name in two folders",
       {exported("a/x.img.wpc", "o/x.img.tga"), exported("b/x.img.wpc", "o/x.img.tga")},
       {"", "its output o/x.img.tga is also the output of a/x.img.wpc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<texbatch::Plan> plans = c.plans;
    texbatch::refuseClashes(plans);
    for (std::size_t i = 0; i < plans.size(); ++i) {
      EXPECT_EQ(plans[i].outcome.message, c.messages[i]) << i;
      EXPECT_EQ(plans[i].pending, c.messages[i].empty() && c.plans[i].pending) << i;
    }
  }
}

// A file that fails on its own claims no output: the next one keeps it, in either order; the
// check is asked only of files that share an output.
TEST(TexbatchClashes, OnlyFilesThatPassTheirChecksClaimAnOutput) {
  for (const bool brokenFirst : {true, false}) {
    SCOPED_TRACE(brokenFirst);
    std::vector<texbatch::Plan> plans = {planned("broken", "o"), planned("good", "o"),
                                         planned("later", "o"), planned("alone", "p")};
    if (!brokenFirst) std::swap(plans[0], plans[1]);
    std::vector<std::string> asked;
    texbatch::refuseClashes(plans, [&](texbatch::Plan& plan) {
      asked.push_back(plan.outcome.input);
      if (plan.outcome.input != "broken") return true;
      plan.outcome = texbatch::failure(plan.outcome, "its own fault");
      plan.pending = false;
      return false;
    });
    EXPECT_EQ(asked.size(), 3u);
    for (const texbatch::Plan& plan : plans) {
      SCOPED_TRACE(plan.outcome.input);
      const std::string& input = plan.outcome.input;
      EXPECT_EQ(plan.pending, input == "good" || input == "alone");
      const std::string expected = input == "broken"  ? "its own fault"
                                   : input == "later" ? "its output o is also the output of good"
                                                      : "";
      EXPECT_EQ(plan.outcome.message, expected);
    }
  }
}

TEST(TexbatchJson, Lines) {
  texbatch::Outcome exported;
  exported.input = "d\\\"q\".img.wpc";
  exported.output = "d/q.img.tga";
  exported.action = texbatch::Action::exportImg;
  exported.result = texbatch::Status::converted;
  exported.variant = formats::Variant::xbox;
  exported.width = 4;
  exported.height = 2;
  exported.paletted = true;
  exported.paletteCount = 3;

  texbatch::Outcome failedImport;
  failedImport.input = std::string("bad\x01\xff.tga");
  failedImport.action = texbatch::Action::importPicture;
  failedImport.message = "tab\there";

  texbatch::Outcome reduced = failedImport;
  reduced.input = "r.tga";
  reduced.result = texbatch::Status::converted;
  reduced.dryRun = true;
  reduced.message.clear();
  reduced.colorsBefore = 300;
  reduced.colorsAfter = 256;
  reduced.rmse = 1.23456;
  reduced.warnings = {"a \"b\"", "c"};

  texbatch::Outcome info;
  info.input = "i.tga";
  info.action = texbatch::Action::info;
  info.result = texbatch::Status::skipped;
  info.fileSize = 18;

  struct Case {
    const texbatch::Outcome* outcome;
    std::string line;
  };
  const Case cases[] = {
      {&exported, R"({"input":"d\\\"q\".img.wpc","output":"d/q.img.tga","action":"export",)"
                  R"("result":"converted","platform":"xbox","width":4,"height":2,"paletted":true,)"
                  R"("palette_count":3,"message":""})"},
      {&failedImport,
       R"({"input":"bad\u0001\ufffd.tga","output":null,"action":"import","result":"failed",)"
       R"("platform":null,"width":null,"height":null,"paletted":null,"palette_count":null,)"
       R"("colors_before":null,"colors_after":null,"transparent_colors_merged":null,"rmse":null,)"
       R"("warnings":[],"message":"tab\u0009here"})"},
      {&reduced,
       R"({"input":"r.tga","output":null,"action":"import","result":"planned",)"
       R"("platform":null,"width":null,"height":null,"paletted":null,"palette_count":null,)"
       R"("colors_before":300,"colors_after":256,"transparent_colors_merged":null,"rmse":1.235,)"
       R"("warnings":["a \"b\"","c"],"message":""})"},
      {&info,
       R"({"input":"i.tga","output":null,"action":"info","result":"skipped","platform":null,)"
       R"("width":null,"height":null,"paletted":null,"palette_count":null,)"
       R"("canvas_width":null,"canvas_height":null,"file_size":18,"message":""})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(texbatch::jsonLine(*c.outcome), c.line);
  }
}

}  // namespace

// The gallery's record of the files it showed: every card reads back as written, whatever its
// texts hold; a record that is damaged, of another version, or that names a picture outside
// the gallery's folders is not used at all.
TEST(TexbatchGalleryRecord, ReadsBackExactlyAndRefusesWhatItDidNotWrite) {
  texbatch::ShownFiles shown;
  shown.platform = texbatch::PlatformChoice::xbox;
  shown.serial = 41;
  texbatch::ShownFile& odd = shown.files["in/a\tb\\c\nd.img.wpc"];
  odd.png = "a\tb\nd.img.wpc.png";
  odd.stamp = {4188, -1799002361750102036, 1799002361750102037, 11018275};
  odd.hash = 0xFFFFFFFFFFFFFFFFu;
  webpage::Card& card = odd.card;
  card.kind = webpage::CardKind::xbox;
  card.paletted = true;
  card.palette = {0, 1, 2, 255, 0xAB, 0xCD, 0xEF, 0};
  card.sides = {64, 48};
  card.thumb = "thumbs/" + odd.png;
  card.full = "full/" + odd.png;
  card.opaque = "rgb/" + odd.png;
  card.thumbSides = {64, 48};
  card.fileSize = 4188;
  card.colors = 257;
  card.tileable = true;
  card.note = "cut\tshort\\\r\n";
  texbatch::ShownFile& bad = shown.files["bad.tga"];
  bad.png = "bad.tga.png";
  bad.card.kind = webpage::CardKind::tga;
  bad.card.failure = "not a TGA: \"x\"";

  const std::string text = texbatch::shownFilesText(shown);
  texbatch::ShownFiles back;
  ASSERT_TRUE(texbatch::parseShownFiles(text, back));
  EXPECT_EQ(texbatch::shownFilesText(back), text);
  ASSERT_EQ(back.files.size(), 2u);
  const webpage::Card& again = back.files.at("in/a\tb\\c\nd.img.wpc").card;
  EXPECT_EQ(again.note, card.note);
  EXPECT_EQ(again.palette, card.palette);
  EXPECT_EQ(again.colors, std::optional<uint32_t>(257));
  EXPECT_EQ(back.files.at("in/a\tb\\c\nd.img.wpc").stamp, odd.stamp);
  EXPECT_EQ(back.files.at("bad.tga").card.fileSize, std::nullopt);
  EXPECT_EQ(back.serial, 41u);

  const auto line = text.find("\nfile\tin/");
  const struct {
    const char* what;
    std::string text;
  } refused[] = {
      {"another version", "texbatch gallery cards 2" + text.substr(text.find('\n'))},
      {"cut short in a line", text.substr(0, text.size() - 9)},
      {"a picture outside its folder",
       std::string(text).replace(text.find("thumbs/a"), 7, "../../x")},
      {"a picture of another name", std::string(text).replace(text.find("full/a"), 6, "full/b")},
      {"a name that is a path", std::string(text).replace(text.find("\tbad.tga.png"), 4, "\t../")},
      {"an odd palette", std::string(text).replace(text.find("000102ff"), 8, "000102f")},
      {"a number that is not one", std::string(text).replace(text.find("\t4188\t"), 6, "\t41x8\t")},
      {"no lines of files' own", text.substr(0, line + 1) + "garbage\n"},
      {"empty", ""},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(texbatch::parseShownFiles(c.text, back)) << c.what;
  }
}

TEST(TexbatchGalleryRecord, HashesTellBytesApart) {
  std::set<uint64_t> hashes;
  std::vector<uint8_t> bytes;
  for (std::size_t size = 0; size < 40; ++size) {
    EXPECT_TRUE(hashes.insert(texbatch::hashBytes(bytes)).second) << size;
    bytes.push_back(0);
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    bytes[at] = 1;
    EXPECT_TRUE(hashes.insert(texbatch::hashBytes(bytes)).second) << at;
    bytes[at] = 0;
  }
}
