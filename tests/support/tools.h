// How the process tests start texout and texin: the native programs, or the Windows programs
// through wine. One test source serves both builds; the build says which through TOOL_WRAPPER.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/process.h"

// A test program built for the Windows tools names the wrapper that runs them (wine).
#ifndef TOOL_WRAPPER
#define TOOL_WRAPPER ""
#endif

namespace testsupport {

// A tool under test: exe itself, or, when wrapper is set, the wrapper with exe as its first
// argument.
struct Tool {
  std::string exe;
  std::string wrapper;
};

inline Tool builtTool(const char* exe) {
  return {exe, TOOL_WRAPPER};
}

// The Windows programs, which print in text mode: every "\n" reaches the console as "\r\n".
bool isWindows(const Tool& tool);

// A path of this system as the tool takes it: under wine, on the drive that maps the root.
std::string pathFor(const Tool& tool, const std::string& path);

// The tools under test keep their history and their work folders (XDG_STATE_HOME,
// XDG_CACHE_HOME) in a folder of this test program's own, which goes when it ends: never in the
// user's, nor in one that the tests running beside it share. The Windows programs, whose state
// folder is the wine prefix's, keep their history there by TEXBATCH_HISTORY_DIR. runTool and
// startTool see to it; a test that sets the variables itself calls it first.
void ownPlaces(const Tool& tool);

// The same for the tools this test program is built to run.
inline void ownPlaces() {
  ownPlaces(builtTool(""));
}

// As runProcess, with the tool's own arguments after exe.
bool runTool(const Tool& tool, const std::vector<std::string>& args, std::string_view input,
             ProcessResult& result, const std::string& workDir = "");

// As startProcess, with the tool's own arguments after exe.
pid_t startTool(const Tool& tool, const std::vector<std::string>& args, const std::string& workDir,
                const std::string& outputFile);

// What the tool's console shows for text written with "\n" line ends.
std::string shownBy(const Tool& tool, std::string_view text);

// The closing pause's prompt as the tool shows it. On Windows it is the command processor's own
// text; wine's ends no line.
std::string pausePrompt(const Tool& tool);

}  // namespace testsupport
