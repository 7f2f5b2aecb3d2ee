// texbatch's command line: a command word, options anywhere, and the paths to work on. One table
// of commands and one of options drive the parser, the help texts and the manual page's check
// (doc/options.md says how to add to them).
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "texture/kinds.h"

namespace texbatch {

// What to do with each file. `automatic` is the bare form, which goes by what each file is.
// A new command gets its row in kCommands (options.cpp) and its own branch in run.cpp.
enum class Command {
  automatic,
  exportImg,
  importPicture,
  info,
  gallery,
  diff,
  watch,
  history,
  undo,
  thumbnail,
  edit
};

using texture::PaletteChoice;
using texture::PictureFormat;
using texture::PlatformChoice;
// --register / --unregister: Explorer's thumbnail handler for this user (Windows).
enum class Registration { none, add, remove };
// --palette: a paletted import of a palette PNG keeps the PNG's palette and indices, or builds
// the palette from the pixels as texin does.
enum class PngPalette { keep, rebuild };
// --palette-from: a paletted import onto the palette of an IMG file as it is, the file named
// (Options::paletteFile) or the original the import replaces; none: the palette is built from
// the picture.
enum class PaletteFrom { none, file, original };

struct Options {
  Command command = Command::automatic;
  std::vector<std::string> paths;
  bool recursive = false;
  std::string outputDir;  // empty: outputs beside their inputs
  PlatformChoice platform = PlatformChoice::automatic;
  PaletteChoice paletted = PaletteChoice::automatic;
  bool quantize = false;  // paletted import: more than 256 colours are reduced to 256
  bool dither = false;    // with quantize or paletteFrom: error diffusion
  PaletteFrom paletteFrom = PaletteFrom::none;
  std::string paletteFile;  // PaletteFrom::file: the IMG file whose palette it is
  bool force = false;
  bool strict = false;                        // import: a warning is the file's failure
  bool keepExtension = false;                 // export: x.img.wpc -> x.img.wpc.tga
  PictureFormat format = PictureFormat::tga;  // export: the picture written
  PngPalette pngPalette = PngPalette::keep;
  unsigned jobs = 0;  // 0: one per core
  bool dryRun = false;
  bool quiet = false;
  bool json = false;
  std::string filesFrom;  // more paths in this file, one a line; "-": standard input
  bool compare = false;   // gallery: the page of what changed between two paths
  std::string pageDir;    // watch: keep a live gallery of the game files in this folder
  Registration registration = Registration::none;
  // --files-from with -o: the paths the list named, each placed below -o DIR by its folders
  // below base (--base DIR; else the list's own folder, listFolder).
  std::set<std::string> listed;
  std::string base;
  std::string listFolder;
  std::string exec;    // watch, edit: a command run after each import with the paths written
  std::string work;    // edit: the work folder; empty: one of the mod's own in the cache folder
  std::string editor;  // edit: the editor's command; empty: TEXBATCH_EDITOR, VISUAL, the system's
  bool keepHistory = true;  // the bytes an import replaces are kept first (history.h)
  unsigned undoTo = 0;      // undo: the version to put back, as history numbers them; 0: the last
  std::string commandLine;  // "texbatch" and the arguments, as the history names the command
  uint32_t thumbnailSide = 0;  // thumbnail: SIZE, the longest side of OUT
};

enum class Parse { run, help, version, usageError };

struct Parsed {
  Parse status = Parse::run;
  Options options;    // for help: options.command is the command whose help is asked for
  std::string error;  // for usageError: what was wrong, in one line
};

// A set of commands, one bit each.
using Commands = unsigned;
constexpr Commands commandBit(Command command) {
  return 1u << static_cast<unsigned>(command);
}
constexpr Commands kConverting = commandBit(Command::automatic) | commandBit(Command::exportImg) |
                                 commandBit(Command::importPicture);
// The commands that work on PATHs, files and folders alike.
constexpr Commands kBatchCommands = kConverting | commandBit(Command::info) |
                                    commandBit(Command::gallery) | commandBit(Command::diff) |
                                    commandBit(Command::watch) | commandBit(Command::history) |
                                    commandBit(Command::undo) | commandBit(Command::edit);
constexpr Commands kAllCommands = kBatchCommands | commandBit(Command::thumbnail);

struct CommandInfo {
  std::string_view word;  // empty for the bare form
  Command command;
  std::string_view usage;  // after "texbatch WORD ": "[options] PATH..."
  // Both wrapped by the help maker to lines that fit 80 columns; a "\n" in them is a space.
  std::string_view summary;  // for the list of commands
  std::string_view about;    // the command's own help: what it does
};

struct OptionInfo {
  char shortName;             // 0: none
  std::string_view longName;  // without its "--"
  std::string_view value;     // the value's placeholder in the help ("DIR"); empty for a flag
  std::string_view help;      // wrapped by the help maker, as a command's texts are
  Commands commands;          // the commands it applies to; any other makes it a usage error
  // Stores the option. `name` is as the user should see it (-j or --jobs); `value` is empty for
  // a flag. Returns the usage error, or nothing.
  std::string (*apply)(Parsed& parsed, std::string_view name, std::string_view value);
};

std::span<const CommandInfo> commandTable();
std::span<const OptionInfo> optionTable();

// The arguments after the program name. The first word that is not an option is the command
// when it is one; `exists` tells whether a word that is not names a file or folder, since a word
// that names neither is a mistyped command rather than a missing file.
Parsed parseArguments(std::span<const std::string> args,
                      const std::function<bool(const std::string&)>& exists);
// The same, asking the file system.
Parsed parseArguments(std::span<const std::string> args);

// --help for the bare form (every command and option), or one command's help and options.
std::string helpText(Command command);

}  // namespace texbatch
