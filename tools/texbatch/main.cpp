// texbatch: many textures converted in one command, for scripts, batches and drag-and-drop.
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/stop.h"
#include "tools/texbatch/lists.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/register.h"
#include "tools/texbatch/report.h"
#include "tools/texbatch/run.h"
#include "tools/texbatch/texts.h"

namespace {

constexpr int kUsageError = 2;

void put(platform::Stream stream, std::string_view text) {
  platform::writeText(stream, text);
}

// The help or the version on standard output; one that cannot be written there (a full disk, a
// closed pipe) is no success, and ends as a report that cannot be written ends.
int shown(std::string_view text) {
  if (platform::writeText(platform::Stream::out, text)) return 0;
  platform::requestStopForClosedOutput();
  return 1;
}

int usageError(const std::string& error) {
  put(platform::Stream::error, "texbatch: " + texbatch::shownOnConsole(error) + "\n" +
                                   std::string(texbatch::texts::kTryHelp));
  return kUsageError;
}

int run(const std::vector<std::string>& args, texbatch::Command& command) {
  texbatch::Parsed parsed = texbatch::parseArguments(args);
  command = parsed.options.command;
  switch (parsed.status) {
    case texbatch::Parse::help:
      return shown(texbatch::helpText(parsed.options.command));
    case texbatch::Parse::version:
      return shown(texbatch::texts::kVersion);
    case texbatch::Parse::usageError:
      return usageError(parsed.error);
    case texbatch::Parse::run:
      break;
  }
  if (parsed.options.registration != texbatch::Registration::none) {
    return texbatch::runRegistration(parsed.options);
  }
  if (!parsed.options.filesFrom.empty()) {
    if (const std::string error = texbatch::addPathList(parsed.options); !error.empty())
      return usageError(error);
  }
  texbatch::takePathsAsOpened(parsed.options);
  return texbatch::runBatch(parsed.options);
}

}  // namespace

int main(int argc, char** argv) {
  platform::holdStandardStreams();
  // Before any thread starts: a signal is a stop that every write heeds (platform/stop.h).
  platform::stopOnSignals();
  // Every run makes its new files durable before it counts them (madeDurable).
  platform::startWritesEarly();
  std::vector<std::string> args = platform::commandLine(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  // A double-click on texbatch.exe gives nothing to do: say how it is used, rather than show a
  // usage error in a window that no one opened a console for.
  if (args.empty() && platform::ownsConsole()) {
    put(platform::Stream::out, texbatch::texts::kStartedAlone);
    platform::pause();
    return kUsageError;
  }
  texbatch::Command command = texbatch::Command::automatic;
  const int status = run(args, command);
  // A watch ends by a stop, in its own time and with its own status.
  const bool watches = command == texbatch::Command::watch || command == texbatch::Command::edit;
  if (platform::stopRequested() && !watches) platform::endByStop();
  // Started by a double-click or a drop on its icon, texbatch has a console window of its own,
  // which would close with the report unread.
  if (platform::ownsConsole()) platform::pause();
  return status;
}
