// What texbatch says, in words, for each way a conversion or a TGA read can end.
#pragma once

#include <string>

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

std::string resultText(convert::Result result, const Picture& picture);
std::string noticeText(convert::Notice notice);
std::string tgaProblemText(formats::TgaProblem problem, const formats::TgaInfo& info);
// The form of a TGA in words, for info: "24-bit true colour, run-length, top-left".
std::string tgaFormText(const formats::TgaInfo& info);

}  // namespace texbatch
