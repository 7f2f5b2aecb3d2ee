// The framed console output: every line 44 bytes and a line end, numbers set into detail lines
// without padding, and the two block patterns.
#include <gtest/gtest.h>

#include <string>

#include "shell/console.h"
#include "shell/texts.h"
#include "tests/support/console_texts.h"

namespace {

using testsupport::blank;
using testsupport::framed;
using testsupport::shade;
namespace texts = shell::texts;

// The 44 bytes are two frame bytes, 40 characters and two frame bytes; the line end is a 45th.
TEST(Console, FrameLinesAreFortyFourBytesAndALineEnd) {
  EXPECT_EQ(shell::shadeLine(), std::string(44, '\xB0') + "\n");
  EXPECT_EQ(shell::blankLine(), "\xB0\xB0" + std::string(40, ' ') + "\xB0\xB0\n");
  // A \x escape takes in every hex digit after it, and the space that opens this text ends it. A
  // text that opens with E, such as kTooManyColors, would need its literal split after the frame
  // bytes.
  EXPECT_EQ(shell::textLine(texts::kTexoutTitle),
            "\xB0\xB0       IMG to TGA Converter v0.1        \xB0\xB0\n");
}

// The width asserts in texts.h pass any wording of 40 characters. These second copies catch a
// changed letter or a shifted column, so an intended change of a listed text has to be made in
// both places.
TEST(Console, TextsStandAsTheToolsPrintThem) {
  struct Case {
    std::string_view have;
    const char* want;
  };
  // Prompts are listed line by line, since each array element is a text of its own.
  const Case cases[] = {
      {texts::kPlatforms, "          DRAV-PC / DRAV-XBOX           "},
      {texts::kTexoutTitle, "       IMG to TGA Converter v0.1        "},
      {texts::kTexinTitle, "       TGA to IMG Converter v0.1        "},
      {texts::kNoFile, "     ERROR: No File Was Selected!       "},
      {texts::kSuccess, "    File was successfully converted!    "},
      {texts::kFailure, "      Unable to convert this file!      "},
      {texts::kTexoutPrompt[0], "    What Platform is this file from?    "},
      {texts::kTexoutPrompt[1], "          (DRAV-PC.img.wpc = 1)         "},
      {texts::kTexoutPrompt[2], "         (DRAV-XBOX.img.xbx = 2)        "},
      {texts::kTexinPrompt[0], "     Choose Platform to Convert to?     "},
      {texts::kTexinPrompt[1], "      DRAV-PC = 1 or DRAV-XBOX = 2      "},
      {texts::kOpenFailed, "    ERROR: Unable to open this file!    "},
      {texts::kNotPc, "  This file is not DRAV-PC .IMG format! "},
      {texts::kCheckingXbox, "  Checking if DRAV-XBOX .IMG format...  "},
      {texts::kNotXbox, " This file is not DRAV-XBOX .IMG format!"},
      {texts::kExportPcTitle, "         DRAV-PC IMG Details...         "},
      {texts::kExportXboxTitle, "       DRAV-XBOX IMG Details...         "},
      {texts::kNot32Bit, "    ERROR: File must be a 32bit TGA!    "},
      {texts::kTooManyColors, "ERROR: To many colors! (256 max colors) "},
      {texts::kImportPcTitle, "          DRAV-PC IMG Details...        "},
      {texts::kImportXboxTitle, "        DRAV-XBOX IMG Details...        "},
  };
  // One side is a string_view, so the characters are compared and not the pointers. EXPECT_EQ lets
  // the loop go on, so one run reports every text that differs.
  for (const Case& c : cases) EXPECT_EQ(c.have, c.want) << "want: " << c.want;
}

// The spaces after the number are part of the text and are never trimmed or added to, so the
// closing frame bytes shift by one column for each digit more or less.
TEST(Console, DetailLinesMoveTheirCloseWithTheDigitCount) {
  struct Case {
    std::string_view text;
    int64_t value;
    std::string want;
  };
  // Each text is tried with values off its usual digit count. Zero still prints one digit, and a
  // minus sign takes a column like a digit: -4 in kImportSize gives 35 - 2 + 2 = 35 characters.
  const Case cases[] = {
      {texts::kExportWidth, 64, "          Width: 64px                  "},
      {texts::kExportWidth, 256, "          Width: 256px                  "},
      {texts::kExportWidth, 1024, "          Width: 1024px                  "},
      {texts::kExportHeight, 0, "         Height: 0px                  "},
      {texts::kExportSize, 262144, "     Image Size: 262144                "},
      {texts::kExportSize, 1048576, "     Image Size: 1048576                "},
      {texts::kExportSize, 65536, "     Image Size: 65536                "},
      {texts::kImportWidth, 256, "           Width: 256px                 "},
      {texts::kImportHeight, 128, "          Height: 128px                 "},
      {texts::kImportCompressed, 1, "      Compressed: 1                     "},
      {texts::kImportSize, 131072, "      Image Size: 131072               "},
      {texts::kImportSize, -4, "      Image Size: -4               "},
  };
  for (const Case& c : cases) {
    const std::string have = shell::detailLine(c.text, c.value);
    // This framed comes from testsupport and builds the expected line, whatever its length; the
    // one in shell::texts only tells whether a width is right.
    EXPECT_EQ(have, framed(c.want)) << "value " << c.value << " in \"" << c.text << "\"";
  }
  // 39 - 2 + 3 = 40 characters, then four frame bytes and the line end make 45.
  EXPECT_EQ(shell::detailLine(texts::kExportWidth, 256).size(), 45u);
  // Five digits leave the line two short of full: 35 - 2 + 5 = 38, and 38 + 5 = 43.
  EXPECT_EQ(shell::detailLine(texts::kExportSize, 65536).size(), 43u);
}

// A message block opens with a blank line, while a boxed one puts a shade line before it. Both end
// in a blank line and a shade line.
TEST(Console, BlocksCloseWithAFullShadeLine) {
  std::string out;
  shell::Console console{&out};
  shell::printBlock(console, shell::Block::message, {shell::textLine(texts::kNoFile)});
  EXPECT_EQ(out, blank() + framed("     ERROR: No File Was Selected!       ") + blank() + shade());

  // The console appends to this string, so without the clear the message block would still stand
  // before the boxed one.
  out.clear();
  shell::printBlock(console, shell::Block::boxed,
                    {shell::textLine(texts::kPlatforms), shell::textLine(texts::kTexinTitle)});
  EXPECT_EQ(out, shade() + blank() + framed("          DRAV-PC / DRAV-XBOX           ") +
                     framed("       TGA to IMG Converter v0.1        ") + blank() + shade());
}

// A message has no top edge of its own, so the shade line that closes the block before it serves
// both. A boxed block always brings its own, so two shade lines meet there.
TEST(Console, BlocksInARowShareOrDoubleTheirEdge) {
  std::string out;
  shell::Console console{&out};
  shell::printBlock(console, shell::Block::message, {shell::textLine(texts::kCheckingXbox)});
  shell::printBlock(console, shell::Block::message, {shell::textLine(texts::kNotXbox)});
  shell::printBlock(console, shell::Block::boxed, {shell::textLine(texts::kNotPc)});
  // The expected run has one shade line between the two messages and two before the boxed block.
  // Dropping the doubled line would change what the tools print whenever a boxed block follows
  // another block.
  EXPECT_EQ(out, blank() + framed(std::string(texts::kCheckingXbox)) + blank() + shade() + blank() +
                     framed(std::string(texts::kNotXbox)) + blank() + shade() + shade() + blank() +
                     framed(std::string(texts::kNotPc)) + blank() + shade());
}

}  // namespace
