// texbatch as a process in a test's own folder, and its report as the console shows it: the
// pieces the texbatch process tests share.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/tools.h"

namespace testsupport {

struct Ran {
  std::string out;
  std::string err;
  int status = -1;
};

// The tool with args, in dir, input on its standard input; one that cannot be started or does
// not end fails the test.
inline Ran runIn(const Tool& tool, const std::vector<std::string>& args, const std::string& dir,
                 const std::string& input = "") {
  ProcessResult result;
  EXPECT_TRUE(runTool(tool, args, input, result, dir));
  return {result.out, result.err, result.exitCode};
}

// What the console shows for report text written with "/" and "\n": on Windows the paths that
// texbatch joins use "\" and the console ends lines with "\r\n".
inline std::string shownReport(const Tool& tool, std::string text) {
  if (isWindows(tool)) std::replace(text.begin(), text.end(), '/', '\\');
  return shownBy(tool, text);
}

// A file of the test's folder, with the folders it lies in; its full path.
inline std::string putIn(const std::string& dir, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
  writeFileBytes(dir + "/" + name, bytes);
  return dir + "/" + name;
}

}  // namespace testsupport
