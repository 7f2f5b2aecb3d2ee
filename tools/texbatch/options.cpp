// The tables of texbatch's commands and options, with their help texts, and how each option
// stores its value; parse.cpp reads a command line by them.
#include "tools/texbatch/options.h"

#include <charconv>
#include <optional>

#include "texture/names.h"

namespace texbatch {
namespace {

// These sets fill the last-but-one field of the rows in kOptions; an option given with a command
// outside its set is a usage error. The bare form is in both kImport and kExport because it may do
// either, file by file. Edit is left out here and added row by row, so --quantize takes kImport |
// kEdit, while --paletted takes kImport alone: an edit has its palette choice from the game file.
constexpr Commands kImport = commandBit(Command::automatic) | commandBit(Command::importPicture) |
                             commandBit(Command::watch);
// Only --keep-extension uses this set as it stands; --format adds kEdit, since an edit exports
// pictures too.
constexpr Commands kExport = commandBit(Command::automatic) | commandBit(Command::exportImg);
// The bare form, export, import and gallery. --dry-run builds on this set rather than on
// kImportWriting, which is what makes -n a usage error for watch; adding watch here would let it
// through.
constexpr Commands kWriting = kConverting | commandBit(Command::gallery);
// Watch writes as import does, but never as a dry run.
constexpr Commands kImportWriting = kWriting | commandBit(Command::watch);
// An edit imports each save as a watch does, with the game file's own platform and palette.
constexpr Commands kEdit = commandBit(Command::edit);
// The commands that keep running and import at each save, which is what --exec needs: its command
// runs after each import.
constexpr Commands kWatching = commandBit(Command::watch) | kEdit;

// The rows are in a different order from the enum: Command::automatic has the value 0 but stands
// last, and row 0 is export. Find a row by its command field, never by using the enum value as an
// index. The bare form's row has an empty word, so a search by word must not take an empty string
// for a command typed by the user.
constexpr CommandInfo kCommands[] = {
    {"export", Command::exportImg, "[options] PATH...", "IMG -> TGA (or PNG)",
     "Exports each IMG file (*.img.wpc, *.img.xbx) as a 32-bit TGA image, as texout does; with\n"
     "--format png as a PNG, x.img.png (x.img.wpc.png with -k): a paletted file as a palette PNG\n"
     "of its own palette, every entry in its order, which paint programs open in indexed mode;\n"
     "an unpaletted one as RGBA."},
    {"import", Command::importPicture, "[options] PATH...", "TGA or PNG -> IMG",
     "Imports each TGA or PNG image as an IMG file, as texin does: the platform and whether it\n"
     "is paletted as the original it replaces, unless the options say otherwise. A PNG of any\n"
     "form is read: every colour type and bit depth, interlaced or not, with tRNS; 16-bit\n"
     "samples are rounded to 8 bits, and colour chunks (gAMA, iCCP, sRGB, cHRM) are ignored, so\n"
     "the pixels are taken as stored. A damaged PNG (a bad CRC, image data cut short or too\n"
     "long, chunks out of order) is refused, never converted. A palette PNG imported paletted\n"
     "keeps its palette and indices as they stand (--palette), so an untouched export comes\n"
     "back byte for byte."},
    {"info", Command::info, "[options] PATH...", "what each file is, without converting",
     "Says what each IMG, TGA or PNG file is (platform, size, palette, form), without\n"
     "converting."},
    {"gallery", Command::gallery, "[options] PATH...",
     "a web page of every texture: DIR/index.html, with\n"
     "thumbs/ and full/ PNGs (-o DIR, default gallery)",
     "Makes a web page of every texture that any browser opens offline: DIR/index.html, with a\n"
     "thumbnail and a full-size PNG of each texture in DIR/thumbs and DIR/full (-o DIR, by\n"
     "default gallery). With --compare A B, the page of what changed between two paths."},
    {"diff", Command::diff, "[options] A B",
     "what changed between two textures, or the textures\n"
     "of two folders; exit status 0 none, 1 some, 2 trouble",
     "Compares two textures, or the textures of two folders: files are paired by their path\n"
     "below A and B, else by the texture they hold across forms (x.img.wpc with x.img.tga or\n"
     "x.img.wpc.tga). One line per pair: identical, the same picture (other bytes), changed\n"
     "(the pixels that differ, the largest channel difference, the RMSE, the pixels whose\n"
     "alpha changed; a new size, platform or palette), added or removed. Exit status as\n"
     "diff(1)'s: 0 no differences, 1 differences, 2 trouble. Pixels fully transparent in both\n"
     "are equal whatever their colour. -q leaves out the unchanged pairs and the count; --json\n"
     "gives an object per pair: before, after, result (identical, same_picture, changed,\n"
     "added, removed, failed), platform, width, height, palette_count and file_size of each\n"
     "side (_before, _after), pixels, pixels_differ, alpha_changed, largest_difference, rmse\n"
     "and message."},
    {"watch", Command::watch, "[options] PATH...",
     "import as above, then again each time a TGA or\n"
     "PNG is saved, until Ctrl-C",
     "Imports every TGA and PNG below PATH as import does with the same options, then keeps\n"
     "running and imports each again whenever it is saved, and each new one (in new\n"
     "subfolders too, with\n"
     "-r). A save is taken once the file was closed after writing or renamed into place and then\n"
     "stayed the same for 200 ms; a file that still ends early waits for the rest of its save,\n"
     "and saving one file many times in a second imports it once or twice. Each import is one\n"
     "line with the local time (with --json one object with \"time\"); a failure is printed and\n"
     "tried again at the next save. Without -f a game file is replaced while it holds what the\n"
     "watch found there in step with its TGA at its start, or wrote itself; one changed since\n"
     "by something else is kept, and the line says so. At the start, a TGA saved after its game\n"
     "file is imported, and a game file changed after its TGA is kept. Ctrl-C (or SIGTERM, or\n"
     "closing the console window) ends it: the import under way lands, the count is printed,\n"
     "and the exit status is 0. On a network share the system may report no saves made on\n"
     "other machines: then nothing is imported after the first pass; watch a local folder, or\n"
     "run import by hand."},
    {"edit", Command::edit, "[options] PATH...",
     "export into a work folder, open in the editor, and\n"
     "import each save back, until Ctrl-C",
     "Exports each IMG file (those in each folder, with -r below it too) as a TGA (--format\n"
     "png: a PNG, a paletted file as a palette PNG) into a work folder (--work DIR; by default\n"
     "one of the mod's own in the user's cache folder: XDG_CACHE_HOME or ~/.cache on Linux,\n"
     "%LOCALAPPDATA%\\texbatch\\cache on Windows, below texbatch/edit; printed), opens them in\n"
     "the editor (--editor CMD, else TEXBATCH_EDITOR or VISUAL, else the system's program for\n"
     "the file type; more than 16 files: their folder), then imports each save back over its\n"
     "game file with that file's platform and palette, one line a save, as watch does, until\n"
     "Ctrl-C; a palette PNG saved in palette keeps its palette and indices. Both platforms of\n"
     "a texture are named with -k's names. A picture in the work folder that holds edits of an\n"
     "earlier edit is kept (-f exports afresh). Each game file replaced is kept in the history\n"
     "first: 'texbatch undo FILE' takes a bad save back."},
    {"history", Command::history, "[options] PATH...",
     "the versions of each IMG file that texbatch kept\n"
     "before it replaced them",
     "Lists the versions of each IMG file (those in each folder, with -r below it too) that\n"
     "texbatch kept before it replaced the file: an import over it (import, watch, a drop) keeps\n"
     "the bytes it replaces first, with the time and the command, in the user's state folder\n"
     "(XDG_STATE_HOME, else ~/.local/state, on Linux; %LOCALAPPDATA% on Windows) below\n"
     "texbatch/history, or in the folder TEXBATCH_HISTORY_DIR names in full. At most\n"
     "TEXBATCH_HISTORY_VERSIONS versions a file (20 unless it says otherwise) and\n"
     "TEXBATCH_HISTORY_SIZE bytes in all (1G) are kept, the oldest dropped first; the\n"
     "version a run has just kept of a file stays, whatever its size.\n"
     "--no-history replaces without keeping. A file that is gone may be named too."},
    {"undo", Command::undo, "[options] PATH...",
     "each IMG file back to its previous version, byte\n"
     "for byte (itself undoable)",
     "Puts each IMG file back as it was before texbatch last replaced it, byte for byte; undo\n"
     "again goes one version further back. What undo replaces is kept as a version too, so an\n"
     "undo is undone with --to N (texbatch history numbers the versions). A file that changed\n"
     "since texbatch wrote it (another program, a teammate) has no step back: --to N picks the\n"
     "version."},
    {"thumbnail", Command::thumbnail, "IN OUT [SIZE]",
     "IN's texture as a PNG OUT of at most SIZE pixels\n"
     "a side (256): what the file managers show",
     "Writes the texture in IN (an IMG file of either platform, a TGA or a PNG, told by its\n"
     "signature and header rather than its name) as a PNG with alpha at OUT, reduced with the\n"
     "gallery's box filter so that its longer side is SIZE pixels (1 to 32767, by default 256)\n"
     "and the other in proportion; a smaller texture is kept as it is. A file that is none of\n"
     "them, or a damaged one, gives exit status 1, one line saying why and no OUT. The file\n"
     "managers run it for each texture they show (GNOME's through /usr/share/thumbnailers)."},
    {"", Command::automatic, "PATH...",
     "each file by what it is: IMG -> export, TGA or\n"
     "PNG -> import",
     "Each file by what it is: an IMG file is exported, a TGA or PNG imported."},
};

// The choice among `words` that `value` names in any case, as its index.
template <std::size_t N>
std::optional<std::size_t> choice(std::string_view value, const std::string_view (&words)[N]) {
  // Only the user's value is folded to lower case, so the entries of `words` must be written in
  // lower case or they can never match. "XBOX" becomes "xbox" and gives index 1 in setPlatform's
  // list.
  const std::string key = texture::lowerAscii(value);
  for (std::size_t i = 0; i < N; ++i) {
    // The whole word has to match: "x" is no short form of "xbox", and an empty value matches none
    // of the lists used here.
    if (key == words[i]) return i;
  }
  // No match needs a value of its own, because index 0 is a real choice ("pc", "yes", "tga",
  // "keep").
  return std::nullopt;
}

// Like each function in the apply column, this reports success by returning an empty string and a
// usage error by returning its text. Only the status changes here; options.command is left alone,
// since it says whose help is wanted.
std::string setHelp(Parsed& p, std::string_view, std::string_view) {
  p.status = Parse::help;
  return {};
}
// Writes the same status field as setHelp, so if both are applied to one Parsed, the later call
// decides what is shown.
std::string setVersion(Parsed& p, std::string_view, std::string_view) {
  p.status = Parse::version;
  return {};
}

// The field is a template argument, so each flag gets a plain function of its own whose address
// fits OptionInfo::apply, which has no room for a captured field. A new flag needs only a bool in
// Options and a row in kOptions.
template <bool Options::*Field>
std::string setFlag(Parsed& p, std::string_view, std::string_view) {
  // Giving the flag twice changes nothing, and no value can set it back to false. An option that
  // must clear a field needs its own function, as clearHistory is for --no-history.
  p.options.*Field = true;
  return {};
}

// What a text option names, as its usage error says it needs one.
constexpr std::string_view kFolder = "a folder";
// These texts are named constants because setText takes them as a reference template argument:
// that needs an object with static storage, and a string literal cannot be passed there.
constexpr std::string_view kCommand = "a command";
// The "-" needs no special case when the option is read: it is not empty, so setText stores it as
// it is, and Options::filesFrom carries it on as the mark for standard input.
constexpr std::string_view kList = "a file (- for standard input)";

// A folder, a file or a command: any text but an empty one.
template <std::string Options::*Field, const std::string_view& Needs>
std::string setText(Parsed& p, std::string_view name, std::string_view value) {
  // An empty text is refused because in Options an empty string stands for an option not given: an
  // empty outputDir puts outputs beside their inputs, and an empty editor falls back to the
  // environment. With name "-o" the error reads "option -o needs a folder".
  if (value.empty()) return "option " + std::string(name) + " needs " + std::string(Needs);
  // The text is copied, so Options does not depend on the argument's storage. A repeated option
  // replaces the earlier text. Whether the folder or file exists is not looked at here.
  p.options.*Field = std::string(value);
  return {};
}

// A value that names one of `words` in any case stores that word's choice; any other value is
// the option's usage error, which lists the words.
template <typename Choice, std::size_t N>
std::string setChoice(Choice& field, std::string_view option, std::string_view value,
                      const std::string_view (&words)[N], const Choice (&choices)[N]) {
  // The index found in `words` picks the entry of `choices`, so both arrays must be in the same
  // order. The shared N makes a difference in length a compile error, but two swapped entries
  // would compile and store the wrong choice.
  if (const std::optional<std::size_t> i = choice(value, words)) {
    field = choices[*i];
    return {};
  }
  // From here on the value is a usage error, and `field` keeps what it held before.
  std::string list;
  // The separator goes before each word: none before the first, " or " before the last, ", "
  // before those between. Three words give "pc, xbox or auto", two give "tga or png". Because i ==
  // 0 is tested first, a list of one word would get no " or ".
  for (std::size_t i = 0; i < N; ++i)
    list += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(words[i]);
  // The value is quoted as the user typed it, not in the lower case used for the comparison:
  // "--platform takes pc, xbox or auto, not 'Mac'".
  return std::string(option) + " takes " + list + ", not '" + std::string(value) + "'";
}

// The name parameter can be ignored and the option spelled out, because its row has no short name;
// the same holds for the three setters below. If one were given a short name, its errors would
// still show the long one.
std::string setPlatform(Parsed& p, std::string_view, std::string_view value) {
  constexpr std::string_view words[] = {"pc", "xbox", "auto"};
  // Each entry belongs to the word at the same place above. "auto" stores the value Options starts
  // with, so later code cannot tell a given "auto" from no option, and a later --platform auto
  // cancels an earlier --platform pc.
  constexpr PlatformChoice choices[] = {PlatformChoice::pc, PlatformChoice::xbox,
                                        PlatformChoice::automatic};
  return setChoice(p.options.platform, "--platform", value, words, choices);
}

std::string setPaletted(Parsed& p, std::string_view, std::string_view value) {
  constexpr std::string_view words[] = {"yes", "no", "auto"};
  // Must stay in step with `words`. Here too "auto" is the starting value, so it puts back the
  // default after an earlier yes or no.
  constexpr PaletteChoice choices[] = {PaletteChoice::yes, PaletteChoice::no,
                                       PaletteChoice::automatic};
  return setChoice(p.options.paletted, "--paletted", value, words, choices);
}

// There is no "auto" here: without the option the field stays at tga, so naming tga only matters
// after an earlier --format png.
std::string setFormat(Parsed& p, std::string_view, std::string_view value) {
  constexpr std::string_view words[] = {"tga", "png"};
  constexpr PictureFormat choices[] = {PictureFormat::tga, PictureFormat::png};
  return setChoice(p.options.format, "--format", value, words, choices);
}

// Serves --palette, which is separate from --palette-from: each has its own field, and neither
// setter looks at the other's, so both may be set when the command line has been read.
std::string setPngPalette(Parsed& p, std::string_view, std::string_view value) {
  constexpr std::string_view words[] = {"keep", "rebuild"};
  constexpr PngPalette choices[] = {PngPalette::keep, PngPalette::rebuild};
  return setChoice(p.options.pngPalette, "--palette", value, words, choices);
}

// An IMG file, or the word original (./original names a file of that name).
std::string setPaletteFrom(Parsed& p, std::string_view name, std::string_view value) {
  // An empty value has its own check because it would otherwise pass as a file name and leave
  // PaletteFrom::file with no file to read.
  if (value.empty()) return "option " + std::string(name) + " needs an IMG file or 'original'";
  // The comparison is exact, unlike in choice(): "Original" and "./original" are both taken as
  // file names, and only "original" in lower case is the special word.
  const bool original = value == "original";
  p.options.paletteFrom = original ? PaletteFrom::original : PaletteFrom::file;
  // The name is cleared for 'original' so that a file from an earlier --palette-from does not
  // linger. paletteFile is therefore non-empty only together with PaletteFrom::file.
  p.options.paletteFile = original ? std::string() : std::string(value);
  return {};
}

// Step is what the option asks for, so --register and --unregister share this code while each has
// its own function in the table.
template <Registration Step>
std::string setRegistration(Parsed& p, std::string_view, std::string_view) {
  // Only the opposite step is a conflict: --register given twice passes, whereas --register
  // followed by --unregister, in either order, is refused and the field keeps the first one.
  if (p.options.registration != Registration::none && p.options.registration != Step) {
    return "--register and --unregister do not go together";
  }
  p.options.registration = Step;
  return {};
}

// A number from 1 up, for the option called name; the usage error otherwise.
std::string setCount(unsigned& field, std::string_view name, std::string_view value,
                     std::string_view what) {
  // The number is parsed into a local, so `field` keeps its old value when the text is refused.
  unsigned n = 0;
  // from_chars skips no spaces and takes no plus sign, nor a minus sign for an unsigned type, so "
  // 4", "+4" and "-1" all fail at their first character. It stops at the first character that is
  // no digit and returns that place in `end`.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
  // Each test catches something different: `error` an empty text, one that starts with no digit,
  // or a number too large for unsigned; `end` anything left over, as in "4x", where 4 is read and
  // the x remains; n == 0 a plain "0". "007" passes as 7. Zero must be refused because Options
  // gives it a meaning of its own: one job per core for jobs, the last version for undoTo.
  if (error != std::errc() || end != value.data() + value.size() || n == 0) {
    // With name "-j", what "jobs" and value "4x" this gives "-j takes a number of jobs from 1 up,
    // not '4x'".
    return std::string(name) + " takes a number of " + std::string(what) + " from 1 up, not '" +
           std::string(value) + "'";
  }
  field = n;
  return {};
}

// Only the form of the number is checked; whether a file has a version of that number cannot be
// known here, as it differs from file to file.
std::string setUndoTo(Parsed& p, std::string_view name, std::string_view value) {
  return setCount(p.options.undoTo, name, value, "a version");
}

// setFlag cannot serve here: keepHistory starts as true and the option has to make it false.
std::string clearHistory(Parsed& p, std::string_view, std::string_view) {
  p.options.keepHistory = false;
  return {};
}

// The name is passed on because this option has two, and the error should show the one used, -j or
// --jobs. No upper limit is applied here, so a number above the 64 in the help text is stored as
// given.
std::string setJobs(Parsed& p, std::string_view name, std::string_view value) {
  return setCount(p.options.jobs, name, value, "jobs");
}

// In the order --help lists them.
constexpr OptionInfo kOptions[] = {
    {'r', "recursive", "", "look in the subfolders of each folder too", kBatchCommands,
     setFlag<&Options::recursive>},
    {'o', "output", "DIR",
     "write the outputs into DIR (made when missing), below the same\n"
     "subfolders as their inputs lie below the folder named; without it,\n"
     "each output goes beside its input",
     kImportWriting, setText<&Options::outputDir, kFolder>},
    {0, "platform", "P",
     "pc, xbox or auto (the default). Export: auto reads the file's\n"
     "signature. Import: auto takes the platform of the original beside the\n"
     "TGA (x.img.tga beside x.img.wpc or x.img.xbx), else with -o of the\n"
     "one it replaces in DIR; without one the file fails and asks for\n"
     "--platform",
     kBatchCommands, setPlatform},
    {0, "paletted", "P",
     "import: yes, no or auto (the default: as that original, else\n"
     "no). A paletted file holds at most 256 colours",
     kImport, setPaletted},
    {0, "palette", "P",
     "import of a palette PNG into a paletted file: keep (the default)\n"
     "the PNG's palette and indices as they stand, every entry in its\n"
     "order; rebuild makes the palette from the pixels, as for a TGA",
     kImport | kEdit, setPngPalette},
    {0, "quantize", "",
     "import, paletted: reduce a picture of more than 256 colours to 256,\n"
     "alpha included (soft edges keep graded alpha), in place of failing;\n"
     "the report gives the colours before and after and the RMSE. A\n"
     "picture of 256 colours or fewer is written exactly as without it,\n"
     "and one that fits once its fully transparent pixels share a colour\n"
     "keeps every visible pixel",
     kImport | kEdit, setFlag<&Options::quantize>},
    {0, "palette-from", "FILE",
     "import, paletted: map the picture onto the palette of the IMG file\n"
     "FILE, each pixel its nearest entry, the palette's order and entries\n"
     "kept (a palette other textures share stays theirs); 'original':\n"
     "the palette of the file the import replaces (./original names a\n"
     "file of that name)",
     kImport | kEdit, setPaletteFrom},
    {0, "dither", "",
     "with --quantize or --palette-from: diffuse the error (smoother\n"
     "gradients, some noise) in place of taking each pixel's nearest colour",
     kImport | kEdit, setFlag<&Options::dither>},
    {0, "strict", "",
     "import: make each warning that file's failure, with nothing\n"
     "written (the size differs from the original's, the original's\n"
     "transparency is lost, or the output is for the other platform\n"
     "than the original's unasked)",
     kImport | kEdit, setFlag<&Options::strict>},
    {0, "compare", "",
     "gallery A B: a card per texture changed, added or removed between\n"
     "the paths (paired as diff pairs them), each before | after | the\n"
     "pixels that differ marked; the unchanged counted, shown on request",
     commandBit(Command::gallery), setFlag<&Options::compare>},
    {0, "page", "DIR",
     "watch, edit: keep a gallery of the game files in DIR\n"
     "(DIR/index.html); an open page shows each import within a second",
     commandBit(Command::watch) | commandBit(Command::edit), setText<&Options::pageDir, kFolder>},
    {'f', "force", "",
     "replace outputs that differ; without it an existing output that\n"
     "differs is that file's failure, so an edited TGA is never\n"
     "overwritten by surprise. One that holds the bytes already is left\n"
     "as it is, with or without -f, and the file is unchanged",
     kImportWriting | kEdit, setFlag<&Options::force>},
    {'k', "keep-extension", "",
     "export: keep the platform in the TGA's name, x.img.wpc ->\n"
     "x.img.wpc.tga and x.img.xbx -> x.img.xbx.tga, so that both\n"
     "variants of a texture export in one run (import always reads such\n"
     "a name as that platform)",
     kExport, setFlag<&Options::keepExtension>},
    {0, "format", "F",
     "export, edit: tga (the default) or png. A paletted file becomes a\n"
     "palette PNG with its own palette, tRNS holding the alphas; an\n"
     "unpaletted one RGBA",
     kExport | kEdit, setFormat},
    {0, "exec", "CMD",
     "watch, edit: after each import run the command CMD (as the shell\n"
     "takes it) with the game files written as its arguments: repack the\n"
     "mod, tell the game to reload. A failure is reported; the watch goes\n"
     "on",
     kWatching, setText<&Options::exec, kCommand>},
    {0, "work", "DIR", "edit: export into DIR, not the work folder of the cache", kEdit,
     setText<&Options::work, kFolder>},
    {0, "editor", "CMD",
     "edit: open the pictures with the command CMD (as the shell takes\n"
     "it), not TEXBATCH_EDITOR's, VISUAL's or the system's program",
     kEdit, setText<&Options::editor, kCommand>},
    {0, "no-history", "",
     "replace game files without keeping their bytes in the history\n"
     "first (see 'texbatch history --help')",
     kImport | kEdit, clearHistory},
    {0, "to", "N", "undo: put back version N, as 'texbatch history' numbers them",
     commandBit(Command::undo), setUndoTo},
    {'j', "jobs", "N",
     "convert N files at a time (default: one per core; at most\nfour per core and 64)",
     kBatchCommands, setJobs},
    {'n', "dry-run", "", "convert in memory and report, but write nothing",
     kWriting | commandBit(Command::undo), setFlag<&Options::dryRun>},
    {'q', "quiet", "", "report only failures and warnings", kBatchCommands,
     setFlag<&Options::quiet>},
    {0, "json", "",
     "one JSON object per line per file: input, output, action (export,\n"
     "import, info), result (converted, planned with -n, unchanged,\n"
     "skipped, failed; a watch's waiting, for a save not yet whole, and its\n"
     "time), platform, width, height, paletted, palette_count, message;\n"
     "info adds canvas_width, canvas_height and file_size; import adds\n"
     "colors_before, colors_after, transparent_colors_merged and rmse\n"
     "(null unless --quantize changed visible pixels) and warnings; gallery\n"
     "adds a last object for its page (or why it was refused); diff: one\n"
     "per pair, see 'texbatch diff --help'",
     kBatchCommands, setFlag<&Options::json>},
    {0, "files-from", "FILE",
     "more PATHs from FILE, one a line (CR LF too; UTF-8, UTF-16 after its\n"
     "mark, else the console's code page); - reads them from standard\n"
     "input. With -o, each keeps its folders below the list's own folder\n"
     "(the current folder for -), or below --base DIR",
     kBatchCommands, setText<&Options::filesFrom, kList>},
    {0, "base", "DIR",
     "with --files-from and -o: the folder whose subfolders the listed\n"
     "paths keep below -o DIR; a listed path outside it fails",
     (kImportWriting & ~commandBit(Command::gallery)) | kEdit, setText<&Options::base, kFolder>},
    {0, "register", "",
     "Windows: show thumbnails of the .wpc and .xbx textures in Explorer,\n"
     "for this user (no administrator rights needed), by texthumb.dll\n"
     "beside texbatch.exe; again after moving the folder",
     commandBit(Command::automatic), setRegistration<Registration::add>},
    {0, "unregister", "",
     "Windows: take those thumbnails away again, leaving nothing in the\n"
     "registry; nothing to do is no failure",
     commandBit(Command::automatic), setRegistration<Registration::remove>},
    {'h', "help", "", "show this text (after a command: that command's options)", kAllCommands,
     setHelp},
    {'V', "version", "", "show the version", kAllCommands, setVersion},
};

}  // namespace

// The arrays are local to this file, and these two functions are the way to them from outside.
// They last as long as the program, so the span and the views inside the rows may be kept. The
// span takes its length from the array, so a new row needs no change here.
std::span<const CommandInfo> commandTable() {
  return kCommands;
}
// The span keeps the order of kOptions, which is also the order of the help, so moving a row moves
// it there too.
std::span<const OptionInfo> optionTable() {
  return kOptions;
}

}  // namespace texbatch
