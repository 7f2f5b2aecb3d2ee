// One conversion's output as texbatch writes it: an output that holds the bytes already is left
// alone, one that differs needs --force (unless it is damaged: empty, cut short), what an import
// replaces is kept in the history first, and its folder is made (inside -o DIR, by the write
// itself); and the outcome's words for what became of it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "convert/batch.h"
#include "platform/files.h"
#include "texture/kinds.h"
#include "texture/problem.h"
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

// What became of an output that was ready to be written. notKept: the bytes it would replace
// could not be kept in the history, so it was not written. noFolder: its folder could not be
// made.
enum class Written { yes, unchanged, exists, notKept, noFolder };

struct Writing {
  std::string folder;  // made when missing, before the output is written
  bool force = false;
  bool dryRun = false;
  bool existed = false;  // the output existed before the conversion: its pieces may be compared
  Written written = Written::yes;
  MadeFolders* made = nullptr;
  Keeper* keeper = nullptr;        // keeps what a replace replaces
  std::string notKept{};           // why the history could not keep it
  platform::FileError noFolder{};  // why the folder could not be made
  texture::InputKind kind = texture::InputKind::tga;
  std::string damage{};  // what was wrong with the output it replaces without --force, if anything
  // An import's paletted original of the picture's sides, whose canvas padding a paletted output
  // of its palette keeps (convert::WriteSteps::original).
  std::span<const uint8_t> original{};
  texture::Variant originalVariant = texture::Variant::pc;
};

// The write of the plan's output as the options ask; keeper, when given, keeps what an import
// replaces.
Writing writingOf(const Plan& plan, const Options& options, MadeFolders* made,
                  Keeper* keeper = nullptr);

// The conversion's steps for the write (convert::WriteSteps), which record in writing what
// became of the output.
convert::WriteSteps stepsOf(Writing& writing);

// The figures of the outcome's messages: its sides and output.
texture::Facts factsOf(const Outcome& o);

// The message with text after it, "; " between them; nothing for an empty text.
void addMessage(Outcome& o, const std::string& text);

// The conversion's refusal in words; with the fault of a file operation that may have caused it,
// the system's reason beside it.
Outcome refused(Outcome o, convert::Result result);
Outcome refused(Outcome o, convert::Result result, platform::FileError error);
Outcome refused(Outcome o, const convert::Report& report);

// An output that was not written: it exists and differs, what it holds could not be kept, or
// its folder could not be made; nothing when it was written or left as it was.
std::optional<Outcome> notWritten(Outcome o, const Writing& writing);

// A conversion that ended converted: the output written, or left as it was (unchanged).
Outcome concluded(Outcome o, const Writing& writing);

// An input found holding `held` of the `needed` bytes it was judged to hold, in words ("the
// input changed while it was read: ..."); empty when it holds them all.
std::string changedText(uint64_t held, uint64_t needed);

// An input judged whole that the conversion found cut short (WriteSteps::wholeInput).
std::optional<Outcome> changedWhileRead(const Outcome& o, const convert::Converted& converted,
                                        uint64_t needed);

// A failed write in words; needed is what the input's header needs when the output's bytes came
// from it, 0 when they came from memory.
Outcome writeFailed(Outcome o, const convert::Report& report, uint64_t needed,
                    const Writing& writing);

}  // namespace texbatch
