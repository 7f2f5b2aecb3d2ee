// The history of the game files texbatch replaces (history/store.h), as texbatch keeps it: the
// bytes an import replaces kept before it writes, and the commands history and undo.
#pragma once

#include <atomic>
#include <memory>
#include <span>
#include <string>

#include "history/store.h"
#include "platform/files.h"
#include "tools/texbatch/options.h"

namespace texbatch {

// What a run's imports share to keep the files they replace.
struct Keeper {
  history::Store store;
  std::string command;  // the command line, as each version names it
  std::string problem;  // set when the store has no place: each replace then fails with it
  std::atomic<bool> kept{false};  // a version was kept: the limits are applied at the end
};

// The run's keeper: nullptr where nothing is kept (--no-history, -n, a command that replaces no
// game file). error is set, and nullptr returned, when the environment's limits are wrong.
std::unique_ptr<Keeper> keeperFor(const Options& options, std::string& error);

// Keeps the bytes at output before the pieces replace them; empty, or why they could not be kept
// (and nothing should be written).
std::string keepReplaced(Keeper& keeper, const std::string& output,
                         std::span<const platform::Piece> pieces);

// At the end of a run (or of a watch's round): the oldest versions past the limits go.
void finishKeeping(Keeper* keeper);

// texbatch history PATH...: the versions of each file; exit status 0, 1 when one could not be read.
int runHistory(const Options& options);

// texbatch undo PATH...: each file back to its previous version (or --to N); exit status 0 when
// each was put back, 1 when one could not be.
int runUndo(const Options& options);

}  // namespace texbatch
