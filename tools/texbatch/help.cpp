// texbatch --help and texbatch COMMAND --help, made from the tables of commands and options so
// that the help never lists an option the parser does not take, nor misses one.
#include <string>

#include "tools/texbatch/options.h"
#include "tools/texbatch/texts.h"

namespace texbatch {
namespace {

constexpr std::size_t kUsageColumn = 39;   // where a command's summary starts
constexpr std::size_t kOptionColumn = 25;  // where an option's help starts

// `lead` padded to `column`, then `text` whose further lines start at that column.
std::string columns(std::string lead, std::string_view text, std::size_t column) {
  if (lead.size() + 1 > column) {
    lead += "\n";
    lead.append(column, ' ');
  } else {
    lead.append(column - lead.size(), ' ');
  }
  for (const char c : text) {
    lead += c;
    if (c == '\n') lead.append(column, ' ');
  }
  return lead + "\n";
}

std::string usageLine(const CommandInfo& command) {
  std::string line = "  texbatch ";
  if (!command.word.empty()) line += std::string(command.word) + " ";
  return line + std::string(command.usage);
}

// The options of the commands in `commands`.
std::string options(Commands commands) {
  std::string text = "Options:\n";
  for (const OptionInfo& o : optionTable()) {
    if ((o.commands & commands) == 0) continue;
    std::string lead = "      ";
    if (o.shortName != 0) lead.replace(2, 3, {'-', o.shortName, ','});
    lead.append("--").append(o.longName);
    if (!o.value.empty()) lead.append(" ").append(o.value);
    text += columns(lead, o.help, kOptionColumn);
  }
  return text;
}

}  // namespace

std::string helpText(Command command) {
  if (command != Command::automatic) {
    for (const CommandInfo& c : commandTable()) {
      if (c.command != command) continue;
      return "Usage:\n" + usageLine(c) + "\n\n" + std::string(c.about) + "\n\n" +
             options(commandBit(command)) + std::string(texts::kHelpMore);
    }
  }
  std::string text = "Usage:\n";
  for (const CommandInfo& c : commandTable()) {
    text += columns(usageLine(c), c.summary, kUsageColumn);
  }
  text += "  texbatch COMMAND --help              that command's options\n";
  text += "  texbatch --help | -h\n  texbatch --version\n";
  return text + std::string(texts::kHelpAbout) + options(kAllCommands) +
         std::string(texts::kHelpEnd);
}

}  // namespace texbatch
