// Every framed text the tools print, each exactly 40 characters between the frame bytes. Detail
// texts hold one "%i" and come to 40 characters with the digit count their number usually has.
#pragma once

#include <string_view>

#include "shell/console.h"

namespace shell::texts {

using std::string_view;

// Banner and shell.
inline constexpr string_view kPlatforms = "          DRAV-PC / DRAV-XBOX           ";
inline constexpr string_view kTexoutTitle = "       IMG to TGA Converter v0.1        ";
inline constexpr string_view kTexinTitle = "       TGA to IMG Converter v0.1        ";
inline constexpr string_view kNoFile = "     ERROR: No File Was Selected!       ";
inline constexpr string_view kSuccess = "    File was successfully converted!    ";
inline constexpr string_view kFailure = "      Unable to convert this file!      ";
// Each element is one console line, so the array form of framed can measure every line by itself.
// The three lines joined into one string would be 120 characters and fail the check.
inline constexpr string_view kTexoutPrompt[] = {"    What Platform is this file from?    ",
                                                "          (DRAV-PC.img.wpc = 1)         ",
                                                "         (DRAV-XBOX.img.xbx = 2)        "};
inline constexpr string_view kTexinPrompt[] = {"     Choose Platform to Convert to?     ",
                                               "      DRAV-PC = 1 or DRAV-XBOX = 2      "};

// Both converters.
inline constexpr string_view kOpenFailed = "    ERROR: Unable to open this file!    ";
inline constexpr string_view kPathTooShort = "     ERROR: File name is too short!     ";
inline constexpr string_view kSideTooLarge = "   ERROR: Image side over 32767px!      ";
inline constexpr string_view kImageTooLarge = "  ERROR: Image is too large to convert! ";
inline constexpr string_view kCanvasUntileable = " ERROR: Paletted sides cannot be tiled! ";
inline constexpr string_view kNoMemory = "      ERROR: Not enough memory!         ";
inline constexpr string_view kWriteFailed = "   ERROR: Unable to write output file!  ";

// texout.
inline constexpr string_view kNotPc = "  This file is not DRAV-PC .IMG format! ";
// With Xbox chosen this line comes before the outcome: the details follow when the Xbox signature
// is found, kNotXbox when it is not. A file with neither signature gives kNotPc, this line and
// kNotXbox in that order; a PC file gives the last two alone.
inline constexpr string_view kCheckingXbox = "  Checking if DRAV-XBOX .IMG format...  ";
inline constexpr string_view kNotXbox = " This file is not DRAV-XBOX .IMG format!";
inline constexpr string_view kPaletteTooLarge = "   ERROR: Palette over 32767 bytes!     ";
// A notice does not stop the conversion. An 8-byte palette holds entries 0 and 1, so index 2
// raises it, and each such pixel is decoded as four zero bytes.
inline constexpr string_view kIndexPastPalette = " NOTICE: File has indices past palette! ";
// With PC chosen, the details can also follow kNotPc, since a file without the PC signature is
// still read as a PC one.
inline constexpr string_view kExportPcTitle = "         DRAV-PC IMG Details...         ";
inline constexpr string_view kExportXboxTitle = "       DRAV-XBOX IMG Details...         ";
// These are 39 characters with the mark in place: 39 - 2 + 3 = 40 for a side of 256. A side of 64
// gives 39 and one of 1024 gives 41.
inline constexpr string_view kExportWidth = "          Width: %ipx                  ";
inline constexpr string_view kExportHeight = "         Height: %ipx                  ";
// Seven digits fill the line: 35 - 2 + 7 = 40, as for 1048576.
inline constexpr string_view kExportSize = "     Image Size: %i                ";

// texin.
inline constexpr string_view kNot32Bit = "    ERROR: File must be a 32bit TGA!    ";
// The depth is judged before the type, so a 24-bit grey TGA gets kNot32Bit and a 32-bit grey one
// gets this.
inline constexpr string_view kNotTrueColor = "  ERROR: TGA must be true-color type!   ";
inline constexpr string_view kTooManyColors = "ERROR: To many colors! (256 max colors) ";
// The title and detail lines of texin stand one column further right than those of texout, so the
// two sets cannot share constants.
inline constexpr string_view kImportPcTitle = "          DRAV-PC IMG Details...        ";
inline constexpr string_view kImportXboxTitle = "        DRAV-XBOX IMG Details...        ";
inline constexpr string_view kImportWidth = "           Width: %ipx                 ";
inline constexpr string_view kImportHeight = "          Height: %ipx                 ";
// One digit takes the place of the two-character mark, so this text must itself be 41 characters:
// 41 - 2 + 1 = 40.
inline constexpr string_view kImportCompressed = "      Compressed: %i                     ";
inline constexpr string_view kImportSize = "      Image Size: %i               ";

// Counts bytes, so a character that takes several bytes in the source encoding counts more than
// once. Detail texts need detailWidth instead, as their mark is not yet a number.
constexpr bool framed(string_view text) {
  return text.size() == kTextWidth;
}
// Taking the array by reference keeps its length N, so a prompt can gain or lose lines without a
// change here.
template <std::size_t N>
constexpr bool framed(const string_view (&lines)[N]) {
  for (string_view line : lines) {
    // A string_view picks the overload above, so this is one plain check per line and not
    // recursion.
    if (!framed(line)) return false;
  }
  return true;
}

// A text is checked only if it is named in one of these asserts, so a new constant has to be added
// by hand. A wrong width then stops the build of every source that includes this header.
static_assert(framed(kPlatforms) && framed(kTexoutTitle) && framed(kTexinTitle) &&
              framed(kNoFile) && framed(kSuccess) && framed(kFailure) && framed(kTexoutPrompt) &&
              framed(kTexinPrompt));
static_assert(framed(kOpenFailed) && framed(kPathTooShort) && framed(kSideTooLarge) &&
              framed(kImageTooLarge) && framed(kCanvasUntileable) && framed(kNoMemory) &&
              framed(kWriteFailed));
static_assert(framed(kNotPc) && framed(kCheckingXbox) && framed(kNotXbox) &&
              framed(kPaletteTooLarge) && framed(kIndexPastPalette) && framed(kExportPcTitle) &&
              framed(kExportXboxTitle));
static_assert(framed(kNot32Bit) && framed(kTooManyColors) && framed(kImportPcTitle) &&
              framed(kImportXboxTitle));
static_assert(framed(kNotTrueColor));
// Sides fill their lines with three digits, sizes with seven, flags with one.
static_assert(detailWidth(kExportWidth, 3) == kTextWidth &&
              detailWidth(kExportHeight, 3) == kTextWidth &&
              detailWidth(kExportSize, 7) == kTextWidth);
static_assert(detailWidth(kImportWidth, 3) == kTextWidth &&
              detailWidth(kImportHeight, 3) == kTextWidth &&
              detailWidth(kImportCompressed, 1) == kTextWidth &&
              detailWidth(kImportSize, 7) == kTextWidth);

}  // namespace shell::texts
