// The second pass: each planned file converted (or, for info, read), as texout and texin would
// convert it, and its outcome.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/files.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/history.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/outcome.h"
#include "tools/texbatch/plan.h"

namespace texbatch {

// The output folders a batch has made (or found there), so that each is looked at once, and
// with -o DIR the folder that every output is kept inside, whatever links appear in it meanwhile
// (its subfolders are then made by the writes, inside it).
struct MadeFolders {
  explicit MadeFolders(const Options& options) {
    if (!options.outputDir.empty())
      within = std::make_unique<platform::OutputFolder>(options.outputDir);
  }
  std::mutex lock;
  std::set<std::string> known;
  std::set<std::string> swept;  // cleared of what killed runs left there
  std::unique_ptr<platform::OutputFolder> within;
};

// Never throws: a failure of any kind is the file's outcome.
// An output that exists and holds exactly the bytes of the conversion is left alone and the
// file is unchanged; one that differs is the file's failure unless options.force, with the
// fault platform::FileFault::exists.
// keeper, when given, keeps the bytes of each game file that an import replaces (history.h).
Outcome execute(const Plan& plan, const Options& options, MadeFolders* made = nullptr,
                Keeper* keeper = nullptr);

}  // namespace texbatch
