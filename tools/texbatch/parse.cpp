// texbatch's command line read by the tables of options.cpp: the command word, options anywhere
// (long ones by any unambiguous start, short ones in clusters, values attached or next), the
// paths, and what the options say together once the command is known.
#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/console.h"
#include "platform/folders.h"
#include "texture/names.h"
#include "texture/thumbnail.h"
#include "tools/texbatch/options.h"

namespace texbatch {
namespace {

const CommandInfo& commandInfo(Command command) {
  for (const CommandInfo& c : commandTable()) {
    if (c.command == command) return c;
  }
  return commandTable().back();
}

// "the commands are export, import, info and gallery"
std::string commandList() {
  std::vector<std::string_view> words;
  for (const CommandInfo& c : commandTable()) {
    if (!c.word.empty()) words.push_back(c.word);
  }
  std::string list = "the commands are ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    list += (i == 0 ? "" : i + 1 == words.size() ? " and " : ", ") + std::string(words[i]);
  }
  return list;
}

std::string optionName(const OptionInfo& option, bool asShort) {
  return asShort ? std::string{'-', option.shortName} : "--" + std::string(option.longName);
}

// A word the user meant as a command rather than a path: a letter first, no folder, no
// extension.
bool looksLikeCommand(std::string_view word) {
  const bool letter =
      !word.empty() && ((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= 'A' && word[0] <= 'Z'));
  return letter && word.find_first_of("./\\:") == std::string_view::npos;
}

// "my mods\" -r" reaches the program as the one path `my mods" -r`: the hint says how to type it.
std::string quoteHint(std::string_view path) {
  const std::string folder(path.substr(0, path.find('"')));
  return "a path ends with \\\", which takes the rest of the line into it ('" + std::string(path) +
         "'): type \"" + folder + "\" or \"" + folder + "\\\\\"";
}

struct Parser {
  // Whether a quote in a path came from a backslash before it (platform/console.h).
  bool quoteTrap = false;
  Parsed parsed;
  bool failed = false;
  std::vector<std::pair<const OptionInfo*, std::string>> given;  // with the name as shown

  void fail(std::string message) {
    if (failed) return;
    failed = true;
    parsed.status = Parse::usageError;
    parsed.error = std::move(message);
  }

  // The long option that `name` (without "--") names, in full or by an unambiguous prefix.
  const OptionInfo* findLong(std::string_view name) {
    std::vector<const OptionInfo*> prefixed;
    for (const OptionInfo& o : optionTable()) {
      if (o.longName == name) return &o;
      if (!name.empty() && o.longName.starts_with(name)) prefixed.push_back(&o);
    }
    if (prefixed.size() == 1) return prefixed[0];
    if (prefixed.empty()) {
      fail("unknown option '--" + std::string(name) + "'");
    } else {
      std::string names;
      for (const OptionInfo* o : prefixed)
        names += (names.empty() ? "--" : ", --") + std::string(o->longName);
      fail("option '--" + std::string(name) + "' is ambiguous: " + names);
    }
    return nullptr;
  }

  const OptionInfo* findShort(char letter) {
    for (const OptionInfo& o : optionTable()) {
      if (o.shortName != 0 && o.shortName == letter) return &o;
    }
    return nullptr;
  }

  void apply(const OptionInfo& option, const std::string& name, std::string_view value) {
    given.emplace_back(&option, name);
    if (std::string error = option.apply(parsed, name, value); !error.empty()) fail(error);
  }

  // An option that takes a value: attached (--jobs=2, -j2) or the next argument. Returns how
  // many of the following arguments it took.
  std::size_t withValue(const OptionInfo& o, const std::string& name,
                        std::optional<std::string_view> attached,
                        std::span<const std::string> rest) {
    if (attached) {
      apply(o, name, *attached);
      return 0;
    }
    if (rest.empty()) {
      fail("option " + name + " needs a value");
      return 0;
    }
    apply(o, name, rest[0]);
    return 1;
  }

  // One argument that starts with "-"; returns how many of the following arguments it took.
  std::size_t option(std::string_view arg, std::span<const std::string> rest) {
    if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      const OptionInfo* o = findLong(arg.substr(2, equals == arg.npos ? arg.npos : equals - 2));
      if (o == nullptr) return 0;
      const std::string name = optionName(*o, false);
      const std::optional<std::string_view> attached =
          equals == arg.npos ? std::nullopt : std::optional(arg.substr(equals + 1));
      if (!o->value.empty()) return withValue(*o, name, attached, rest);
      if (attached) fail("option " + name + " takes no value");
      apply(*o, name, {});
      return 0;
    }
    // A cluster of short options: -rf is -r -f; one that takes a value takes the rest of the
    // cluster (-j8, -rj2), or the next argument.
    for (std::size_t i = 1; i < arg.size(); ++i) {
      const OptionInfo* o = findShort(arg[i]);
      const std::string name{'-', arg[i]};
      if (o == nullptr) {
        fail("unknown option '" + name + "'" + (arg.size() > 2 ? " in " + std::string(arg) : ""));
        return 0;
      }
      if (o->value.empty()) {
        apply(*o, name, {});
        continue;
      }
      return withValue(*o, name,
                       i + 1 < arg.size() ? std::optional(arg.substr(i + 1)) : std::nullopt, rest);
    }
    return 0;
  }

  // IN OUT [SIZE]: SIZE leaves the paths.
  void thumbnailArguments() {
    Options& o = parsed.options;
    if (o.paths.size() < 2 || o.paths.size() > 3) {
      fail("thumbnail takes IN OUT [SIZE]");
      return;
    }
    o.thumbnailSide = texture::kThumbnailSide;
    if (o.paths.size() == 2) return;
    const std::string size = o.paths.back();
    o.paths.pop_back();
    uint32_t side = 0;
    const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), side);
    if (error != std::errc() || end != size.data() + size.size() || side == 0 ||
        side > texture::kLargestThumbnailSide) {
      fail("SIZE takes a number of pixels from 1 to " +
           std::to_string(texture::kLargestThumbnailSide) + ", not '" + size + "'");
      return;
    }
    o.thumbnailSide = side;
  }

  // What the options say together, once the command is known.
  void check() {
    const Options& o = parsed.options;
    const Commands command = commandBit(o.command);
    for (const auto& [option, name] : given) {
      if ((option->commands & command) == 0) {
        const std::string_view word = commandInfo(o.command).word;
        fail(word.empty() ? name + " does not apply to the bare form (name a command)"
                          : name + " does not apply to " + std::string(word) + " (see 'texbatch " +
                                std::string(word) + " --help')");
      }
    }
    if (parsed.status != Parse::run) return;
    if (o.command == Command::thumbnail) {
      thumbnailArguments();
      return;
    }
    if (o.registration != Registration::none) {
      if (!o.paths.empty() || !o.filesFrom.empty()) {
        fail(std::string(o.registration == Registration::add ? "--register" : "--unregister") +
             " takes no PATH");
      }
      return;
    }
    if (o.paths.empty() && o.filesFrom.empty()) fail("no PATH given");
    for (const std::string& path : o.paths) {
      if (quoteTrap && path.find('"') != std::string::npos) fail(quoteHint(path));
    }
    if ((o.command == Command::diff || o.compare) && !o.paths.empty() && o.paths.size() != 2) {
      fail(std::string(o.compare ? "gallery --compare" : "diff") + " takes two paths, A and B");
    }
    if (o.dither && !o.quantize && o.paletteFrom == PaletteFrom::none)
      fail("--dither needs --quantize or --palette-from");
    if (!o.base.empty() && o.filesFrom.empty()) fail("--base needs --files-from");
    if (o.quantize && o.paletted == PaletteChoice::no)
      fail("--quantize does nothing with --paletted no");
    if (o.paletteFrom != PaletteFrom::none && o.quantize)
      fail("--palette-from and --quantize do not go together");
    if (o.paletteFrom != PaletteFrom::none && o.paletted == PaletteChoice::no)
      fail("--palette-from does nothing with --paletted no");
  }
};

// "texbatch import 'my edits' -o mod": the arguments as a shell would take them again.
std::string commandLineOf(std::span<const std::string> args) {
  std::string line = "texbatch";
  for (const std::string& arg : args) {
    const bool plain = !arg.empty() && arg.find_first_not_of(
                                           "abcdefghijklmnopqrstuvwxyz"
                                           "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                           "0123456789-_.,/:=+@%") == std::string::npos;
    if (plain) {
      line += " " + arg;
      continue;
    }
    line += " '";
    for (const char c : arg) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += "'";
  }
  return line;
}

}  // namespace

Parsed parseArguments(std::span<const std::string> args,
                      const std::function<bool(const std::string&)>& exists) {
  Parser p;
  p.quoteTrap = platform::quoteCameFromBackslash();
  bool optionsEnd = false;
  bool commandSeen = false;
  bool helpWord = false;
  for (std::size_t i = 0; i < args.size() && !p.failed; ++i) {
    const std::string& arg = args[i];
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
      continue;
    }
    // The help switches of Windows programs, which their users type first: /?, -? and /help in
    // any case (unless a file or folder /help is meant).
    if (!optionsEnd &&
        (arg == "/?" || arg == "-?" || (texture::lowerAscii(arg) == "/help" && !exists(arg)))) {
      p.option("-h", {});
      continue;
    }
    if (!optionsEnd && arg.size() >= 2 && arg[0] == '-') {
      i += p.option(arg, args.subspan(i + 1));
      continue;
    }
    if (!commandSeen && !optionsEnd) {
      // "texbatch help [COMMAND]", as git and many tools take it: --help, of the command named
      // next if one is.
      if (arg == "help" && !helpWord) {
        helpWord = true;
        p.option("-h", {});
        continue;
      }
      // The first word: the command, a mistyped one, or the bare form's first path.
      commandSeen = true;
      const std::span<const CommandInfo> commands = commandTable();
      const auto command = std::find_if(commands.begin(), commands.end(),
                                        [&](const CommandInfo& c) { return c.word == arg; });
      if (command != commands.end() && !command->word.empty()) {
        p.parsed.options.command = command->command;
        continue;
      }
      if (looksLikeCommand(arg) && !exists(arg)) {
        p.fail("unknown command '" + arg + "' (" + commandList() + "; a PATH must exist)");
        continue;
      }
    }
    p.parsed.options.paths.push_back(arg);
  }
  p.check();
  p.parsed.options.commandLine = commandLineOf(args);
  return p.parsed;
}

Parsed parseArguments(std::span<const std::string> args) {
  return parseArguments(args, [](const std::string& path) {
    return platform::kindOf(path) != platform::PathKind::none;
  });
}

}  // namespace texbatch
