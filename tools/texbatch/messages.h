// What texbatch says, in words, for each way a conversion or a TGA read can end.
#pragma once

#include <string>
#include <string_view>

#include "convert/report.h"
#include "formats/tga.h"
#include "formats/tgaread.h"

namespace texbatch {

struct Picture {
  int width = 0;
  int height = 0;
  int colors = 0;  // distinct colours, where the message needs them
  std::string output;
};

// An IMG file read with --platform auto whose header has neither signature.
inline constexpr std::string_view kNoSignatureText =
    "not an IMG file: it has neither the PC nor the Xbox signature";

// A file found again under another path (through a link, or named twice), which is skipped.
std::string sameFileText(const std::string& first);

std::string resultText(convert::Result result, const Picture& picture);
std::string noticeText(convert::Notice notice);
std::string tgaProblemText(formats::TgaProblem problem, const formats::TgaInfo& info);
// The form of a TGA in words, for info: "24-bit true colour, run-length, top-left".
std::string tgaFormText(const formats::TgaInfo& info);

}  // namespace texbatch
