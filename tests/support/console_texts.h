// The console texts the tools print, spelt out byte by byte for the tests: frame lines, the two
// block patterns, the banner and the details blocks. Written out here, apart from the tools' own
// texts, so that a change to those shows as a failing test.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

// The 40-character framed texts.
namespace lines {
inline const std::string kPlatforms = "          DRAV-PC / DRAV-XBOX           ";
inline const std::string kTexoutTitle = "       IMG to TGA Converter v0.1        ";
inline const std::string kTexinTitle = "       TGA to IMG Converter v0.1        ";
inline const std::string kSuccess = "    File was successfully converted!    ";
inline const std::string kFailure = "      Unable to convert this file!      ";
inline const std::string kNoFile = "     ERROR: No File Was Selected!       ";
inline const std::string kOpenFailed = "    ERROR: Unable to open this file!    ";
inline const std::string kWriteFailed = "   ERROR: Unable to write output file!  ";
inline const std::string kNameTooShort = "     ERROR: File name is too short!     ";
inline const std::string kNotPc = "  This file is not DRAV-PC .IMG format! ";
inline const std::string kChecking = "  Checking if DRAV-XBOX .IMG format...  ";
inline const std::string kNotXbox = " This file is not DRAV-XBOX .IMG format!";
inline const std::string kSideTooLarge = "   ERROR: Image side over 32767px!      ";
inline const std::string kImageTooLarge = "  ERROR: Image is too large to convert! ";
inline const std::string kPaletteTooLarge = "   ERROR: Palette over 32767 bytes!     ";
inline const std::string kUntileable = " ERROR: Paletted sides cannot be tiled! ";
inline const std::string kNot32Bit = "    ERROR: File must be a 32bit TGA!    ";
inline const std::string kNotTrueColor = "  ERROR: TGA must be true-color type!   ";
inline const std::string kTooManyColors = "ERROR: To many colors! (256 max colors) ";
inline const std::string kPastPalette = " NOTICE: File has indices past palette! ";
}  // namespace lines

// Frame lines: 44 shade bytes; a text of 40 characters between two pairs of them.
std::string shade();
std::string blank();
std::string framed(const std::string& text);
// A detail line: the text around its number, which shifts the closing frame when it has more
// or fewer digits than the line expects.
std::string detail(const std::string& before, int64_t value, const std::string& after);

// The message block around framed body lines, and the boxed one, which opens with a shade line.
std::string messageBlock(const std::string& body);
std::string boxedBlock(const std::string& body);
// The same blocks around one text.
std::string message(const std::string& text);
std::string boxed(const std::string& text);

// The banner each tool opens with.
std::string banner(bool texout);
// texout's details block: boxed for PC, a message block for Xbox.
std::string exportDetails(bool pc, int64_t width, int64_t height);
// texin's details block, after its bare line end.
std::string importDetails(bool pc, int64_t width, int64_t height, bool compressed);

}  // namespace testsupport
