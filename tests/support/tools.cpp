/*
 * Starts a tool directly or through its wrapper, and gives the text its console should show. A
 * non-empty wrapper is the one sign of a Windows tool, and the other functions all branch on
 * isWindows, so launch and expected text agree.
 */
#include "tests/support/tools.h"

namespace testsupport {

bool isWindows(const Tool& tool) {
  return !tool.wrapper.empty();
}

bool runTool(const Tool& tool, const std::vector<std::string>& args, std::string_view input,
             ProcessResult& result, const std::string& workDir) {
  if (!isWindows(tool)) return runProcess(tool.exe, args, input, result, workDir);
  // The wrapper becomes the program, so exe has to come first and the tool's own arguments after
  // it.
  std::vector<std::string> wrapped = {tool.exe};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return runProcess(tool.wrapper, wrapped, input, result, workDir);
}

pid_t startTool(const Tool& tool, const std::vector<std::string>& args, const std::string& workDir,
                const std::string& outputFile) {
  if (!isWindows(tool)) return startProcess(tool.exe, args, workDir, outputFile);
  std::vector<std::string> wrapped = {tool.exe};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return startProcess(tool.wrapper, wrapped, workDir, outputFile);
}

std::string shownBy(const Tool& tool, std::string_view text) {
  if (!isWindows(tool)) return std::string(text);
  std::string shown;
  for (const char c : text) {
    // Each "\n" gains its own "\r", so text that already held "\r\n" would come out with two.
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

std::string pausePrompt(const Tool& tool) {
  return isWindows(tool) ? "Press any key to continue... " : "Press any key to continue . . . \n";
}

}  // namespace testsupport
