// texbatch's report: one line per file in words, or one JSON object per line, and a closing
// count. Failures go to standard error, everything else to standard output.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "tools/texbatch/outcome.h"

namespace texbatch {

struct Tally {
  int converted = 0;
  int unchanged = 0;
  int skipped = 0;
  int failed = 0;
};

// A JSON string: UTF-8 kept, quotes, backslashes and control characters (C0, DEL, C1) escaped,
// and any byte that is not part of a valid UTF-8 sequence (a Linux file name may hold one) as
// U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

// The name of an object's next member and its colon, after a comma unless the object has only
// just begun ("{").
void appendJsonName(std::string& out, std::string_view name);

// A line as a console shows it: every control character (C0, DEL, and C1 in its UTF-8 form) and
// every byte that is not part of valid UTF-8 written as \xNN, so that a file name can neither
// move the cursor, set the window's title or paint over a line, nor break a line in two.
std::string shownOnConsole(std::string_view line);

// Writes one line of texbatch's output, shownOnConsole, "\n" added, through platform::writeText:
// on a Windows console as UTF-16, so that every name reads right. A report that cannot be written
// (its reader went away: texbatch ... | head) stops the batch.
void writeLine(platform::Stream stream, const std::string& line);

// Makes the files written so far durable (platform::makeWritesDurable), before a run reports its
// count; false, with a line that says why, when the system cannot vouch for them.
bool madeDurable();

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
  bool timed = false;  // each line begins with the local time, each JSON object with "time"

  void add(const Outcome& outcome);
  void finish(bool dryRun, Count count);
};

}  // namespace texbatch
