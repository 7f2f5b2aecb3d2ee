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

inline constexpr std::string_view kHelp = R"(Usage:
  texbatch export [options] PATH...    IMG -> TGA
  texbatch import [options] PATH...    TGA -> IMG
  texbatch info   [options] PATH...    what each file is, without converting
  texbatch gallery [options] PATH...   a web page of every texture: DIR/index.html, with
                                       thumbs/ and full/ PNGs (-o DIR, default gallery)
  texbatch PATH...                     each file by what it is: IMG -> export, TGA -> import
  texbatch --help | -h
  texbatch --version

Converts the textures of the game DRAV between its IMG files (PC .img.wpc, Xbox .img.xbx) and
TGA images, many files at once, with no questions. The bytes written are those texout and
texin write for the same file and the same choices.

PATH is a file or a folder. A folder stands for the files in it that the command takes: export
takes *.img.wpc and *.img.xbx, import takes *.tga, info, gallery and the bare form take both
(any case).

Options:
  -r, --recursive        look in the subfolders of each folder too
  -o, --output DIR       write the outputs into DIR (made when missing), below the same
                         subfolders as their inputs lie below the folder named; without it,
                         each output goes beside its input
      --platform P       pc, xbox or auto (the default). Export: auto reads the file's
                         signature. Import: auto takes the platform of the original beside the
                         TGA (x.img.tga beside x.img.wpc or x.img.xbx), else with -o of the
                         one it replaces in DIR; without one the file fails and asks for
                         --platform
      --paletted P       import: yes, no or auto (the default: as that original, else
                         no). A paletted file holds at most 256 colours
      --quantize         import, paletted: reduce a picture of more than 256 colours to 256,
                         alpha included (soft edges keep graded alpha), in place of failing;
                         the report gives the colours before and after and the RMSE. A
                         picture of 256 colours or fewer is written exactly as without it
      --dither           with --quantize: diffuse the error (smoother gradients, some noise)
                         in place of taking each pixel's nearest colour
  -f, --force            replace outputs that exist; without it an existing output is that
                         file's failure, so an edited TGA is never overwritten by surprise
  -j, --jobs N           convert N files at a time (default: one per core)
  -n, --dry-run          convert in memory and report, but write nothing
  -q, --quiet            report failures only
      --json             one JSON object per line per file: input, output, action (export,
                         import, info), result (converted, planned with -n, skipped,
                         failed), platform, width, height, paletted, palette_count, message;
                         info adds canvas_width, canvas_height and file_size; import adds
                         colors_before, colors_after and rmse (null unless --quantize reduced
                         the picture)
  -h, --help             show this text
      --version          show the version

Names:
  export   x.img.wpc -> x.img.tga, as texout names it
  import   x.img.tga (or x.tga) -> x.im2.wpc or x.im2.xbx beside it, as texin names it, so the
           original is kept; inside an -o folder, the game's own name x.img.wpc or x.img.xbx

Import reads the TGA forms paint programs save: true colour of 32, 24, 16 or 15 bits,
colour-mapped (8-bit indices), greyscale (8-bit, or 16-bit grey and alpha), raw or run-length,
any origin; a form without alpha imports as opaque.

Exit status:
  0  every file was converted (or read)
  1  some file failed
  2  the command line was wrong

Examples:
  texbatch export mods/textures -r -o edit       every texture, as TGAs in edit/
  texbatch import edit -r -o mods/textures -f    and back, over the originals
  texbatch sky.img.tga sun.img.wpc               one import and one export
)";

}  // namespace texbatch::texts
