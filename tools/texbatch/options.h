// texbatch's command line: a command word, options anywhere, and the paths to work on.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace texbatch {

// What to do with each file. `automatic` is the bare form, which goes by what each file is.
// A new command gets its word in the table in options.cpp and its own branch in run.cpp.
enum class Command { automatic, exportImg, importTga, info, gallery, watch };

enum class PlatformChoice { automatic, pc, xbox };
enum class PaletteChoice { automatic, yes, no };

struct Options {
  Command command = Command::automatic;
  std::vector<std::string> paths;
  bool recursive = false;
  std::string outputDir;  // empty: outputs beside their inputs
  PlatformChoice platform = PlatformChoice::automatic;
  PaletteChoice paletted = PaletteChoice::automatic;
  bool quantize = false;  // paletted import: more than 256 colours are reduced to 256
  bool dither = false;    // with quantize: error diffusion
  bool force = false;
  unsigned jobs = 0;  // 0: one per core
  bool dryRun = false;
  bool quiet = false;
  bool json = false;
};

enum class Parse { run, help, version, usageError };

struct Parsed {
  Parse status = Parse::run;
  Options options;
  std::string error;  // for usageError: what was wrong, in one line
};

// The arguments after the program name.
Parsed parseArguments(std::span<const std::string> args);

std::string_view commandName(Command command);

}  // namespace texbatch
