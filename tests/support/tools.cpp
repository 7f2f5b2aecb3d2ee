/*
 * Turns a call on a tool into a native or a wrapped process, depending on whether the tool's
 * wrapper is empty. Both ways of starting set up the environment first, because the child inherits
 * it at the fork, and then hand over to the process helpers. The remaining functions give tests
 * the paths and console text that fit the same choice.
 */
#include "tests/support/tools.h"

#include <stdlib.h>

#include <algorithm>
#include <string>

#include "tests/support/fixtures.h"

namespace testsupport {

bool isWindows(const Tool& tool) {
  return !tool.wrapper.empty();
}

std::string pathFor(const Tool& tool, const std::string& path) {
  if (!isWindows(tool)) return path;
  // Expects an absolute path: "/tmp/a" becomes "Z:\tmp\a", while a relative one would get the
  // drive without a root.
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

void ownPlaces(const Tool& tool) {
  static const TempDir places;
  // Runs once per process, so later calls leave alone what a test has set since.
  static const bool set = [] {
    ::setenv("XDG_STATE_HOME", (places / "state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (places / "cache").c_str(), 1);
    return true;
  }();
  (void)set;
  if (!isWindows(tool)) return;
  // Wine gives every program the prefix's own LOCALAPPDATA, whatever the caller's says.
  static const bool history = [&tool] {
    ::setenv("TEXBATCH_HISTORY_DIR", pathFor(tool, places / "history").c_str(), 1);
    return true;
  }();
  (void)history;
}

bool runTool(const Tool& tool, const std::vector<std::string>& args, std::string_view input,
             ProcessResult& result, const std::string& workDir) {
  ownPlaces(tool);
  if (!isWindows(tool)) return runProcess(tool.exe, args, input, result, workDir);
  // The wrapper is the program executed, so exe becomes its first argument, unchanged, with args
  // following in order.
  std::vector<std::string> wrapped = {tool.exe};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return runProcess(tool.wrapper, wrapped, input, result, workDir);
}

pid_t startTool(const Tool& tool, const std::vector<std::string>& args, const std::string& workDir,
                const std::string& outputFile) {
  ownPlaces(tool);
  if (!isWindows(tool)) return startProcess(tool.exe, args, workDir, outputFile);
  std::vector<std::string> wrapped = {tool.exe};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return startProcess(tool.wrapper, wrapped, workDir, outputFile);
}

std::string shownBy(const Tool& tool, std::string_view text) {
  if (!isWindows(tool)) return std::string(text);
  std::string shown;
  for (const char c : text) {
    // A "\r\n" already in the text would come out as "\r\r\n".
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

std::string pausePrompt(const Tool& tool) {
  return isWindows(tool) ? "Press any key to continue... " : "Press any key to continue . . . \n";
}

}  // namespace testsupport
