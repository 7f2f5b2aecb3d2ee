// What the texture library's front ends say, in words, for each way a conversion, a read or a
// plan can end: texbatch's wording, held once. (texout's and texin's framed texts are the
// shell's own.)
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/report.h"
#include "platform/files.h"
#include "texture/problem.h"

namespace texture {

// The problem in words: "the file ends early: it holds 10 of the 44 bytes its header needs".
std::string problemText(const Problem& problem);

std::string resultText(convert::Result result, const Facts& facts);

// An IMG file read with --platform auto whose header has neither signature.
inline constexpr std::string_view kNoSignatureText =
    "not an IMG file: it has neither the PC nor the Xbox signature";

// A colour-mapped TGA with indices past its colour map.
inline constexpr std::string_view kIndexOutsideMapText =
    "some indices have no colour map entry; those pixels are transparent black";

// An import with --quantize whose output is unpaletted for want of an original to follow.
inline constexpr std::string_view kQuantizeNoEffectText =
    "--quantize had no effect: the output is unpaletted (use --paletted yes)";

// A watch (or an edit) without --force that finds the game file changed by something else since
// it was exported, found or written: "mod/sky.img.wpc changed after its TGA was exported: kept
// (texbatch diff edit/sky.img.tga mod/sky.img.wpc shows how; -f replaces it)"; "its PNG" for a
// picture named .png. replacing: the command that replaces it, where -f would not (an edit,
// whose -f exports afresh over the picture).
std::string changedAfterExportText(const std::string& output, const std::string& picture,
                                   const std::string& replacing = "-f");

// An export whose folder holds its texture's TGA under the other naming (otherExportNames):
// "edit/sky.img.tga holds this texture under its plain name: delete it first (or export without
// -k), since an import would take both TGAs into one game file".
std::string otherNamingText(const std::string& found, bool keepExtension);

// A file found again under another path (through a link, or named twice), which is skipped.
std::string sameFileText(const std::string& first);

// A file operation's fault in words: "permission denied", "no space left on the disk", ...
std::string faultText(const platform::FileError& error);

// A folder that cannot be watched, for a watch that cannot start: "mods: cannot watch it: No
// such file or directory"; an empty path is the system's watch itself. limit: what the system's
// limit of watched folders is (platform::kWatchLimit), told when it is reached.
std::string watchProblemText(const std::string& path, const platform::FileError& error,
                             std::string_view limit);

// The system's own words for a fault ("Permission denied"), or its code when it has none.
std::string systemWords(const platform::FileError& error);

// An output that a link put in the way when it was written leads outside -o DIR.
std::string outsideText(const std::string& output, const std::string& folder);

// What an IMG file's conversion noticed, as texbatch says it of a file read as the platform
// given, "; " between them: "it lacks the PC signature" only of a file read as PC (texout says it
// of every Xbox file; here the platform is the file's own).
std::string noticesText(std::span<const convert::Notice> notices, Variant variant);

// The form of a TGA in words, for info: "24-bit true colour, run-length, top-left".
std::string tgaFormText(const formats::TgaInfo& info);
// The form of a PNG in words, for info: "8-bit RGBA", "4-bit palette of 12 entries, Adam7".
std::string pngFormText(const formats::PngInfo& info);

// Empty when held >= needed; otherwise the failure in words (see endsEarly in problem.h).
std::string endsEarlyText(uint64_t held, uint64_t needed, bool least = false);

}  // namespace texture
