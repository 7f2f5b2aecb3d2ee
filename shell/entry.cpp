/*
 * Runs one conversion from start to end. Values given as arguments are used as they stand; a
 * missing path comes from a file chooser and a missing platform from a prompt. The finished
 * request then goes to the tool's converter, whose bool picks the verdict.
 */
#include "shell/entry.h"

#include <string>
#include <vector>

#include "shell/texts.h"

namespace shell {
namespace {

void printBanner(Console& console, const Tool& tool) {
  printBlock(console, Block::boxed, {textLine(texts::kPlatforms), textLine(tool.title)});
}

// The prompt reads exactly two characters: the answer and, after a typed answer, its line end.
bool askPlatform(Console& console, const Tool& tool) {
  std::string body;
  for (std::string_view line : tool.promptLines) body += textLine(line);
  printBlock(console, Block::message, {body});
  const int answer = platform::readChar();
  platform::readChar();
  // Anything but '1' selects Xbox, as it does for the argument form in run.
  return answer == '1';
}

void printVerdict(Console& console, bool converted) {
  printBlock(console, Block::message, {textLine(converted ? texts::kSuccess : texts::kFailure)});
}

}  // namespace

int run(const Tool& tool, int argc, const char* const* argv) {
  platform::holdStandardStreams();
  Console console;
  std::vector<std::string> args = platform::commandLine(argc, argv);
  // With the program name gone, args[0] is the path, args[1] the platform and args[2] the paletted
  // flag.
  if (!args.empty()) args.erase(args.begin());
  printBanner(console, tool);

  Request request;
  if (args.empty()) {
    if (!platform::chooseFile(tool.filter, request.path)) {
      printBlock(console, Block::message, {textLine(texts::kNoFile)});
      platform::pause();
      return 0;
    }
  } else {
    request.path = args[0];
  }
  request.pc = args.size() < 2 ? askPlatform(console, tool) : args[1] == "1";
  // A tool taking two arguments stops here on a third, so its paletted flag stays false.
  if (args.size() > static_cast<std::size_t>(tool.maxArguments)) {
    print(console, tool.usage);
    return 0;
  }
  request.paletted = args.size() > 2 && args[2] == "1";

  printVerdict(console, tool.convert(request, console));
  platform::pause();
  return 0;
}

}  // namespace shell
