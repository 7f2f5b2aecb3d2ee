// What only texbatch.exe does, run under wine: lists as Windows programs write them, files named
// as devices, the help switches and the quoting trap of the Windows command line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/batch.h"
#include "tests/support/fixtures.h"
#include "tests/support/tools.h"

namespace {

using namespace std::string_literals;
using testsupport::Bytes;
using testsupport::fileExists;
using testsupport::Ran;
using testsupport::readFileBytes;

const testsupport::Tool kTexbatch = testsupport::builtTool(TEXBATCH_PATH);
const testsupport::Tool kTexout = testsupport::builtTool(TEXOUT_PATH);

std::string shown(const std::string& text) {
  return testsupport::shownBy(kTexbatch, text);
}

Bytes bytesOf(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// UTF-16 little-endian after its byte order mark, from ASCII and two-byte UTF-8 text.
std::string utf16(const std::string& utf8, bool bigEndian = false) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    unsigned unit = c;
    if (c >= 0xC0) unit = (c & 0x1F) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
    const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

class TexbatchWindows : public ::testing::Test {
 protected:
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;
  const Bytes img = testsupport::makeImg(true, 2, 2, {}, testsupport::patternPixels(2, 2, 4));

  Ran run(const std::vector<std::string>& args, const std::string& input = "") {
    return testsupport::runIn(kTexbatch, args, dir, input);
  }
  std::string put(const std::string& name, const Bytes& bytes) {
    return testsupport::putIn(dir, name, bytes);
  }
};

// A list of paths in each form that Windows programs write one: PowerShell 5's `>` and Notepad's
// "Unicode" in UTF-16 with its mark, either byte order, UTF-8 with and without its mark, and
// cmd's `dir /b > list.txt` in the console's code page. Each names a file outside ASCII and one
// in a folder.
TEST_F(TexbatchWindows, ListsInEveryEncoding) {
  put("café.img.wpc", img);
  put("sub/дом.img.wpc", img);
  struct Case {
    const char* form;
    std::string bytes;
  };
  const std::string lines = "café.img.wpc\r\nsub\\дом.img.wpc\r\n";
  const Case cases[] = {
      {"UTF-8", lines},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + lines},
      {"UTF-16", utf16(lines)},
      {"UTF-16, big-endian", utf16(lines, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    put("list.txt", bytesOf(c.bytes));
    const Ran r = run({"info", "-q", "--files-from", "list.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  // Not UTF-8: the console's code page, 437 here, where é is 0x82 and ä 0x84.
  put("sub/bär.img.wpc", img);
  put("list.txt", bytesOf("caf\x82.img.wpc\r\nsub\\b\x84r.img.wpc\r\n"));
  const Ran oem = run({"info", "--files-from", "list.txt"});
  EXPECT_EQ(oem.status, 0) << oem.err;
  EXPECT_EQ(oem.out.find(shown("café.img.wpc: PC IMG")), 0u) << oem.out;
  EXPECT_NE(oem.out.find(shown("\nsub\\bär.img.wpc: PC IMG")), std::string::npos) << oem.out;
}

// A list that cannot be read is a usage error that names the line, never a crash.
TEST_F(TexbatchWindows, AnUnreadableLineIsNamedByItsNumber) {
  put("a.img.wpc", img);
  struct Case {
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"\xFF\xFE"
       "a\0.\0t\0g\0a\0\r\0\n\0\x00\xD8x\0"s,
       "line 2 is not UTF-16: it holds half of a character pair"},
      {"a.img.wpc\r\n\0b"s,
       "line 2 holds a NUL byte, which no path holds (a UTF-16 list needs its byte order mark)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    put("list.txt", bytesOf(c.bytes));
    const Ran r = run({"info", "--files-from", "list.txt"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find(shown("texbatch: the list of paths list.txt: " + c.error + "\n")), 0u)
        << r.err;
  }
}

// Files from archives or Linux copies may be named as the devices CON, NUL, AUX or COM1, with
// any ending: each is the file it is, read and converted as any other, never the device (a
// console that info would wait on for ever).
TEST_F(TexbatchWindows, FilesNamedAsDevicesAreFiles) {
  const Bytes xbox = testsupport::makeImg(false, 2, 2, {}, testsupport::patternPixels(2, 2, 4));
  put("CON.img.wpc", img);
  put("nul.img.xbx", xbox);
  put("Aux.tga", testsupport::makeTga(2, 2, testsupport::patternPixels(2, 2, 4)));
  put("COM1.img.wpc", img);
  const Ran info = run({"info", "."});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find(shown("4 read, 0 skipped, 0 failed\n")), std::string::npos) << info.out;

  const Ran exported = run({"export", "CON.img.wpc", "nul.img.xbx", "COM1.img.wpc", "-o", "out"});
  EXPECT_EQ(exported.status, 0) << exported.err;
  for (const char* name : {"CON.img.tga", "nul.img.tga", "COM1.img.tga"}) {
    EXPECT_TRUE(fileExists(dir + "/out/" + name)) << name;
  }
  // texout.exe opens it as a file too.
  testsupport::ProcessResult texout;
  ASSERT_TRUE(testsupport::runTool(kTexout, {"CON.img.wpc", "1"}, "\n", texout, dir));
  EXPECT_EQ(readFileBytes(dir + "/CON.img.tga"), readFileBytes(dir + "/out/CON.img.tga"));
}

// Habits of the Windows command line: the help switches /?, -? and /help, and the trap of a
// quoted folder that ends in a backslash ("my mods\" -r), which takes the quote and the rest of
// the line into the path.
TEST_F(TexbatchWindows, WindowsCommandLineHabits) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // how standard output begins
    std::string err;  // how standard error begins
  };
  const Case cases[] = {
      {{"/?"}, 0, "Usage:", ""},
      {{"-?"}, 0, "Usage:", ""},
      {{"/help"}, 0, "Usage:", ""},
      {{"export", "/HELP"}, 0, "Usage:", ""},
      {{"export", "my mods\" -r"},
       2,
       "",
       "texbatch: a path ends with \\\", which takes the rest of the line into it ('my mods\" "
       "-r'): type \"my mods\" or \"my mods\\\\\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const Ran r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.find(shown(c.out)), 0u) << r.out;
    EXPECT_EQ(r.err.find(shown(c.err)), 0u) << r.err;
  }
}

// Paths as a Windows user types them: the names found below a folder are joined with the
// separator the folder was typed with, a backslash where it shows none; a last name's dots and
// spaces are dropped, as the system drops them, before the output is named; -r takes a wildcard
// into the subfolders, keeping their folders below -o DIR.
TEST_F(TexbatchWindows, PathsAsTyped) {
  put("mods/a.img.wpc", img);
  put("mods/sub/x.img.wpc", img);
  put("wall.img.wpc", img);
  struct Case {
    std::vector<std::string> args;
    std::string out;  // the report, without its closing count
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {{"export", "mods", "-r"},
       "mods\\a.img.wpc: exported to mods\\a.img.tga (PC, 2 x 2, unpaletted)\n"
       "mods\\sub\\x.img.wpc: exported to mods\\sub\\x.img.tga (PC, 2 x 2, unpaletted)\n",
       {"mods/a.img.tga", "mods/sub/x.img.tga"}},
      {{"export", "mods/", "-r", "-o", "out/tga"},
       "mods/a.img.wpc: exported to out/tga/a.img.tga (PC, 2 x 2, unpaletted)\n"
       "mods/sub/x.img.wpc: exported to out/tga/sub/x.img.tga (PC, 2 x 2, unpaletted)\n",
       {"out/tga/a.img.tga", "out/tga/sub/x.img.tga"}},
      {{"export", "mods\\*.img.wpc", "-r", "-o", "out"},
       "mods\\a.img.wpc: exported to out\\a.img.tga (PC, 2 x 2, unpaletted)\n"
       "mods\\sub\\x.img.wpc: exported to out\\sub\\x.img.tga (PC, 2 x 2, unpaletted)\n",
       {"out/a.img.tga", "out/sub/x.img.tga"}},
      {{"export", "wall.img.wpc."},
       "wall.img.wpc: exported to wall.img.tga (PC, 2 x 2, unpaletted)\n",
       {"wall.img.tga"}},
      {{"export", "wall.img.wpc  "},
       "wall.img.wpc: exported to wall.img.tga (PC, 2 x 2, unpaletted)\n",
       {"wall.img.tga"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::filesystem::remove_all(dir + "/out");
    for (const std::string& file : c.written) std::filesystem::remove(dir + "/" + file);
    const Ran r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, shown(c.out).size()), shown(c.out));
    for (const std::string& file : c.written) EXPECT_TRUE(fileExists(dir + "/" + file)) << file;
    EXPECT_FALSE(fileExists(dir + "/wall.img.wpc..tga"));
  }
}

// Two names that differ only in case are two files where the folder tells case apart (wine's
// folders on Linux, a case-sensitive folder on Windows), never "the same file"; and a target
// with the read-only attribute says how to clear it.
TEST_F(TexbatchWindows, CaseAndTheReadOnlyAttribute) {
  put("a.img.wpc", img);
  put("A.img.wpc", testsupport::makeImg(false, 2, 2, {}, testsupport::patternPixels(2, 2, 4)));
  const Ran info = run({"info", "."});
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find(shown("2 read, 0 skipped, 0 failed\n")), std::string::npos) << info.out;

  put("x.img.wpc", img);
  put("x.img.tga", Bytes(50, 1));
  ASSERT_EQ(::chmod((dir + "/x.img.tga").c_str(), 0444), 0);
  const Ran refused = run({"export", "x.img.wpc", "-f"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, shown("x.img.wpc: cannot write x.img.tga: the file is marked read-only "
                               "(attrib -r clears that); nothing was written\n"));
  EXPECT_EQ(readFileBytes(dir + "/x.img.tga"), Bytes(50, 1));
}

}  // namespace
