#include "tools/texbatch/writing.h"

#include "platform/folders.h"
#include "texture/names.h"
#include "texture/unchanged.h"
#include "texture/words.h"

namespace texbatch {
namespace {

using texture::resultText;

platform::FileError makeFolder(const std::string& folder, MadeFolders* made) {
  if (made != nullptr) {
    const std::lock_guard<std::mutex> hold(made->lock);
    if (made->known.contains(folder)) return {};
  }
  // In the long form on Windows, so that a folder of 260 characters or more is made too.
  const platform::FileError error = platform::makeFolders(folder);
  if (!error.failed() && made != nullptr) {
    const std::lock_guard<std::mutex> hold(made->lock);
    made->known.insert(folder);
  }
  return error;
}

// What killed runs left in an output folder goes, once a batch (see platform::removeLeftovers).
void sweepOnce(const std::string& folder, MadeFolders& made) {
  {
    const std::lock_guard<std::mutex> hold(made.lock);
    if (!made.swept.insert(folder).second) return;
  }
  if (platform::kindOf(folder) == platform::PathKind::folder)
    platform::removeLeftovers(folder, made.within.get());
}

// An output that already holds the bytes is left alone; one that differs needs --force; a dry
// run judges the same and writes nothing.
convert::WriteStep beforeWrite(Writing& w, const std::string& output,
                               std::span<const platform::Piece> pieces) {
  // Before anything is compared: a rerun after a killed one may write nothing there.
  if (!w.dryRun && !w.folder.empty() && w.made != nullptr) sweepOnce(w.folder, *w.made);
  // One that was not there is looked for again by the last step, which never replaces without
  // --force.
  const bool there = w.existed && platform::kindOf(output) != platform::PathKind::none;
  if (there) {
    // The pieces are compared as they are (see piecesRead); an output that appeared during the
    // conversion counts as one that differs.
    if (texture::holdsExactly(output, pieces)) {
      w.written = Written::unchanged;
      return convert::WriteStep::leave;
    }
    // One that holds nothing to keep (empty, or cut short) is replaced all the same.
    if (!w.force && (w.damage = texture::damageOf(output, w.kind, pieces)).empty()) {
      w.written = Written::exists;
      return convert::WriteStep::refuse;
    }
  }
  if (w.dryRun) return convert::WriteStep::leave;
  // What is replaced is on the disk in the history before anything is written.
  if (there && w.keeper != nullptr) {
    w.notKept = keepReplaced(*w.keeper, output, pieces);
    if (!w.notKept.empty()) {
      w.written = Written::notKept;
      return convert::WriteStep::refuse;
    }
  }
  // Kept inside -o DIR, the write makes the folders it needs itself, inside it.
  if (!w.folder.empty() && (w.made == nullptr || w.made->within == nullptr)) {
    w.noFolder = makeFolder(w.folder, w.made);
    if (w.noFolder.failed()) {
      w.written = Written::noFolder;
      return convert::WriteStep::refuse;
    }
  }
  return w.damage.empty() ? convert::WriteStep::write : convert::WriteStep::replace;
}

// The bare form is what a drop on the program runs: there an import replaces the x.im2.* file
// it would write, which only an earlier import made (never a TGA, never the game's own name).
bool replacesDerived(const Plan& plan, const Options& options) {
  const std::string& output = plan.outcome.output;
  return options.command == Command::automatic && plan.outcome.action == Action::importPicture &&
         (texture::endsWithNoCase(output, ".im2.wpc") ||
          texture::endsWithNoCase(output, ".im2.xbx"));
}

// The fault exists tells the caller (a watch) why the file was not written.
Outcome exists(Outcome o) {
  o.fileError = {platform::FileFault::exists, 0};
  return failure(o, o.output + " exists; use --force to replace it");
}

std::string inputCutShort(const std::string& path, uint64_t needed) {
  platform::InputFile file;
  if (platform::openInput(path, file).failed()) return "the input went away while it was read";
  return changedText(file.regular ? file.size : 0, needed);
}

}  // namespace

texture::Facts factsOf(const Outcome& o) {
  return {o.width.value_or(0), o.height.value_or(0), 0, o.output};
}

void addMessage(Outcome& o, const std::string& text) {
  if (text.empty()) return;
  if (!o.message.empty()) o.message += "; ";
  o.message += text;
}

Outcome refused(Outcome o, convert::Result result) {
  return failure(o, resultText(result, factsOf(o)));
}

// A refusal that a file operation may have caused, with the system's reason kept beside it.
Outcome refused(Outcome o, convert::Result result, platform::FileError error) {
  o.fileError = error;
  texture::Facts facts = factsOf(o);
  facts.reason = texture::faultText(error);
  return failure(o, resultText(result, facts));
}

Outcome refused(Outcome o, const convert::Report& report) {
  return refused(std::move(o), report.result, report.fileError);
}

Writing writingOf(const Plan& plan, const Options& options, MadeFolders* made, Keeper* keeper) {
  const bool existed = plan.outputExists.has_value()
                           ? *plan.outputExists
                           : platform::kindOf(plan.outcome.output) != platform::PathKind::none;
  const bool force = options.force || replacesDerived(plan, options);
  const texture::InputKind kind = plan.outcome.action == Action::importPicture
                                      ? texture::InputKind::img
                                  : options.format == PictureFormat::png ? texture::InputKind::png
                                                                         : texture::InputKind::tga;
  return {.folder = plan.folder,
          .force = force,
          .dryRun = options.dryRun,
          .existed = existed,
          .made = made,
          .keeper = keeper,
          .kind = kind};
}

// Without --force the last step never replaces either, so that a file another run put there
// since the check is kept, and this one fails as existing.
convert::WriteSteps stepsOf(Writing& writing) {
  return {.told = {},
          .beforeWrite =
              [&writing](const std::string& output, std::span<const platform::Piece> pieces) {
                return beforeWrite(writing, output, pieces);
              },
          .piecesRead = writing.existed,
          .existing = writing.force ? platform::Existing::replace : platform::Existing::refuse,
          .wholeInput = true,
          .within = writing.made != nullptr ? writing.made->within.get() : nullptr,
          .original = writing.original,
          .originalVariant = writing.originalVariant};
}

// An output that was not written: it exists and differs, what it holds could not be kept, or
// its folder could not be made.
std::optional<Outcome> notWritten(Outcome o, const Writing& writing) {
  switch (writing.written) {
    case Written::exists:
      return exists(o);
    case Written::notKept:
      return failure(o, writing.notKept);
    case Written::noFolder: {
      o.fileError = writing.noFolder;
      texture::Facts facts = factsOf(o);
      facts.reason = texture::faultText(writing.noFolder);
      return failure(o, resultText(convert::Result::writeFailed, facts));
    }
    case Written::yes:
    case Written::unchanged:
      break;
  }
  return std::nullopt;
}

// A conversion that ended converted: the output written, or left as it was.
Outcome concluded(Outcome o, const Writing& writing) {
  o.result = writing.written == Written::unchanged ? Status::unchanged : Status::converted;
  if (!writing.damage.empty()) {
    addMessage(o, std::string(writing.dryRun ? "would replace" : "replaced") + " the damaged " +
                      o.output + " (" + writing.damage + ")");
  }
  return o;
}

// After a failed write: an input cut short while it was read fails the write (its bytes are
// copied from a mapping of it), and the fault is the input's, not the output's.
std::string changedText(uint64_t held, uint64_t needed) {
  const std::string early = texture::endsEarlyText(held, needed);
  return early.empty() ? early : "the input changed while it was read: " + early;
}

// An input judged whole that the conversion found cut short (WriteSteps::wholeInput).
std::optional<Outcome> changedWhileRead(const Outcome& o, const convert::Converted& converted,
                                        uint64_t needed) {
  if (!converted.inputEndedEarly) return std::nullopt;
  return failure(o, changedText(converted.inputHeld, needed) + "; nothing was written");
}

// A failed write in words; needed is what the input's header needs when the output's bytes came
// from it, 0 when they came from memory.
Outcome writeFailed(Outcome o, const convert::Report& report, uint64_t needed,
                    const Writing& writing) {
  if (report.fileError.fault == platform::FileFault::exists) return exists(o);
  if (report.fileError.fault == platform::FileFault::outside && writing.made != nullptr &&
      writing.made->within != nullptr) {
    return failure(o, texture::outsideText(o.output, writing.made->within->path));
  }
  const std::string cut = needed == 0 ? std::string() : inputCutShort(o.input, needed);
  if (!cut.empty()) return failure(o, cut + "; nothing was written");
  return refused(o, report);
}

}  // namespace texbatch
