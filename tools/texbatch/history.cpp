/*
 * Backs the history and undo commands and keeps the bytes that an import is about to replace.
 * runHistory and runUndo take the store from the environment's settings, turn the paths into a
 * list in which a file met again is marked to be skipped, then read each file's timeline and print
 * it or restore one version of it. An importing run instead gets a Keeper from keeperFor, calls
 * keepReplaced before it writes an output, and calls finishKeeping afterwards to trim the store.
 * Versions are numbered from 1 in what the user reads and types, but from 0 in the timeline.
 */
#include "tools/texbatch/history.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/folders.h"
#include "platform/pathnames.h"
#include "platform/places.h"
#include "texture/words.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/report.h"
#include "tools/texbatch/wildcards.h"

namespace texbatch {
namespace {

constexpr const char* kVersionsVariable = "TEXBATCH_HISTORY_VERSIONS";
constexpr const char* kSizeVariable = "TEXBATCH_HISTORY_SIZE";
constexpr const char* kFolderVariable = "TEXBATCH_HISTORY_DIR";

// "500M", "2G", "1048576": bytes, with a unit of 1024s.
std::optional<std::uint64_t> sizeOf(std::string_view text) {
  std::uint64_t value = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Tested before the multiplication, so that value * 10 + 9 at most still fits: the largest
    // value let through, 1844674407370955160, gives 18446744073709551609 with a last digit of 9.
    if (value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  // Without a digit there is no number: an empty text or a bare "M" is refused, not read as 0.
  if (i == 0) return std::nullopt;
  std::string unit(text.substr(i));
  for (char& c : unit) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  // "IB" goes before "B", as the other order would leave an "I" behind: "MiB", "MB" and "M" all
  // come down to "M", and a plain "B" to no unit.
  if (unit.ends_with("IB")) unit.resize(unit.size() - 2);
  if (unit.ends_with("B")) unit.resize(unit.size() - 1);
  const std::string_view units = "KMGT";
  int shift = 0;
  if (unit.size() == 1 && units.find(unit[0]) != std::string_view::npos) {
    // The place in "KMGT" gives the power of 1024: K shifts by 10, M by 20, G by 30, T by 40. So
    // "500M" is 500 << 20, or 524288000 bytes.
    shift = 10 * (static_cast<int>(units.find(unit[0])) + 1);
  } else if (!unit.empty()) {
    return std::nullopt;
  }
  // The shift would silently drop high bits; with T, for instance, 16777215 is the largest number
  // that fits.
  if (shift != 0 && value > (UINT64_MAX >> shift)) return std::nullopt;
  return value << shift;
}

// The limits, as the environment sets them; error names a value that is not one.
history::Limits limitsOf(std::string& error) {
  // A variable that is not set leaves the default of history::Limits. One that is set but empty is
  // an error, since sizeOf finds no digit in it.
  history::Limits limits;
  if (const char* versions = std::getenv(kVersionsVariable); versions != nullptr) {
    const std::optional<std::uint64_t> n = sizeOf(versions);
    // sizeOf would also take "2K" as 2048, so the text is checked for digits alone. The upper
    // bound keeps the cast to unsigned below from cutting the number.
    if (!n || *n == 0 || *n > 1000000 ||
        std::string_view(versions).find_first_not_of("0123456789") != std::string_view::npos) {
      error = std::string(kVersionsVariable) + " takes a number of versions from 1 up, not '" +
              versions + "'";
      return limits;
    }
    limits.versions = static_cast<unsigned>(*n);
  }
  if (const char* size = std::getenv(kSizeVariable); size != nullptr) {
    const std::optional<std::uint64_t> bytes = sizeOf(size);
    if (!bytes) {
      error = std::string(kSizeVariable) + " takes a size such as 500M or 2G, not '" + size + "'";
      return limits;
    }
    limits.bytes = *bytes;
  }
  return limits;
}

// The store: the folder TEXBATCH_HISTORY_DIR names, else the one in the user's state folder. A
// path relative to the current folder would part the history by where texbatch was started, so
// the folder must be named in full.
history::Store storeOf(std::string& error, std::string& problem) {
  // Two kinds of failure are kept apart: error is a setting that cannot be used, problem is the
  // user's store not being available. storeFor and keeperFor treat them differently.
  const history::Limits limits = limitsOf(error);
  if (!error.empty()) return {};
  const std::string folder = platform::variableOf(kFolderVariable);
  if (folder.empty()) return history::userStore("texbatch", limits, problem);
  if (!toPath(folder).is_absolute()) {
    error = std::string(kFolderVariable) + " takes a folder's full path, not '" + folder + "'";
    return {};
  }
  return {folder, limits};
}

// "2026-01-03 12:41:07", the local time of a version.
std::string localTime(std::int64_t nanoseconds) {
  // The fraction of a second is dropped. The text set at the start is what remains when localtime
  // gives no result.
  const std::time_t seconds = static_cast<std::time_t>(nanoseconds / 1000000000);
  char text[32] = "(unknown time)";
  // localtime's result is shared: lines are only made on one thread.
  if (const std::tm* local = std::localtime(&seconds))
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", local);
  return text;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The files the paths stand for: a folder's IMG files (below it too, with -r), else the path
// itself, which may name a file that is gone.
std::vector<std::string> filesNamed(const Options& options, int& failed) {
  // Two passes: patterns are expanded first, so that a folder matched by a pattern is then listed
  // like one named outright. failed is added to, not set, and ends up in the caller's exit status.
  std::vector<std::string> files;
  std::vector<std::string> arguments;
  for (const std::string& path : options.paths) {
    // Where the platform does not expand wildcards here, a path with such characters in it is
    // taken as it stands.
    if (!platform::expandsWildcards() || !hasWildcards(path)) {
      arguments.push_back(path);
      continue;
    }
    const std::vector<std::string> matches = expandWildcards(path);
    if (matches.empty()) {
      writeLine(platform::Stream::error, path + ": nothing matches this pattern");
      ++failed;
    }
    arguments.insert(arguments.end(), matches.begin(), matches.end());
  }
  for (const std::string& argument : arguments) {
    // A path that does not exist passes through here too, so that a deleted file can still be
    // looked up in the store and brought back.
    if (platform::kindOf(argument) != platform::PathKind::folder) {
      files.push_back(argument);
      continue;
    }
    // A folder that cannot be listed is that folder's failure, never passed over unsaid.
    std::vector<std::string> unlisted;
    const std::vector<std::string> below = filesBelow(argument, options, &unlisted);
    for (const std::string& problem : unlisted) {
      writeLine(platform::Stream::error, problem);
      ++failed;
    }
    // Said only when every folder could be listed; otherwise the complaints above already tell why
    // no file was found.
    if (below.empty() && unlisted.empty()) {
      writeLine(platform::Stream::error,
                argument + ": no .img.wpc or .img.xbx files in it" +
                    (options.recursive ? " or its subfolders" : " (-r looks in subfolders)"));
      ++failed;
    }
    for (const std::string& relative : below)
      files.push_back(platform::joinPath(argument, relative));
  }
  return files;
}

// One file named twice (two paths, a link beside it) is one file's history: an undo of each
// name would take it two steps back. A later name is skipped, said in its place, as every
// command skips it.
struct Named {
  std::string path;
  std::string sameAs;  // the name it was taken under first
};

// Compares the names by their resolved path with its case folded. The resolver and the names met
// are shared by the whole loop, so a repeat is found however far apart the two names stand.
std::vector<Named> filesOnce(const Options& options, int& failed) {
  std::vector<Named> named;
  Resolver resolver;
  MetNames met;
  for (std::string& file : filesNamed(options, failed)) {
    // Has to come before the push_back, which moves the name out of file.
    std::string sameAs = metBefore(met, platform::foldCase(resolved(resolver, file)), file);
    named.push_back({std::move(file), std::move(sameAs)});
  }
  return named;
}

// A skipped name counts neither as failed nor as unchanged. With --quiet or JSON output it is left
// out without a word.
bool skippedAsSame(const Options& options, const Named& named) {
  if (named.sameAs.empty()) return false;
  if (!options.quiet && !options.json)
    writeLine(platform::Stream::out, named.path + ": " + texture::sameFileText(named.sameAs));
  return true;
}

std::string versionJson(const history::Timeline& t, std::size_t i) {
  const history::Version& v = t.versions[i];
  std::string out = "{";
  appendJsonName(out, "version");
  out += std::to_string(i + 1);
  appendJsonName(out, "time");
  appendJsonString(out, localTime(v.time));
  appendJsonName(out, "bytes");
  out += std::to_string(v.kept.size);
  appendJsonName(out, "replaced_by");
  appendJsonString(out, v.command);
  return out + "}";
}

// The number of the version an undo put back, as the listing numbers it; 0 when it is gone.
std::size_t numberOf(const history::Timeline& t, const std::string& id) {
  // The search goes by id because a version holds the id of the one it restored, not a number.
  // Numbers start at 1, which leaves 0 free to mean that the version is no longer in the timeline.
  for (std::size_t i = 0; i < t.versions.size(); ++i) {
    if (t.versions[i].id == id) return i + 1;
  }
  return 0;
}

// A line reads like "  3  2026-01-03 12:41:07  1 byte, replaced by ...", with " (back to 1)" added
// when an undo replaced those bytes with version 1 and that version is still kept.
std::string versionLine(const history::Timeline& t, std::size_t i) {
  const history::Version& v = t.versions[i];
  std::string line = "  " + std::to_string(i + 1) + "  " + localTime(v.time) + "  " +
                     plural(v.kept.size, "byte", "bytes") + ", replaced by " + v.command;
  if (!v.restores.empty()) {
    const std::size_t put = numberOf(t, v.restores);
    if (put != 0) line += " (back to " + std::to_string(put) + ")";
  }
  return line;
}

std::string historyHead(const std::string& path, const history::Timeline& t) {
  if (t.versions.empty()) {
    return path + (t.current ? ": no versions of it are kept"
                             : ": no such file, and no versions of it are kept");
  }
  std::string head = path + ": " + plural(t.versions.size(), "version", "versions");
  // The same step that undoOne takes without --to, so the number promised here is the one an undo
  // puts back. When there is no such step, a missing file is named before a changed one, as it is
  // the plainer reason.
  const history::Step step = history::previousOf(t);
  if (step.version) {
    head += "; texbatch undo puts back " + std::to_string(*step.version + 1);
  } else if (!t.current) {
    head += "; the file is gone (texbatch undo --to N puts a version back)";
  } else if (step.changedSince) {
    head +=
        "; it has changed since texbatch last wrote it (texbatch undo --to N puts a version "
        "back)";
  } else {
    head += "; no earlier version is kept";
  }
  return head;
}

// JSON gives one object on a line of its own for each file. With --quiet the plain form stops
// after the head line.
void showHistory(const Options& options, const std::string& path, const history::Timeline& t) {
  if (options.json) {
    std::string out = "{";
    appendJsonName(out, "path");
    appendJsonString(out, path);
    appendJsonName(out, "exists");
    out += t.current ? "true" : "false";
    appendJsonName(out, "versions");
    out += "[";
    for (std::size_t i = 0; i < t.versions.size(); ++i) {
      if (i != 0) out += ',';
      out += versionJson(t, i);
    }
    out += "]";
    appendJsonName(out, "undo_puts_back");
    const history::Step step = history::previousOf(t);
    // null when no step back is known; undo then needs --to.
    out += step.version ? std::to_string(*step.version + 1) : "null";
    writeLine(platform::Stream::out, out + "}");
    return;
  }
  writeLine(platform::Stream::out, historyHead(path, t));
  if (options.quiet) return;
  for (std::size_t i = 0; i < t.versions.size(); ++i)
    writeLine(platform::Stream::out, versionLine(t, i));
}

// One undo's outcome, as a line or a JSON object.
struct Undone {
  std::string path;
  // Starts as failed, so that an early return in undoOne needs to set only the message.
  enum class Kind { undone, unchanged, failed } kind = Kind::failed;
  std::size_t version = 0;  // the version put back, as numbered before the undo
  std::string message;
};

// In JSON a failure goes to standard output like any other result, which keeps one stream of
// objects; as plain text it goes to the error stream, even with --quiet.
void report(const Options& options, const Undone& u) {
  const bool failed = u.kind == Undone::Kind::failed;
  if (options.json) {
    std::string out = "{";
    appendJsonName(out, "input");
    appendJsonString(out, u.path);
    appendJsonName(out, "action");
    appendJsonString(out, "undo");
    appendJsonName(out, "result");
    // An undo done is called "converted", or "planned" in a dry run. "unchanged" is the same in
    // both, because undoOne finds it before it looks at dryRun.
    appendJsonString(out, failed                              ? "failed"
                          : u.kind == Undone::Kind::unchanged ? "unchanged"
                          : options.dryRun                    ? "planned"
                                                              : "converted");
    appendJsonName(out, "version");
    out += u.version == 0 ? std::string("null") : std::to_string(u.version);
    appendJsonName(out, "message");
    appendJsonString(out, u.message);
    writeLine(platform::Stream::out, out + "}");
    return;
  }
  if (failed) return writeLine(platform::Stream::error, u.path + ": " + u.message);
  if (!options.quiet) writeLine(platform::Stream::out, u.path + ": " + u.message);
}

// Picks the version, from --to or as the step before the present one, then compares, and only then
// writes. Each return before the restore leaves the file as it was.
Undone undoOne(const Options& options, const history::Store& store, const std::string& path) {
  Undone u;
  u.path = path;
  std::string problem;
  const history::Timeline t = history::timelineOf(store, path, problem);
  if (!problem.empty()) {
    u.message = problem;
    return u;
  }
  if (t.versions.empty()) {
    u.message = t.current ? "no versions of it are kept; nothing was written"
                          : "no such file, and no versions of it are kept";
    return u;
  }
  std::size_t index = 0;
  // 0 stands for no --to. A number given is checked against the timeline before 1 is taken off:
  // with 3 versions, 3 becomes index 2 and 4 is refused.
  if (options.undoTo != 0) {
    if (options.undoTo > t.versions.size()) {
      u.message = "it has no version " + std::to_string(options.undoTo) + " ('texbatch history " +
                  path + "' lists " + plural(t.versions.size(), "version", "versions") + ")";
      return u;
    }
    index = options.undoTo - 1;
  } else if (const history::Step step = history::previousOf(t); step.version) {
    index = *step.version;
  } else {
    u.message = step.changedSince
                    ? std::string(t.current ? "it has changed since texbatch last wrote it"
                                            : "the file is gone") +
                          ", so no step back is known: 'texbatch history " + path +
                          "' lists its versions, 'texbatch undo --to N' puts one back"
                    : "no earlier version of it is kept ('texbatch history " + path +
                          "' lists those that are)";
    return u;
  }
  const history::Version& v = t.versions[index];
  // Set as soon as the version is chosen, so a restore that fails still reports which one it was;
  // failures before this point report null in JSON.
  u.version = index + 1;
  const std::string which = "version " + std::to_string(index + 1) + " of " +
                            std::to_string(t.versions.size()) + ", as before " + v.command +
                            " replaced it at " + localTime(v.time);
  // Compares what the file holds now with what the version kept, so repeating the same undo --to N
  // writes nothing the second time. A file that is gone has no current content and goes on to be
  // restored.
  if (t.current && *t.current == v.kept) {
    u.kind = Undone::Kind::unchanged;
    u.message = "holds " + which + " already; nothing was written";
    return u;
  }
  if (options.dryRun) {
    u.kind = Undone::Kind::undone;
    u.message = "would go back to " + which;
    return u;
  }
  if (!history::restore(store, path, v, options.commandLine, problem)) {
    u.message = problem + "; nothing was written";
    return u;
  }
  u.kind = Undone::Kind::undone;
  u.message = "back to " + which;
  return u;
}

// The store history and undo read; nothing, said, with the exit status to end with when there
// is none (2: the environment's limits are wrong).
std::optional<history::Store> storeFor(int& status) {
  // Either text being set means there is no store to use. A wrong setting ends with 2, a store
  // that cannot be had with 1.
  std::string error, problem;
  history::Store store = storeOf(error, problem);
  if (error.empty() && problem.empty()) return store;
  writeLine(platform::Stream::error, "texbatch: " + (error.empty() ? problem : error));
  status = error.empty() ? 1 : 2;
  return std::nullopt;
}

}  // namespace

// A null result with error empty means that this run keeps nothing: the command does not replace
// game files, history is off, or it is a dry run. With error set, the settings are wrong.
std::unique_ptr<Keeper> keeperFor(const Options& options, std::string& error) {
  const bool replaces = options.command == Command::importPicture ||
                        options.command == Command::automatic || options.command == Command::watch;
  if (!options.keepHistory || options.dryRun || !replaces) return nullptr;
  auto keeper = std::make_unique<Keeper>();
  // A problem with the store is not an error yet. It stays in the keeper, and keepReplaced turns
  // it into a refusal once an output is really to be replaced, so files that replace nothing are
  // not held up.
  keeper->store = storeOf(error, keeper->problem);
  if (!error.empty()) return nullptr;
  keeper->command = options.commandLine;
  return keeper;
}

// Must be called before output is written, while the old bytes are still there. An empty result
// means the caller may go on; any text is the reason that the file must not be replaced.
std::string keepReplaced(Keeper& keeper, const std::string& output,
                         std::span<const platform::Piece> pieces) {
  const std::string withoutIt =
      "; nothing was written (--no-history replaces it without keeping them)";
  if (!keeper.problem.empty())
    return "cannot keep the bytes it replaces: " + keeper.problem + withoutIt;
  history::Digest replacement;
  // The digest is taken of the pieces that will be written, not of the output as it stands.
  if (!history::digestOfPieces(pieces, replacement))
    return "the input changed while it was read; nothing was written";
  std::string problem;
  if (!history::keep(keeper.store, output, replacement, {keeper.command, {}}, problem))
    return output + ": " + problem + withoutIt;
  // Set only after a version was stored, as the sign for finishKeeping that there is something to
  // trim.
  keeper.kept = true;
  return {};
}

// Takes the null that keeperFor may return. The exchange reads and clears the flag in one step, so
// one round of kept versions is trimmed once, and a further call does nothing until another
// version is kept.
void finishKeeping(Keeper* keeper) {
  if (keeper == nullptr || !keeper->kept.exchange(false)) return;
  history::trim(keeper->store);
}

int runHistory(const Options& options) {
  int status = 0;
  const std::optional<history::Store> store = storeFor(status);
  if (!store) return status;
  std::string problem;
  int failed = 0;
  // failed already counts patterns without a match and folders that could not be listed by the
  // time the first file is shown.
  for (const Named& named : filesOnce(options, failed)) {
    if (skippedAsSame(options, named)) continue;
    const std::string& path = named.path;
    const history::Timeline t = history::timelineOf(*store, path, problem);
    if (!problem.empty()) {
      writeLine(platform::Stream::error, path + ": " + problem);
      // Cleared because the text is shared by all turns of the loop; left in place, it could make
      // the next file look failed as well.
      problem.clear();
      ++failed;
      continue;
    }
    // A path with neither a file nor versions is most likely mistyped: it is still shown, but the
    // exit status becomes 1.
    if (t.versions.empty() && !t.current) ++failed;
    showHistory(options, path, t);
  }
  return failed == 0 ? 0 : 1;
}

int runUndo(const Options& options) {
  int status = 0;
  const std::optional<history::Store> store = storeFor(status);
  if (!store) return status;
  int failed = 0;
  int undone = 0;
  int unchanged = 0;
  for (const Named& named : filesOnce(options, failed)) {
    if (skippedAsSame(options, named)) continue;
    const Undone u = undoOne(options, *store, named.path);
    report(options, u);
    if (u.kind == Undone::Kind::failed) ++failed;
    if (u.kind == Undone::Kind::undone) ++undone;
    if (u.kind == Undone::Kind::unchanged) ++unchanged;
  }
  // Once, after the last file, rather than after each undo. A dry run leaves the store untouched.
  if (!options.dryRun) history::trim(*store);
  if (!options.json && !options.quiet) {
    // The failed count includes paths that gave no file at all, so the three numbers can add up to
    // more than the files tried.
    writeLine(platform::Stream::out,
              std::to_string(undone) + (options.dryRun ? " planned, " : " undone, ") +
                  std::to_string(unchanged) + " unchanged, " + std::to_string(failed) + " failed");
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace texbatch
