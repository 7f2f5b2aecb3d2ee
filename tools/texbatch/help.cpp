// texbatch --help and texbatch COMMAND --help, made from the tables of commands and options so
// that the help never lists an option the parser does not take, nor misses one.
#include <algorithm>
#include <string>

#include "tools/texbatch/options.h"
#include "tools/texbatch/texts.h"

namespace texbatch {
namespace {

constexpr std::size_t kUsageColumn = 39;   // where a command's summary starts
constexpr std::size_t kOptionColumn = 25;  // where an option's help starts
// Every line fits a console of 80 columns. A console that is written its 80th character moves to
// the next line by itself, and the line end would then leave a blank line.
constexpr std::size_t kWidth = 79;

// The text's words in lines of at most `width` characters (a longer word has a line of its
// own); a "\n" in the text is a space like any other. Lines are joined by "\n" and `indent`.
std::string wrapped(std::string_view text, std::size_t width, std::string_view indent) {
  std::string out;
  std::size_t line = 0;  // characters on the current line
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \n", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \n", start), text.size());
    const std::string_view word = text.substr(start, end - start);
    if (line != 0 && line + 1 + word.size() > width) {
      out.append("\n").append(indent);
      line = 0;
    }
    if (line != 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    at = end;
  }
  return out;
}

// `lead` padded to `column`, then `text` wrapped to the width left, its further lines starting
// at that column.
std::string columns(std::string lead, std::string_view text, std::size_t column) {
  if (lead.size() + 1 > column) {
    lead += "\n";
    lead.append(column, ' ');
  } else {
    lead.append(column - lead.size(), ' ');
  }
  return lead + wrapped(text, kWidth - column, std::string(column, ' ')) + "\n";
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
      return "Usage:\n" + usageLine(c) + "\n\n" + wrapped(c.about, kWidth, "") + "\n\n" +
             options(commandBit(command)) + std::string(texts::kHelpMore);
    }
  }
  std::string text = "Usage:\n";
  for (const CommandInfo& c : commandTable()) {
    text += columns(usageLine(c), c.summary, kUsageColumn);
  }
  text += "  texbatch COMMAND --help              that command's options\n";
  text += "  texbatch help [COMMAND]              this text, or that command's options\n";
  text += "  texbatch --help | -h | help\n  texbatch --version | -V\n";
  return text + std::string(texts::kHelpAbout) + options(kAllCommands) +
         std::string(texts::kHelpEnd);
}

}  // namespace texbatch
