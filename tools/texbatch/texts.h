// texbatch's help and version texts.
#pragma once

#include <string_view>

namespace texbatch::texts {

#ifndef TEXBATCH_VERSION
#define TEXBATCH_VERSION "unknown"
#endif
inline constexpr std::string_view kVersion = "texbatch " TEXBATCH_VERSION "\n";

inline constexpr std::string_view kTryHelp = "Try 'texbatch --help' for more.\n";

// What a double-click on texbatch.exe shows, with no file dropped on it.
inline constexpr std::string_view kStartedAlone =
    "Drop texture files or folders on texbatch.exe,\n"
    "or run it from a console: texbatch --help\n";

// texbatch --help, around its list of commands and its options, which the tables in options.cpp
// give. Lines of at most 79 characters, as help.cpp wraps the tables' texts.
inline constexpr std::string_view kHelpAbout = R"(
Converts the textures of the game DRAV between its IMG files (PC .img.wpc, Xbox
.img.xbx) and TGA images, many files at once, with no questions. The bytes
written are those texout and texin write for the same file and the same
choices.

PATH is a file or a folder. A folder stands for the files in it that the
command takes: export takes *.img.wpc and *.img.xbx, import takes *.tga and
*.png, info, gallery and the bare form take them all (any case).

)";

inline constexpr std::string_view kHelpEnd = R"(
Names:
  export   x.img.wpc -> x.img.tga, as texout names it
  import   x.img.tga (or x.tga) -> x.im2.wpc or x.im2.xbx beside it, as texin
           names it, so the original is kept; inside an -o folder, the game's
           own name x.img.wpc or x.img.xbx

Import reads the TGA forms paint programs save: true colour of 32, 24, 16 or 15
bits, colour-mapped (8-bit indices), greyscale (8-bit, or 16-bit grey and
alpha), raw or run-length, any origin; a form without alpha imports as opaque.

Exit status:
  0  every file was converted (or read)
  1  some file failed
  2  the command line was wrong

Examples:
  texbatch export mods/textures -r -o edit      every texture, as TGAs in edit/
  texbatch import edit -r -o mods/textures -f   and back, over the originals
  texbatch sky.img.tga sun.img.wpc              one import and one export
)";

// After one command's help.
inline constexpr std::string_view kHelpMore =
    "\nExit status: 0 when every file was converted (or read), 1 when some file\n"
    "failed, 2 when the command line was wrong. 'texbatch --help' tells all.\n";

}  // namespace texbatch::texts
