// texbatch's report: one line per file in words, or one JSON object per line, and a closing
// count. Failures go to standard error, everything else to standard output.
#pragma once

#include <string>

#include "tools/texbatch/outcome.h"

namespace texbatch {

struct Tally {
  int converted = 0;
  int unchanged = 0;
  int skipped = 0;
  int failed = 0;
};

std::string reportLine(const Outcome& outcome);
std::string jsonLine(const Outcome& outcome);
// What the closing line counts: conversions, with the outputs left unchanged; files read (info);
// pictures shown (gallery).
enum class Count { conversions, reads, pictures };

// "3 converted, 1 unchanged, 0 skipped, 0 failed"
std::string closingLine(const Tally& tally, bool dryRun, Count count);

// Prints one outcome as the options ask and counts it.
struct Reporter {
  bool quiet = false;
  bool json = false;
  Tally tally;

  void add(const Outcome& outcome);
  void finish(bool dryRun, Count count);
};

}  // namespace texbatch
