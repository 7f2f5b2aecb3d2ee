// The first pass over a batch: what each file is, what becomes of it and where its output goes,
// decided from names and headers before any pixel is read; then the clashes between files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"
#include "texture/kinds.h"
#include "tools/texbatch/discover.h"
#include "tools/texbatch/options.h"
#include "tools/texbatch/outcome.h"
#include "tools/texbatch/paths.h"

namespace texbatch {

struct Plan {
  Outcome outcome;       // input, action, output and what is known so far
  bool pending = false;  // still to be converted or read; otherwise outcome is final
  std::string folder;    // the output's folder
  texture::Variant variant = texture::Variant::pc;
  bool paletted = false;  // import: paletted output
  // Import: the IMG file it replaces or was exported from, if any, and that file's platform.
  std::string original;
  texture::Variant originalVariant = texture::Variant::pc;
  uint64_t cost = 0;  // pending: the memory its work takes (cost.h), judged from the header
  // The input's and the output's resolved forms for the clash check, when the planning found
  // them (found while it runs on many threads, they cost the check no look at the files).
  std::string inputKey, outputKey;
  // Whether a file was at the output's name when it was planned, when the planning could tell
  // (the conversion then looks for one again only where one was).
  std::optional<bool> outputExists;
  // A small input's bytes as the planning read them, kept (in a Holding) for the conversion so
  // that it opens the file no second time; empty when they were not kept.
  std::span<const uint8_t> held;
  // A stream input (a pipe, `<(...)`), left open after the planning read its head: its bytes
  // come once, so the conversion reads on from there. Empty for files, which are opened again.
  std::shared_ptr<platform::InputFile> stream;
};

// The bytes of small inputs that a batch's plans keep (Plan::held): one block of at most capacity
// bytes, taken as the plans need it, which has to outlive their conversions. One block spares
// the planning's threads the growth of their heaps, a system call an input.
struct Holding {
  explicit Holding(uint64_t bytes) : capacity(bytes) {}
  const uint64_t capacity;
  std::atomic<uint64_t> used{0};
  std::once_flag made;
  std::unique_ptr<uint8_t[]> block;
};

// resolver, when given, is shared by the batch's planning (see Resolver in paths.h); holding,
// when given, lets the plans keep their inputs' bytes while it lasts.
Plan planJob(const Job& job, const Options& options, Resolver* resolver = nullptr,
             Holding* holding = nullptr);

// The bare form, which a drop runs: an IMG file whose export would replace a TGA that is also in
// the run is one texture with it. Their pairs, as the exports' plans and the TGAs' plans.
struct DroppedPair {
  Plan* exported;
  Plan* tga;
};
std::vector<DroppedPair> droppedPairs(std::vector<Plan>& plans);

// A pair settled by trying the export in memory (tried: its outcome with --force and nothing
// written): when the TGA holds what the export gives, as an earlier drop left it, the export is
// unchanged and the TGA passed over; when the TGA holds an edit, it is imported and the export
// passed over. An export that fails on its own leaves the pair to refuseClashes. So a second drop
// of the same files or folders does what the first did, and an edit dropped with its original
// goes in.
void settleDroppedPair(const DroppedPair& pair, Outcome tried, bool dryRun);

// An output that is itself an input of the batch fails its file, and of the files that would
// write one output, all but the first in the batch's order fail, so that no run overwrites its
// own work or an edited TGA it is about to read. Only files that pass their own checks claim an
// output: passes(plan), asked of the files that share an output, returns false when the file
// fails on its own (and makes plan its failure), so that the message does not depend on the
// order of the arguments. Without it every file passes.
void refuseClashes(std::vector<Plan>& plans, const std::function<bool(Plan&)>& passes = {});

}  // namespace texbatch
