// The files that the paths on the command line stand for, and where each one's output goes.
#pragma once

#include <string>
#include <vector>

#include "tools/texbatch/options.h"
#include "tools/texbatch/outcome.h"

namespace texbatch {

// One input file to work on.
struct Job {
  std::string path;      // as shown in the report: the argument, or the folder argument joined
                         // with the path found below it
  std::string folder{};  // the output's folder: beside the input, or in -o DIR below the same
                         // subfolders as the input lies below its folder argument
  Action action = Action::none;  // none: decided by what the file is (the bare command)
  // A path that names nothing, or a folder with nothing to take: this is its failure, reported
  // in its place among the others.
  std::string problem{};
  // A file found before under another path (through a link, or named twice): skipped, with the
  // path it was taken under.
  std::string sameAs{};
  bool nothingFound = false;  // the problem is a folder with nothing to take
  std::string key{};          // the path's resolved form, case folded (see Resolver), when known
  // An edit's picture: the game file it was exported from, which its import replaces, with that
  // file's platform and palette. Empty: the output as the options name it.
  std::string target{};
};

// Files named directly are taken whatever their names; folders give the files whose names the
// command takes, sorted by name, and with -r (and always in the bare form, which a drop runs)
// those of every subfolder; a link found there that names nothing is that file's failure. With
// -r a pattern's last name is matched in every subfolder of the folder it names too. A file
// found twice is taken once, and reported again as the same file. Paths found below a folder
// are joined to it with the separator it was typed with (a backslash on Windows where it shows
// none).
std::vector<Job> discover(const Options& options);

// The job for a file at relative below the folder argument, or for the argument itself when
// relative is empty.
Job jobFor(const std::string& argument, const std::string& relative, const Options& options);

// Whether the folder is one of the picture folders (thumbs/, full/, rgb/) of the page the run
// writes: the gallery's folder, or the pageDir of a watch (--page) or a compare page. No walk goes
// into them, so that a page kept inside a folder it shows never takes its own pictures for
// textures.
bool isOwnPictureFolder(const std::string& folder, const Options& options);

// The files below a folder that the command takes, relative to the folder (joined with its
// separator) and sorted; with -r those of every subfolder that can be listed. Each folder that
// cannot be, with why, goes into unlisted when it is given.
std::vector<std::string> filesBelow(const std::string& folder, const Options& options,
                                    std::vector<std::string>* unlisted = nullptr);

}  // namespace texbatch
