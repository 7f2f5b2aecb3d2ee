// The hostile fixtures in tests/hostile, each run through its tool as a real process on a copy in
// a fresh folder: every refusal prints exactly its blocks and the failure verdict and writes
// nothing; every other file converts, short parts read as zeros, to exactly the file spelt out
// here. make_fixtures.py beside them says how each file is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/console_texts.h"
#include "tests/support/fixtures.h"
#include "tests/support/process.h"
#include "tests/support/tools.h"

namespace {

namespace fs = std::filesystem;
using testsupport::boxed;
using testsupport::Bytes;
using testsupport::importDetails;
using testsupport::message;
namespace lines = testsupport::lines;

// The prompt comes from texout's path alone, yet it also closes the output expected of texin, so
// the tests need both tools to end with the same text.
const std::string kPause = testsupport::pausePrompt(testsupport::builtTool(TEXOUT_PATH));
const std::string kSuccess = message(lines::kSuccess);
const std::string kFailure = message(lines::kFailure);

// Compares contents, not pointers, by making a std::string first. texout's path passes true to the
// helper and every other path passes false.
std::string banner(const char* exe) {
  return testsupport::banner(std::string(exe) == TEXOUT_PATH);
}

// This text and kChecking are framed already and are joined as they stand, whereas the refusal
// texts, such as kNotXbox, stay raw until the refusal test passes them through message().
const std::string kNotPc = boxed(lines::kNotPc);
const std::string kChecking = message(lines::kChecking);

// texout's blocks for a file that passes the chosen variant's test: a PC file read as PC, or an
// Xbox file read as Xbox, which first fails the PC test.
std::string exportDetails(bool pc, int64_t width, int64_t height) {
  // The parentheses matter: + binds tighter than ?:, so without them a PC file would give an empty
  // string and lose its details. The testsupport:: prefix reaches the shared helper instead of
  // calling this function again.
  return (pc ? "" : kNotPc + kChecking) + testsupport::exportDetails(pc, width, height);
}

using lines::kImageTooLarge;
using lines::kNot32Bit;
using lines::kNotTrueColor;
using lines::kNotXbox;
using lines::kPaletteTooLarge;
using lines::kSideTooLarge;
using lines::kTooManyColors;
using lines::kUntileable;

// What the tools' console shows for text with "\n" line ends.
std::string shown(const std::string& text) {
  // Expected text for texin goes through here too, with texout standing for both tools.
  return testsupport::shownBy(testsupport::builtTool(TEXOUT_PATH), text);
}

// The length test must come first. With a text of 3 characters and a tail of 5, the unsigned
// subtraction would wrap to a huge position and compare() would throw.
bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs the tool on a copy of the fixture in a fresh folder; the folder's files afterwards go to
// `left`, sorted, and the bytes of the one named `output`, when given, to `written`.
testsupport::ProcessResult runOnCopy(const char* exe, const std::string& fixture,
                                     const std::vector<std::string>& options,
                                     std::vector<std::string>& left, const std::string& output = "",
                                     Bytes* written = nullptr) {
  // The folder object lives until the return, so the listing and the output's bytes have to be
  // taken out before then; the caller never learns the path.
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;
  fs::copy_file(fs::path(HOSTILE_DIR) / fixture, fs::path(dir) / fixture);
  // The input is named without a folder because the tool is started with dir as its working
  // folder. The options follow in the order the tool expects its answers.
  std::vector<std::string> args = {fixture};
  args.insert(args.end(), options.begin(), options.end());
  testsupport::ProcessResult result;
  // EXPECT rather than ASSERT, since a fatal gtest assertion can't be used in a function that
  // returns a value. After a failed start the run goes on and the caller compares whatever the
  // result holds.
  EXPECT_TRUE(testsupport::runTool(testsupport::builtTool(exe), args, "", result, dir));
  // Holds for refusals as well as conversions: the verdict is in the printed text, and the exit
  // code doesn't tell the two apart.
  EXPECT_EQ(result.exitCode, 0);
  left = testsupport::filesIn(dir);
  // Refusal runs give neither a name nor a buffer. Without this test they would write through a
  // null pointer, and the path would be that of the folder itself.
  if (written != nullptr) *written = testsupport::readFileBytes(dir + "/" + output);
  return result;
}

// Each row runs on its own copy, and the whole console text is compared, so a missing, extra or
// misplaced block fails as surely as a wrong refusal.
TEST(Hostile, EveryFixtureIsRefusedAndNothingIsWritten) {
  struct Case {
    const char* fixture;
    const char* exe;
    // The first answer picks the variant, 1 for PC and 2 for Xbox. For texin a second answer of 1
    // asks for a paletted image, which brings in the rules on tiling and on the number of colours.
    std::vector<std::string> options;
    // Kept unframed; the loop below applies message() to it.
    std::string refusal;
    // Empty when the refusal directly follows the banner. The image with 257 colours is refused
    // later than the other texin files, after its import details have been printed.
    std::string before;  // the converter's blocks ahead of the refusal
  };
  // What option 2 prints for a file that fails the PC test. The PC file read as Xbox passes that
  // test, so its row has kChecking alone.
  const std::string notXbox = kNotPc + kChecking;
  // Many rows sit just past a limit. A side of 32768 is too large, while 32767 gets through to the
  // next check. 23171 x 23171 pixels of 4 bytes take 2,147,580,964 bytes, just over 2^31 - 1,
  // where a side of 23170 would take 2,147,395,600. A palette of 32768 bytes is refused, while one
  // of 0x7FFF converts in the texout test below. The untileable sizes are refused only as paletted
  // images: 3x3 converts without a palette.
  const Case cases[] = {
      {"side-32768.img.wpc", TEXOUT_PATH, {"1"}, kSideTooLarge, ""},
      {"side-65535.img.wpc", TEXOUT_PATH, {"1"}, kSideTooLarge, ""},
      {"height-32768.img.wpc", TEXOUT_PATH, {"1"}, kSideTooLarge, ""},
      {"side-32768.img.xbx", TEXOUT_PATH, {"2"}, kSideTooLarge, notXbox},
      {"height-65535.img.xbx", TEXOUT_PATH, {"2"}, kSideTooLarge, notXbox},
      {"size-32767x32767.img.wpc", TEXOUT_PATH, {"1"}, kImageTooLarge, ""},
      {"size-23171x23171.img.wpc", TEXOUT_PATH, {"1"}, kImageTooLarge, ""},
      {"palette-32768.img.wpc", TEXOUT_PATH, {"1"}, kPaletteTooLarge, ""},
      {"palette-ffffffff.img.wpc", TEXOUT_PATH, {"1"}, kPaletteTooLarge, ""},
      {"palette-32768.img.xbx", TEXOUT_PATH, {"2"}, kPaletteTooLarge, notXbox},
      {"paletted-3x3.img.wpc", TEXOUT_PATH, {"1"}, kUntileable, ""},
      {"paletted-3x8.img.wpc", TEXOUT_PATH, {"1"}, kUntileable, ""},
      {"paletted-1025x8.img.wpc", TEXOUT_PATH, {"1"}, kUntileable, ""},
      {"paletted-1025x1025.img.wpc", TEXOUT_PATH, {"1"}, kUntileable, ""},
      {"paletted-32767x8.img.wpc", TEXOUT_PATH, {"1"}, kUntileable, ""},
      {"pc-file.img.wpc", TEXOUT_PATH, {"2"}, kNotXbox, kChecking},
      {"empty.img.xbx", TEXOUT_PATH, {"2"}, kNotXbox, notXbox},
      {"empty.img.tga", TEXIN_PATH, {"1"}, kNot32Bit, ""},
      {"depth-24.tga", TEXIN_PATH, {"1"}, kNot32Bit, ""},
      {"depth-16.tga", TEXIN_PATH, {"2", "1"}, kNot32Bit, ""},
      {"depth-0.tga", TEXIN_PATH, {"1"}, kNot32Bit, ""},
      {"short-16-bytes.tga", TEXIN_PATH, {"1"}, kNot32Bit, ""},
      {"grey-32bit.tga", TEXIN_PATH, {"2", "1"}, kNotTrueColor, ""},
      {"color-map-type-2.tga", TEXIN_PATH, {"1"}, kNotTrueColor, ""},
      {"color-map-type-255.tga", TEXIN_PATH, {"2", "1"}, kNotTrueColor, ""},
      {"side-32768.tga", TEXIN_PATH, {"1"}, kSideTooLarge, ""},
      {"height-32768.tga", TEXIN_PATH, {"1"}, kSideTooLarge, ""},
      {"side-65535.tga", TEXIN_PATH, {"2", "1"}, kSideTooLarge, ""},
      {"size-32767x32767.tga", TEXIN_PATH, {"2"}, kImageTooLarge, ""},
      {"paletted-3x3.tga", TEXIN_PATH, {"1", "1"}, kUntileable, ""},
      {"paletted-1025x8.tga", TEXIN_PATH, {"2", "1"}, kUntileable, ""},
      {"paletted-32767x8.tga", TEXIN_PATH, {"1", "1"}, kUntileable, ""},
      {"colors-257-last.tga",
       TEXIN_PATH,
       {"1", "1"},
       kTooManyColors,
       importDetails(true, 16, 17, true)},
  };
  for (const Case& c : cases) {
    // Names the fixture in every failure under this scope, including those raised inside
    // runOnCopy.
    SCOPED_TRACE(c.fixture);
    std::vector<std::string> left;
    const testsupport::ProcessResult result = runOnCopy(c.exe, c.fixture, c.options, left);
    EXPECT_EQ(result.out, shown(banner(c.exe) + c.before + message(c.refusal) + kFailure + kPause));
    // The input must be the only file left, so a partial output or a leftover temporary file fails
    // the test too.
    EXPECT_EQ(left, std::vector<std::string>{c.fixture});
  }
}

// Indices past the palette bring a notice, not a refusal: the run still ends in success and writes
// its output.
TEST(Hostile, IndicesPastThePaletteGiveTransparentBlack) {
  // Two palette entries and the indices 0 to 3: index 2 is the first past the end.
  const std::string fixture = "indices-past-palette.img.wpc";
  const testsupport::TempDir temp;
  const std::string& dir = temp.path;
  fs::copy_file(fs::path(HOSTILE_DIR) / fixture, fs::path(dir) / fixture);
  testsupport::ProcessResult result;
  // Fatal here, because the checks below mean nothing if the tool never ran.
  ASSERT_TRUE(
      testsupport::runTool(testsupport::builtTool(TEXOUT_PATH), {fixture, "1"}, "", result, dir));

  const std::string notice = message(lines::kPastPalette);
  // Only the end of the output is compared: the notice has to come straight before the success
  // verdict, and the blocks ahead of it are left open.
  EXPECT_TRUE(endsWith(result.out, shown(notice + kSuccess + kPause))) << result.out;
  // In a 2x2 image the tile order equals the row order (steps 0, 1, 2, 3), so the pixels stand in
  // index order: the two palette entries, then eight zero bytes. Alpha is zero as well, so the
  // pixels past the palette aren't opaque black.
  const Bytes pixels = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(testsupport::readFileBytes(dir + "/indices-past-palette.img.tga"),
            testsupport::makeTga(2, 2, pixels));
}

// The bytes 0, 1, 2, ..., wrapping at 256, as make_fixtures.py's counting().
Bytes counting(std::size_t count) {
  Bytes bytes(count);
  // The cast keeps the low eight bits, so byte 256 is 0 again. Within the first 256 bytes no two
  // four-byte pixels are equal, which makes a shifted or swapped pixel show up.
  for (std::size_t k = 0; k < count; ++k) bytes[k] = static_cast<uint8_t>(k);
  return bytes;
}

// Repeats the whole sequence, whatever its length; zero times gives no bytes.
Bytes repeated(const Bytes& color, std::size_t times) {
  Bytes bytes;
  for (std::size_t k = 0; k < times; ++k) bytes.insert(bytes.end(), color.begin(), color.end());
  return bytes;
}

// The list holds copies of its parts and the result is a new vector, so a caller may pass a
// variable and assign the result back to it, as the loops below do to append.
Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes bytes;
  for (const Bytes& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

// Colour k of make_fixtures.py's color(), for k below 256.
Bytes color(int k) {
  // The first byte is k itself, so the 256 colours all differ even though the third wraps: k = 200
  // gives 1400, which is stored as 120. From 256 on the colours would repeat.
  return {static_cast<uint8_t>(k), static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k * 7),
          0xFF};
}

// The step at which the tile order visits offset (column, row) of a block: the column's bits at
// the even places, the row's at the odd ones.
std::size_t tileStep(std::size_t column, std::size_t row) {
  std::size_t step = 0;
  // Ten bits cover offsets 0 to 1023. Higher bits are dropped silently, so 1024 would give the
  // same step as 0.
  for (std::size_t bit = 0; bit < 10; ++bit) {
    // Column 2, row 3 as an example: the column's bit 1 goes to place 2 and gives 4, the row's
    // bits 0 and 1 go to places 1 and 3 and give 2 + 8, so the step is 14.
    step |= ((column >> bit) & 1) << (2 * bit) | ((row >> bit) & 1) << (2 * bit + 1);
  }
  return step;
}

// A file that converts: the converter's blocks, then the success verdict, and beside the input
// exactly one new file.
struct Converted {
  const char* fixture;
  // More than one option marks a paletted texin run, which expectConverted uses to label its
  // failures.
  std::vector<std::string> options;
  // Framed already, and without the banner, verdict or prompt, which expectConverted adds.
  std::string blocks;
  const char* output;
  // The complete output file, header included, not just its pixels.
  Bytes want;
};

void expectConverted(const char* exe, const Converted& c) {
  // Some fixtures stand in the texin table twice, once for each kind of output; the suffix tells
  // the two runs apart.
  SCOPED_TRACE(std::string(c.fixture) + (c.options.size() > 1 ? " paletted" : ""));
  std::vector<std::string> left;
  Bytes written;
  const testsupport::ProcessResult result =
      runOnCopy(exe, c.fixture, c.options, left, c.output, &written);
  EXPECT_EQ(result.out, shown(banner(exe) + c.blocks + kSuccess + kPause));
  std::vector<std::string> want = {c.fixture, c.output};
  // The listing is sorted, and the output often sorts ahead of its input: side-0.img.tga before
  // side-0.img.wpc, and side-0.im2.wpc before side-0.img.tga.
  std::sort(want.begin(), want.end());
  EXPECT_EQ(left, want);
  // Checked apart from the contents so that a failure shows both sizes; the next check says only
  // that the bytes differ.
  EXPECT_EQ(written.size(), c.want.size());
  EXPECT_TRUE(written == c.want);
}

// A missing index byte reads as 0 and so picks this entry. An image whose stream is cut off
// therefore shows kA in the gap, not zeros, as long as the palette entry itself was there.
const Bytes kA = {0x11, 0x22, 0x33, 0x44};  // make_fixtures.py's PALETTE_AB, entry 0
const Bytes kB = {0x55, 0x66, 0x77, 0x88};  // and entry 1

// What a missing part turns into depends on the part: a missing header gives a 0x0 image, missing
// pixels or palette entries give zero bytes, and missing indices give palette entry 0.
TEST(Hostile, TexoutReadsWhatAFileLacksAsZeros) {
  using testsupport::makeTga;
  // Calls the exportDetails of this file, so the xbox form below also brings the two blocks of the
  // failed PC test.
  const auto pc = [](int width, int height) { return exportDetails(true, width, height); };
  const auto xbox = [](int width, int height) { return exportDetails(false, width, height); };
  // Index 1 throughout, the last six of sixteen stream bytes missing: tile steps 10 to 15 are
  // row 3 and the right half of row 2.
  Bytes cutStream;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      const bool missing = row == 3 || (row == 2 && column >= 2);
      // The pixels are laid down row by row. The ten stream bytes present are steps 0 to 9, which
      // fill rows 0 and 1 and the left half of row 2 with kB; the other six pixels fall back to
      // kA.
      cutStream = joined({cutStream, missing ? kA : kB});
    }
  }
  Bytes alternating;
  // With a height of 1 there is no tiling, so index k stays at pixel k even past column 1023. Even
  // pixels are kA and odd ones kB, and pixel 1024 is kA again.
  for (int k = 0; k < 1025; ++k) alternating = joined({alternating, k % 2 ? kB : kA});

  // The empty PC file converts although it fails the PC test, so its row adds kNotPc by hand; the
  // empty Xbox file is refused in the test above. A palette of 1 to 3 bytes holds no whole entry,
  // so the pixels are read directly. 1024 bytes make 256 entries, and 0x7FFF bytes make 8191
  // entries of 4 bytes with 3 left over.
  const Converted cases[] = {
      {"empty.img.wpc", {"1"}, kNotPc + pc(0, 0), "empty.img.tga", makeTga(0, 0, {})},
      {"cut-in-signature.img.xbx",
       {"2"},
       xbox(0, 0),
       "cut-in-signature.img.tga",
       makeTga(0, 0, {})},
      {"header-only-2x2.img.wpc",
       {"1"},
       pc(2, 2),
       "header-only-2x2.img.tga",
       makeTga(2, 2, Bytes(16, 0))},
      {"header-only-2x2.img.xbx",
       {"2"},
       xbox(2, 2),
       "header-only-2x2.img.tga",
       makeTga(2, 2, Bytes(16, 0))},
      {"header-only-paletted-4x4.img.wpc",
       {"1"},
       pc(4, 4),
       "header-only-paletted-4x4.img.tga",
       makeTga(4, 4, Bytes(64, 0))},
      {"cut-in-palette.img.wpc",
       {"1"},
       pc(4, 4),
       "cut-in-palette.img.tga",
       makeTga(4, 4, repeated(kA, 16))},
      {"cut-in-stream.img.wpc", {"1"}, pc(4, 4), "cut-in-stream.img.tga", makeTga(4, 4, cutStream)},
      // Sides, unpaletted.
      {"side-0.img.wpc", {"1"}, pc(0, 5), "side-0.img.tga", makeTga(0, 5, {})},
      {"side-1.img.wpc", {"1"}, pc(1, 1), "side-1.img.tga", makeTga(1, 1, counting(4))},
      {"side-3.img.wpc", {"1"}, pc(3, 3), "side-3.img.tga", makeTga(3, 3, counting(36))},
      {"side-1025.img.wpc",
       {"1"},
       pc(1025, 1),
       "side-1025.img.tga",
       makeTga(1025, 1, Bytes(4100, 0))},
      {"side-32767.img.wpc",
       {"1"},
       pc(32767, 1),
       "side-32767.img.tga",
       makeTga(32767, 1, Bytes(32767 * 4, 0))},
      {"height-32767.img.xbx",
       {"2"},
       xbox(1, 32767),
       "height-32767.img.tga",
       makeTga(1, 32767, Bytes(32767 * 4, 0))},
      // Sides, paletted: a canvas of one block side 1 is walked a pixel at a time.
      {"paletted-0x8.img.wpc", {"1"}, pc(0, 8), "paletted-0x8.img.tga", makeTga(0, 8, {})},
      {"paletted-1x1.img.wpc", {"1"}, pc(1, 1), "paletted-1x1.img.tga", makeTga(1, 1, kB)},
      {"paletted-3x1.img.wpc",
       {"1"},
       pc(3, 1),
       "paletted-3x1.img.tga",
       makeTga(3, 1, joined({kB, kA, kB}))},
      {"paletted-1x3.img.xbx",
       {"2"},
       xbox(1, 3),
       "paletted-1x3.img.tga",
       makeTga(1, 3, joined({kA, kB, kB}))},
      {"paletted-1025x1.img.wpc",
       {"1"},
       pc(1025, 1),
       "paletted-1025x1.img.tga",
       makeTga(1025, 1, alternating)},
      {"paletted-32767x1.img.wpc",
       {"1"},
       pc(32767, 1),
       "paletted-32767x1.img.tga",
       makeTga(32767, 1, repeated(kA, 32767))},
      {"paletted-1x32767.img.xbx",
       {"2"},
       xbox(1, 32767),
       "paletted-1x32767.img.tga",
       makeTga(1, 32767, repeated(kA, 32767))},
      // Palette sizes: under one entry the file is unpaletted; 256 entries reach index 255; of
      // 0x7FFF bytes 8191 entries are read and the stream follows them.
      {"palette-1.img.wpc", {"1"}, pc(2, 2), "palette-1.img.tga", makeTga(2, 2, counting(16))},
      {"palette-2.img.wpc", {"1"}, pc(2, 2), "palette-2.img.tga", makeTga(2, 2, counting(16))},
      {"palette-3.img.xbx", {"2"}, xbox(2, 2), "palette-3.img.tga", makeTga(2, 2, counting(16))},
      {"palette-1024.img.wpc",
       {"1"},
       pc(2, 2),
       "palette-1024.img.tga",
       makeTga(2, 2, joined({color(0), color(255), color(128), color(1)}))},
      {"palette-7fff.img.wpc",
       {"1"},
       pc(2, 2),
       "palette-7fff.img.tga",
       makeTga(2, 2, joined({color(255), color(0), color(7), color(200)}))},
  };
  // The checks inside aren't fatal, so one bad conversion doesn't hide the rows after it.
  for (const Converted& c : cases) expectConverted(TEXOUT_PATH, c);
}

// Here missing bytes become zeros before the colours are gathered, so a paletted output has the
// zero-filled colours as palette entries of their own.
TEST(Hostile, TexinReadsWhatAFileLacksAsZeros) {
  using testsupport::makeImg;
  const auto details = [](int width, int height, bool compressed) {
    return importDetails(true, width, height, compressed);
  };
  const auto xboxDetails = [](int width, int height, bool compressed) {
    return importDetails(false, width, height, compressed);
  };
  // Also the whole palette of an image with no pixel data: all its pixels share this one colour,
  // and every index is 0.
  const Bytes zeros(4, 0);
  const Bytes p = {1, 2, 3, 4};
  const Bytes q = {9, 8, 7, 6};
  // As pixels this is 0-3, 4-7, then 8, 9, 0, 0 and finally four zeros. The four colours differ,
  // so the paletted output has these same 16 bytes as its palette and the indices 0, 1, 2, 3.
  const Bytes cut = joined({counting(10), Bytes(6, 0)});
  Bytes colors;
  // Sized beforehand because the loop fills it out of sequence. The steps of a 16x16 block run
  // from 0 to 255, each hit once.
  Bytes stream(256);
  for (int k = 0; k < 256; ++k) {
    colors = joined({colors, color(k)});
    // Colours are numbered row by row but their indices are stored in tile order: k = 2 is column
    // 2, row 0 and goes to step 4, while k = 16 is column 0, row 1 and goes to step 2.
    stream[tileStep(k % 16, k / 16)] = static_cast<uint8_t>(k);
  }

  // An empty palette argument stands for an unpaletted image, except at side 0, where the paletted
  // output has no colours either. Palette entries follow the first appearance of each colour: p,
  // q, p gives the palette p, q and the indices 0, 1, 0. A run whose colour is cut short is filled
  // with zeros first and then repeated, hence 9, 8, 0, 0 three times. In rle-overruns the output
  // stops at 16 bytes, 12 counted ones and q, however much the stream still offers.
  const Converted cases[] = {
      {"header-only-2x2.img.tga",
       {"1"},
       details(2, 2, false),
       "header-only-2x2.im2.wpc",
       makeImg(true, 2, 2, {}, Bytes(16, 0))},
      {"header-only-2x2.img.tga",
       {"2", "1"},
       xboxDetails(2, 2, true),
       "header-only-2x2.im2.xbx",
       makeImg(false, 2, 2, zeros, Bytes(4, 0))},
      {"cut-in-pixels.img.tga",
       {"1"},
       details(2, 2, false),
       "cut-in-pixels.im2.wpc",
       makeImg(true, 2, 2, {}, cut)},
      {"cut-in-pixels.img.tga",
       {"2", "1"},
       xboxDetails(2, 2, true),
       "cut-in-pixels.im2.xbx",
       makeImg(false, 2, 2, cut, {0, 1, 2, 3})},
      // Colour maps are skipped, whole or cut short, whatever their length.
      {"color-map-1.img.tga",
       {"1"},
       details(2, 2, false),
       "color-map-1.im2.wpc",
       makeImg(true, 2, 2, {}, counting(16))},
      {"color-map-2.img.tga",
       {"1"},
       details(2, 2, false),
       "color-map-2.im2.wpc",
       makeImg(true, 2, 2, {}, counting(16))},
      {"color-map-3.img.tga",
       {"1"},
       details(2, 2, false),
       "color-map-3.im2.wpc",
       makeImg(true, 2, 2, {}, counting(16))},
      {"color-map-1024.img.tga",
       {"1"},
       details(2, 2, false),
       "color-map-1024.im2.wpc",
       makeImg(true, 2, 2, {}, counting(16))},
      {"cut-in-color-map.img.tga",
       {"1"},
       details(2, 2, false),
       "cut-in-color-map.im2.wpc",
       makeImg(true, 2, 2, {}, Bytes(16, 0))},
      {"color-map-7fff.img.tga",
       {"1"},
       details(2, 2, false),
       "color-map-7fff.im2.wpc",
       makeImg(true, 2, 2, {}, Bytes(16, 0))},
      {"color-map-8000.img.tga",
       {"1"},
       details(2, 2, false),
       "color-map-8000.im2.wpc",
       makeImg(true, 2, 2, {}, Bytes(16, 0))},
      {"color-map-ffff.img.tga",
       {"1", "1"},
       details(2, 2, true),
       "color-map-ffff.im2.wpc",
       makeImg(true, 2, 2, zeros, Bytes(4, 0))},
      // Sides.
      {"side-0.img.tga",
       {"1"},
       details(0, 5, false),
       "side-0.im2.wpc",
       makeImg(true, 0, 5, {}, {})},
      {"side-0.img.tga",
       {"1", "1"},
       details(0, 5, true),
       "side-0.im2.wpc",
       makeImg(true, 0, 5, {}, {})},
      {"side-1.img.tga",
       {"1"},
       details(1, 1, false),
       "side-1.im2.wpc",
       makeImg(true, 1, 1, {}, counting(4))},
      {"side-1.img.tga",
       {"2", "1"},
       xboxDetails(1, 1, true),
       "side-1.im2.xbx",
       makeImg(false, 1, 1, counting(4), {0})},
      {"side-3.img.tga",
       {"1"},
       details(3, 3, false),
       "side-3.im2.wpc",
       makeImg(true, 3, 3, {}, counting(36))},
      {"paletted-3x1.img.tga",
       {"1", "1"},
       details(3, 1, true),
       "paletted-3x1.im2.wpc",
       makeImg(true, 3, 1, joined({p, q}), {0, 1, 0})},
      {"side-1025.img.tga",
       {"1"},
       details(1025, 1, false),
       "side-1025.im2.wpc",
       makeImg(true, 1025, 1, {}, Bytes(4100, 0))},
      {"side-1025.img.tga",
       {"1", "1"},
       details(1025, 1, true),
       "side-1025.im2.wpc",
       makeImg(true, 1025, 1, zeros, Bytes(1025, 0))},
      {"side-32767.img.tga",
       {"1"},
       details(32767, 1, false),
       "side-32767.im2.wpc",
       makeImg(true, 32767, 1, {}, Bytes(32767 * 4, 0))},
      {"side-32767.img.tga",
       {"2", "1"},
       xboxDetails(32767, 1, true),
       "side-32767.im2.xbx",
       makeImg(false, 32767, 1, zeros, Bytes(32767, 0))},
      {"height-32767.img.tga",
       {"1", "1"},
       details(1, 32767, true),
       "height-32767.im2.wpc",
       makeImg(true, 1, 32767, zeros, Bytes(32767, 0))},
      // The most colours a palette holds, indices 0 to 255 in tile order.
      {"colors-256.img.tga",
       {"1", "1"},
       details(16, 16, true),
       "colors-256.im2.wpc",
       makeImg(true, 16, 16, colors, stream)},
      // Image IDs of 255 bytes.
      {"id-255.img.tga",
       {"1"},
       details(2, 2, false),
       "id-255.im2.wpc",
       makeImg(true, 2, 2, {}, counting(16))},
      {"id-255.img.tga",
       {"2", "1"},
       xboxDetails(2, 2, true),
       "id-255.im2.xbx",
       makeImg(false, 2, 2, counting(16), {0, 1, 2, 3})},
      {"cut-in-id.img.tga",
       {"1"},
       details(2, 2, false),
       "cut-in-id.im2.wpc",
       makeImg(true, 2, 2, {}, Bytes(16, 0))},
      {"rle-id-255.img.tga",
       {"1"},
       details(2, 2, false),
       "rle-id-255.im2.wpc",
       makeImg(true, 2, 2, {}, repeated(p, 4))},
      // Run-length streams that end early, and that run past the image.
      {"rle-ends-early.img.tga",
       {"1"},
       details(2, 2, false),
       "rle-ends-early.im2.wpc",
       makeImg(true, 2, 2, {}, joined({p, p, zeros, zeros}))},
      {"rle-ends-early.img.tga",
       {"1", "1"},
       details(2, 2, true),
       "rle-ends-early.im2.wpc",
       makeImg(true, 2, 2, joined({p, zeros}), {0, 0, 1, 1})},
      {"rle-cut-in-run.img.tga",
       {"1"},
       details(2, 2, false),
       "rle-cut-in-run.im2.wpc",
       makeImg(true, 2, 2, {}, joined({p, repeated({9, 8, 0, 0}, 3)}))},
      {"rle-cut-color-1x1.img.tga",
       {"1"},
       details(1, 1, false),
       "rle-cut-color-1x1.im2.wpc",
       makeImg(true, 1, 1, {}, {0xDD, 0, 0, 0})},
      {"rle-cut-color-1x1.img.tga",
       {"2", "1"},
       xboxDetails(1, 1, true),
       "rle-cut-color-1x1.im2.xbx",
       makeImg(false, 1, 1, {0xDD, 0, 0, 0}, {0})},
      {"rle-cut-in-raw.img.tga",
       {"1"},
       details(2, 2, false),
       "rle-cut-in-raw.im2.wpc",
       makeImg(true, 2, 2, {}, joined({counting(6), Bytes(10, 0)}))},
      {"rle-overruns.img.tga",
       {"1"},
       details(2, 2, false),
       "rle-overruns.im2.wpc",
       makeImg(true, 2, 2, {}, joined({counting(12), q}))},
      {"rle-top-left-overruns.img.tga",
       {"1"},
       details(2, 2, false),
       "rle-top-left-overruns.im2.wpc",
       makeImg(true, 2, 2, {}, joined({q, q, counting(8)}))},
  };
  // Every row gets a folder of its own, so the two outputs made from one fixture never meet in the
  // same listing.
  for (const Converted& c : cases) expectConverted(TEXIN_PATH, c);
}

}  // namespace
