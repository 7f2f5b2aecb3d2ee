// texbatch: many textures converted in one command, for scripts, batches and drag-and-drop.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/stop.h"
#include "tools/texbatch/lists.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/run.h"
#include "tools/texbatch/texts.h"

namespace {

constexpr int kUsageError = 2;

void put(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

int usageError(const std::string& error) {
  put(stderr, "texbatch: " + error + "\n" + std::string(texbatch::texts::kTryHelp));
  return kUsageError;
}

int run(const std::vector<std::string>& args) {
  texbatch::Parsed parsed = texbatch::parseArguments(args);
  switch (parsed.status) {
    case texbatch::Parse::help:
      put(stdout, texbatch::helpText(parsed.options.command));
      return 0;
    case texbatch::Parse::version:
      put(stdout, texbatch::texts::kVersion);
      return 0;
    case texbatch::Parse::usageError:
      return usageError(parsed.error);
    case texbatch::Parse::run:
      break;
  }
  if (!parsed.options.filesFrom.empty()) {
    if (const std::string error = texbatch::addPathList(parsed.options); !error.empty())
      return usageError(error);
  }
  return texbatch::runBatch(parsed.options);
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: a signal is a stop that every write heeds (platform/stop.h).
  platform::stopOnSignals();
  std::vector<std::string> args = platform::commandLine(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  const int status = run(args);
  if (platform::stopRequested()) platform::endByStop();
  // Started by a double-click or a drop on its icon, texbatch has a console window of its own,
  // which would close with the report unread.
  if (platform::ownsConsole()) platform::pause();
  return status;
}
