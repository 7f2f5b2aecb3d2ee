#include "tools/texbatch/options.h"

#include <charconv>
#include <optional>

namespace texbatch {
namespace {

struct CommandWord {
  std::string_view word;
  Command command;
};

constexpr CommandWord kCommands[] = {
    {"export", Command::exportImg}, {"import", Command::importTga}, {"info", Command::info},
    {"gallery", Command::gallery},  {"watch", Command::watch},
};

// Options that take a value, as the value follows them.
enum class Valued { none, output, platform, paletted, jobs };

struct Parser {
  Parsed parsed;
  bool failed = false;

  void fail(std::string message) {
    if (failed) return;
    failed = true;
    parsed.status = Parse::usageError;
    parsed.error = std::move(message);
  }

  void setValue(Valued option, std::string_view name, std::string_view value) {
    Options& o = parsed.options;
    switch (option) {
      case Valued::output:
        if (value.empty()) return fail("option " + std::string(name) + " needs a folder");
        o.outputDir = std::string(value);
        break;
      case Valued::platform:
        if (value == "pc")
          o.platform = PlatformChoice::pc;
        else if (value == "xbox")
          o.platform = PlatformChoice::xbox;
        else if (value == "auto")
          o.platform = PlatformChoice::automatic;
        else
          return fail("--platform takes pc, xbox or auto, not '" + std::string(value) + "'");
        break;
      case Valued::paletted:
        if (value == "yes")
          o.paletted = PaletteChoice::yes;
        else if (value == "no")
          o.paletted = PaletteChoice::no;
        else if (value == "auto")
          o.paletted = PaletteChoice::automatic;
        else
          return fail("--paletted takes yes, no or auto, not '" + std::string(value) + "'");
        break;
      case Valued::jobs: {
        unsigned jobs = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
        if (error != std::errc() || end != value.data() + value.size() || jobs == 0) {
          return fail(std::string(name) + " takes a number of jobs from 1 up, not '" +
                      std::string(value) + "'");
        }
        o.jobs = jobs;
        break;
      }
      case Valued::none:
        break;
    }
  }

  // A flag sets its field and returns none; an option with a value returns which one it is.
  std::optional<Valued> option(std::string_view name) {
    Options& o = parsed.options;
    if (name == "-h" || name == "--help")
      parsed.status = Parse::help;
    else if (name == "--version")
      parsed.status = Parse::version;
    else if (name == "-r" || name == "--recursive")
      o.recursive = true;
    else if (name == "-f" || name == "--force")
      o.force = true;
    else if (name == "-n" || name == "--dry-run")
      o.dryRun = true;
    else if (name == "-q" || name == "--quiet")
      o.quiet = true;
    else if (name == "--json")
      o.json = true;
    else if (name == "--quantize")
      o.quantize = true;
    else if (name == "--dither")
      o.dither = true;
    else if (name == "-o" || name == "--output")
      return Valued::output;
    else if (name == "-j" || name == "--jobs")
      return Valued::jobs;
    else if (name == "--platform")
      return Valued::platform;
    else if (name == "--paletted")
      return Valued::paletted;
    else
      return std::nullopt;
    return Valued::none;
  }
};

}  // namespace

Parsed parseArguments(std::span<const std::string> args) {
  Parser p;
  std::size_t i = 0;
  if (!args.empty()) {
    for (const CommandWord& c : kCommands) {
      if (args[0] == c.word) {
        p.parsed.options.command = c.command;
        i = 1;
      }
    }
  }
  bool optionsEnd = false;
  for (; i < args.size() && !p.failed; ++i) {
    const std::string_view arg = args[i];
    if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
      p.parsed.options.paths.push_back(args[i]);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    // --name=value, or -x followed by its value in the same argument (-j8, -oDIR).
    std::string_view name = arg;
    std::optional<std::string_view> attached;
    if (arg.starts_with("--")) {
      if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
        name = arg.substr(0, equals);
        attached = arg.substr(equals + 1);
      }
    } else if (arg.size() > 2) {
      name = arg.substr(0, 2);
      attached = arg.substr(2);
    }
    const std::optional<Valued> kind = p.option(name);
    if (!kind) {
      p.fail("unknown option '" + std::string(name) + "'");
    } else if (*kind != Valued::none) {
      if (attached) {
        p.setValue(*kind, name, *attached);
      } else if (i + 1 < args.size()) {
        p.setValue(*kind, name, args[++i]);
      } else {
        p.fail("option " + std::string(name) + " needs a value");
      }
    } else if (attached && name.starts_with("--")) {
      p.fail("option " + std::string(name) + " takes no value");
    } else if (attached) {
      // A cluster of short flags: -rf is -r -f.
      for (char flag : *attached) {
        const std::string single{'-', flag};
        const std::optional<Valued> next = p.option(single);
        if (!next || *next != Valued::none)
          p.fail("unknown option '" + single + "' in " + std::string(arg));
      }
    }
  }
  if (p.parsed.status == Parse::run && p.parsed.options.paths.empty()) p.fail("no PATH given");
  if (p.parsed.options.dither && !p.parsed.options.quantize) p.fail("--dither needs --quantize");
  if (p.failed) p.parsed.status = Parse::usageError;
  return p.parsed;
}

std::string_view commandName(Command command) {
  for (const CommandWord& c : kCommands) {
    if (c.command == command) return c.word;
  }
  return "auto";
}

}  // namespace texbatch
