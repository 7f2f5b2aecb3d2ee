// The entry point both tools share: banner, input path, platform, one conversion, verdict and
// closing pause. A tool differs only in the record it passes in.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "shell/console.h"

namespace shell {

// What the shell hands a converter.
struct Request {
  std::string path;       // the input path, held whole whatever its length
  bool pc = false;        // the platform flag: PC variant when set, else Xbox
  bool paletted = false;  // texin's Compressed flag: paletted output
};

using Converter = bool (*)(const Request& request, Console& console);

struct Tool {
  std::string_view title;
  std::span<const std::string_view> promptLines;
  std::string_view usage;  // printed as it stands, outside any frame
  platform::FileFilter filter;
  // Arguments after the program name that the tool takes; more print the usage text.
  int maxArguments = 2;
  Converter convert = nullptr;
};

// Runs the tool once; the exit status is 0 on every path.
int run(const Tool& tool, int argc, const char* const* argv);

}  // namespace shell
