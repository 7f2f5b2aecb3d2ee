// What texbatch says, in words, for each way a conversion or a TGA read can end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "convert/report.h"
#include "formats/tga.h"
#include "formats/tgaread.h"
#include "platform/files.h"

namespace texbatch {

struct Picture {
  int width = 0;
  int height = 0;
  int colors = 0;  // distinct colours, where the message needs them
  std::string output;
  int transparentColors = 0;  // of the colours, those only fully transparent pixels have
  std::string reason{};       // why a file could not be opened or written, when the system said
};

// An IMG file read with --platform auto whose header has neither signature.
inline constexpr std::string_view kNoSignatureText =
    "not an IMG file: it has neither the PC nor the Xbox signature";

// A file found again under another path (through a link, or named twice), which is skipped.
std::string sameFileText(const std::string& first);

std::string resultText(convert::Result result, const Picture& picture);

// A file operation's fault in words: "permission denied", "no space left on the disk", ...
std::string faultText(const platform::FileError& error);

// A file too short to hold the header it would need: "an empty file: shorter than a TGA
// header", "10 bytes: shorter than an IMG header (28 bytes)".
// An output that a link put in the way when it was written leads outside -o DIR.
std::string outsideText(const std::string& output, const std::string& folder);

std::string tooShortText(uint64_t size, std::string_view header, std::size_t headerSize);

// "not a TGA file: it is a PNG picture", for a file whose first bytes are another picture
// format's signature; empty for any other.
std::string otherPictureText(std::span<const uint8_t> head);
std::string noticeText(convert::Notice notice);
std::string tgaProblemText(formats::TgaProblem problem, const formats::TgaInfo& info);
// The form of a TGA in words, for info: "24-bit true colour, run-length, top-left".
std::string tgaFormText(const formats::TgaInfo& info);

}  // namespace texbatch
