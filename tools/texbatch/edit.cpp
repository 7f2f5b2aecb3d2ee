#include "tools/texbatch/edit.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "history/digest.h"
#include "platform/folders.h"
#include "platform/launch.h"
#include "platform/pathnames.h"
#include "platform/places.h"
#include "platform/watch.h"
#include "texture/names.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/execute.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/plan.h"
#include "tools/texbatch/pool.h"
#include "tools/texbatch/report.h"
#include "tools/texbatch/run.h"
#include "tools/texbatch/watch.h"

namespace texbatch {
namespace {

// More files than this are not opened one by one: the work folder is opened instead, and the
// user opens the textures from there (a whole mod would be hundreds of windows).
constexpr std::size_t kOpenAtMost = 16;

void say(const std::string& line) {
  writeLine(platform::Stream::error, "texbatch: " + line);
}

// A name for a folder of the cache: letters, digits, ".", "-" and "_" kept, anything else "_".
std::string folderName(std::string name) {
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_';
    if (!plain) c = '_';
  }
  if (name.size() > 40) name.resize(40);
  return name.empty() || name == "." || name == ".." ? std::string("mod") : name;
}

// Whether two of the files would export to one picture's name (both platforms of a texture):
// the edit then keeps the platform in every picture's name (-k).
bool bothPlatforms(const std::vector<Job>& jobs) {
  std::map<std::string, int> textures;
  for (const Job& job : jobs) {
    const std::string name = toUtf8(toPath(job.path).filename());
    if (++textures[job.folder + "\n" + texture::textureKey(name)] > 1) return true;
  }
  return false;
}

// The files exported into the work folder (TGAs, or PNGs with --format png), each picture with
// its game file. A picture there that differs from its export holds edits of an earlier session:
// it is kept as it is (unless -f) and edited on. Failures are reported.
struct Exports {
  Exported exported;
  std::vector<std::string> pictures;  // in the order of the files, as the editor opens them
};

Exports exportAll(const Options& options, const std::string& work) {
  Options exporting = options;
  exporting.command = Command::exportImg;
  exporting.outputDir = work;
  std::vector<Job> jobs = discover(exporting);
  exporting.keepExtension = bothPlatforms(jobs);
  const std::vector<Plan> plans = planAll(jobs, exporting);
  Exports exports;
  exports.exported.work = work;
  Reporter reporter{true, options.json, {}};
  MadeFolders made{exporting};
  std::size_t index = 0;
  const auto deliver = [&](Outcome& outcome) {
    const Job& job = jobs[index++];
    const bool kept =
        outcome.result == Status::failed && outcome.fileError.fault == platform::FileFault::exists;
    if (outcome.result == Status::failed && !kept) return reporter.add(outcome);
    if (outcome.result != Status::converted && outcome.result != Status::unchanged && !kept) return;
    if (kept) {
      say(outcome.output + " differs from what " + job.path +
          " exports to: kept with its edits of an earlier edit (-f exports afresh)");
    }
    exports.exported.games[exportedKey(outcome.output)] = job.path;
    if (const std::optional<platform::FileStamp> stamp = platform::stampOf(outcome.output))
      exports.exported.pictureStamps[outcome.output] = *stamp;
    if (const std::optional<platform::FileStamp> stamp = platform::stampOf(job.path))
      exports.exported.stamps[job.path] = *stamp;
    const std::string full = platform::fullPath(outcome.output);
    exports.pictures.push_back(full.empty() ? outcome.output : full);
  };
  runInOrder(plans.size(), poolThreads(options.jobs),
             {.work = [&](std::size_t i) { return execute(plans[i], exporting, &made); },
              .deliver = deliver,
              .failed = [&](std::size_t i,
                            const std::string& why) { return failure(plans[i].outcome, why); },
              .cost = [&](std::size_t i) { return planCost(plans[i]); }});
  return exports;
}

// How an editor (or the system's program) ended, said only when it failed.
void sayEnded(const std::string& program, int status) {
  if (status == 0) return;
  std::string line = program + " ended with ";
  line += status < 0 ? std::string("a signal") : "exit status " + std::to_string(status);
  if (status == 127) line += " (the shell found no such program)";
  say(line);
}

// Opens the pictures in the editor, or the work folder when they are many.
void openEditor(const Options& options, const Exports& exports) {
  const std::string editor = editorOf(options);
  const std::string kind = options.format == PictureFormat::png ? "PNG" : "TGA";
  std::string problem;
  if (exports.pictures.size() > kOpenAtMost) {
    say(std::to_string(exports.pictures.size()) +
        " textures: their folder is opened, not each one");
    const std::string folder = platform::fullPath(exports.exported.work);
    if (!platform::openWithSystem(folder.empty() ? exports.exported.work : folder, problem,
                                  [](int status) { sayEnded("the folder's program", status); })) {
      say("cannot open " + exports.exported.work + ": " + problem);
    }
    return;
  }
  if (!editor.empty()) {
    if (!platform::startCommand(editor, exports.pictures, problem, [editor](int status) {
          sayEnded("the editor " + editor, status);
        })) {
      say(problem + "; open the " + kind + "s by hand");
    }
    return;
  }
  for (const std::string& picture : exports.pictures) {
    if (!platform::openWithSystem(picture, problem, [kind](int status) {
          sayEnded("the system's program for " + kind + " files", status);
        })) {
      say("cannot open " + picture + ": " + problem + " (--editor CMD names the program to use)");
      return;
    }
  }
}

}  // namespace

std::string workFolderOf(const Options& options, std::string& problem) {
  if (!options.work.empty()) return options.work;
  const std::string cache = platform::userFolder(platform::Place::cache, "texbatch", problem);
  if (cache.empty()) return {};
  std::string joined;
  std::string first;
  for (const std::string& path : options.paths) {
    const std::string full = platform::fullPath(path);
    if (first.empty()) first = full;
    joined += full + "\n";
  }
  const history::Digest digest =
      history::digestOf({reinterpret_cast<const uint8_t*>(joined.data()), joined.size()});
  char key[16];
  std::snprintf(key, sizeof key, "%08llx", static_cast<unsigned long long>(digest.sum >> 32));
  return platform::joinPath(platform::joinPath(cache, "edit"),
                            folderName(std::string(platform::fileNameOf(first))) + "-" + key);
}

std::string editorOf(const Options& options) {
  if (!options.editor.empty()) return options.editor;
  for (const char* variable : {"TEXBATCH_EDITOR", "VISUAL"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

int runEdit(const Options& options) {
  std::string problem;
  const std::string work = workFolderOf(options, problem);
  if (work.empty()) {
    say("no folder to edit in: " + problem + " (--work DIR names one)");
    return 1;
  }
  Exports exports = exportAll(options, work);
  if (platform::stopRequested()) return 1;
  if (exports.pictures.empty()) {
    say("nothing to edit");
    return 1;
  }
  // The editor starts once the watch is open, so that no save goes unseen.
  exports.exported.opened = [&] {
    say("editing " + std::to_string(exports.pictures.size()) +
        (exports.pictures.size() == 1 ? " texture in " : " textures in ") + work +
        "; Ctrl-C ends it");
    openEditor(options, exports);
  };
  exports.exported.paths = options.paths;
  Options watching = options;
  watching.command = Command::watch;
  watching.paths = {work};
  watching.recursive = true;
  watching.outputDir.clear();
  watching.filesFrom.clear();
  watching.listed.clear();
  return watchExported(watching, exports.exported);
}

}  // namespace texbatch
