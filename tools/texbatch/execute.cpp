#include "tools/texbatch/execute.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <unordered_set>
#include <vector>

#include "convert/convert.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "quantize/quantize.h"
#include "tileorder/tileorder.h"
#include "tools/texbatch/messages.h"
#include "tools/texbatch/names.h"
#include "tools/texbatch/paths.h"
#include "tools/texbatch/plan.h"
#include "tools/texbatch/unchanged.h"
#include "tools/texbatch/warnings.h"
#include "tools/texbatch/whole.h"

namespace texbatch {
namespace {

constexpr uint64_t kWholeFile = std::numeric_limits<uint64_t>::max();

Picture pictureOf(const Outcome& o) {
  return {o.width.value_or(0), o.height.value_or(0), 0, o.output};
}

void addMessage(Outcome& o, const std::string& text) {
  if (text.empty()) return;
  if (!o.message.empty()) o.message += "; ";
  o.message += text;
}

Outcome refused(Outcome o, convert::Result result, int colors = 0) {
  Picture picture = pictureOf(o);
  picture.colors = colors;
  return failure(o, resultText(result, picture));
}

// A refusal that a file operation may have caused, with the system's reason kept beside it.
Outcome refused(Outcome o, convert::Result result, platform::FileError error) {
  o.fileError = error;
  Picture picture = pictureOf(o);
  picture.reason = faultText(error);
  return failure(o, resultText(result, picture));
}

Outcome refused(Outcome o, const convert::Report& report) {
  return refused(std::move(o), report.result, report.fileError);
}

// What became of an output that was ready to be written.
enum class Written { yes, unchanged, exists };

struct Writing {
  std::string folder;  // made when missing, before the output is written
  bool force = false;
  bool dryRun = false;
  bool existed = false;  // the output existed before the conversion: its pieces may be compared
  Written written = Written::yes;
  MadeFolders* made = nullptr;
  OutputKind kind = OutputKind::tga;
  std::string damage;  // what was wrong with the output it replaces without --force, if anything
};

void makeFolder(const std::string& folder, MadeFolders* made) {
  if (made != nullptr) {
    const std::lock_guard<std::mutex> hold(made->lock);
    if (made->known.contains(folder)) return;
  }
  // In the long form on Windows, so that a folder of 260 characters or more is made too.
  if (platform::makeFolders(folder) && made != nullptr) {
    const std::lock_guard<std::mutex> hold(made->lock);
    made->known.insert(folder);
  }
}

// An output that already holds the bytes is left alone; one that differs needs --force; a dry
// run judges the same and writes nothing.
convert::WriteStep beforeWrite(const std::string& output, std::span<const platform::Piece> pieces,
                               void* context) {
  Writing& w = *static_cast<Writing*>(context);
  // One that was not there is looked for again by the last step, which never replaces without
  // --force.
  if (w.existed && platform::kindOf(output) != platform::PathKind::none) {
    // The pieces are compared as they are (see piecesRead); an output that appeared during the
    // conversion counts as one that differs.
    if (w.existed && holdsExactly(output, pieces)) {
      w.written = Written::unchanged;
      return convert::WriteStep::leave;
    }
    // One that holds nothing to keep (empty, or cut short) is replaced all the same.
    if (!w.force && (w.damage = damageOf(output, w.kind, pieces)).empty()) {
      w.written = Written::exists;
      return convert::WriteStep::refuse;
    }
  }
  if (w.dryRun) return convert::WriteStep::leave;
  // Kept inside -o DIR, the write makes the folders it needs itself, inside it.
  if (!w.folder.empty() && (w.made == nullptr || w.made->within == nullptr))
    makeFolder(w.folder, w.made);
  return w.damage.empty() ? convert::WriteStep::write : convert::WriteStep::replace;
}

// The bare form is what a drop on the program runs: there an import replaces the x.im2.* file
// it would write, which only an earlier import made (never a TGA, never the game's own name).
bool replacesDerived(const Plan& plan, const Options& options) {
  const std::string& output = plan.outcome.output;
  return options.command == Command::automatic && plan.outcome.action == Action::importTga &&
         (endsWithNoCase(output, ".im2.wpc") || endsWithNoCase(output, ".im2.xbx"));
}

Writing writingOf(const Plan& plan, const Options& options, MadeFolders* made) {
  const bool existed = plan.outputExists.has_value()
                           ? *plan.outputExists
                           : platform::kindOf(plan.outcome.output) != platform::PathKind::none;
  const bool force = options.force || replacesDerived(plan, options);
  const OutputKind kind =
      plan.outcome.action == Action::importTga ? OutputKind::img : OutputKind::tga;
  return {plan.folder, force, options.dryRun, existed, Written::yes, made, kind, {}};
}

// Without --force the last step never replaces either, so that a file another run put there
// since the check is kept, and this one fails as existing.
convert::Progress progressOf(Writing& writing) {
  return {nullptr,
          &writing,
          beforeWrite,
          writing.existed,
          writing.force ? platform::Existing::replace : platform::Existing::refuse,
          true,
          writing.made != nullptr ? writing.made->within.get() : nullptr};
}

// --strict: a warning is the file's failure, and nothing is written.
Outcome strictFailure(Outcome o) {
  std::string message;
  for (const std::string& warning : o.warnings) message += (message.empty() ? "" : "; ") + warning;
  return failure(o, message + " (--strict: nothing was written)");
}

Outcome exists(Outcome o) {
  return failure(o, o.output + " exists; use --force to replace it");
}

// A conversion that ended converted: the output written, or left as it was.
Outcome concluded(Outcome o, const Writing& writing) {
  o.result = writing.written == Written::unchanged ? Result::unchanged : Result::converted;
  if (!writing.damage.empty()) {
    addMessage(o, std::string(writing.dryRun ? "would replace" : "replaced") + " the damaged " +
                      o.output + " (" + writing.damage + ")");
  }
  return o;
}

// After a failed write: an input cut short while it was read fails the write (its bytes are
// copied from a mapping of it), and the fault is the input's, not the output's.
std::string changedText(uint64_t held, uint64_t needed) {
  const std::string early = endsEarly(held, needed);
  return early.empty() ? early : "the input changed while it was read: " + early;
}

std::string inputCutShort(const std::string& path, uint64_t needed) {
  platform::InputFile file;
  if (platform::openInput(path, file).failed()) return "the input went away while it was read";
  return changedText(file.regular ? file.size : 0, needed);
}

// An input judged whole that the conversion found cut short (Progress::wholeInput).
std::optional<Outcome> changedWhileRead(const Outcome& o, const convert::Report& report,
                                        uint64_t needed) {
  if (!report.inputEndedEarly) return std::nullopt;
  return failure(o, changedText(report.inputHeld, needed) + "; nothing was written");
}

// A failed write in words; needed is what the input's header needs when the output's bytes came
// from it, 0 when they came from memory.
Outcome writeFailed(Outcome o, const convert::Report& report, uint64_t needed,
                    const Writing& writing) {
  if (report.fileError.fault == platform::FileFault::exists) return exists(o);
  if (report.fileError.fault == platform::FileFault::outside && writing.made != nullptr &&
      writing.made->within != nullptr) {
    return failure(o, outsideText(o.output, writing.made->within->path));
  }
  const std::string cut = needed == 0 ? std::string() : inputCutShort(o.input, needed);
  if (!cut.empty()) return failure(o, cut + "; nothing was written");
  return refused(o, report);
}

// The input as the planning read it, when the plan kept its bytes; else the file opened anew.
platform::FileError openPlanned(const Plan& plan, platform::InputFile& file) {
  if (plan.held.empty()) return platform::openInput(plan.outcome.input, file);
  platform::holdInput(file, {plan.held.begin(), plan.held.end()});
  return {};
}

Outcome exportImg(const Plan& plan, const Options& options, MadeFolders* made) {
  Outcome o = plan.outcome;
  // A file that ends early is refused by its size, before anything is read or allocated for it.
  platform::InputFile file;
  formats::ImgHeader head{};
  platform::FileError opened = openPlanned(plan, file);
  if (!opened.failed()) opened = platform::readHead(file, head);
  if (opened.failed()) return refused(o, convert::Result::cannotOpen, opened);
  const uint64_t needed = convert::imgNeededBytes(head, plan.variant);
  if (const std::string early = endsEarly(file.regular ? file.size : needed, needed);
      !early.empty()) {
    const formats::ImgFields fields = formats::parseImgHeader(head, plan.variant);
    o.width = fields.width;
    o.height = fields.height;
    return failure(o, early);
  }
  // The conversion reads on from the head, with no second open.
  Writing writing = writingOf(plan, options, made);
  const convert::Report report =
      convert::exportOpened(file, head, o.output, plan.variant, progressOf(writing));
  if (writing.written == Written::exists) return exists(o);
  if (std::optional<Outcome> changed = changedWhileRead(o, report, needed)) return *changed;
  if (report.result == convert::Result::writeFailed) return writeFailed(o, report, needed, writing);
  // The sides once the header's fields were judged, so that a refused side is named.
  if (report.hasDetails || report.result == convert::Result::sideTooLarge ||
      report.result == convert::Result::imageTooLarge ||
      report.result == convert::Result::paletteTooLarge ||
      report.result == convert::Result::canvasUntileable) {
    o.width = report.details.width;
    o.height = report.details.height;
  }
  if (report.hasDetails) {
    o.paletted = report.details.paletteCount != 0;
    o.paletteCount = report.details.paletteCount;
  }
  if (report.result != convert::Result::converted) return refused(o, report);
  for (convert::Notice notice : report.notices) {
    // Said of every Xbox file by texout; here the platform is the file's own.
    if (notice == convert::Notice::notPcSignature && plan.variant == formats::Variant::xbox)
      continue;
    addMessage(o, noticeText(notice));
  }
  return concluded(o, writing);
}

// A picture of more than a palette's colours, with how many of them only fully transparent
// pixels have (colours that --quantize merges into one without any loss).
Outcome tooManyColors(Outcome o, std::span<const uint8_t> pixels) {
  std::unordered_set<uint32_t> colors;
  int transparent = 0;
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    const bool fresh = colors
                           .insert(uint32_t{pixels[i]} | uint32_t{pixels[i + 1]} << 8 |
                                   uint32_t{pixels[i + 2]} << 16 | uint32_t{pixels[i + 3]} << 24)
                           .second;
    if (fresh && pixels[i + 3] == 0) ++transparent;
  }
  Picture picture = pictureOf(o);
  picture.colors = static_cast<int>(colors.size());
  picture.transparentColors = transparent;
  return failure(o, resultText(convert::Result::tooManyColors, picture));
}

// A TGA of any form texbatch reads, decoded whole; a file operation's fault in error.
convert::Result decodeTgaFile(const std::string& path, convert::DecodedTga& decoded,
                              platform::FileError& error) {
  platform::InputFile file;
  platform::InputBytes bytes;
  error = platform::openInput(path, file);
  if (error.failed()) return convert::Result::cannotOpen;
  error = platform::readInput(file, kWholeFile, false, bytes);
  if (error.failed()) {
    return error.fault == platform::FileFault::noMemory ? convert::Result::noMemory
                                                        : convert::Result::cannotOpen;
  }
  decoded = convert::decodeTga(bytes.bytes);
  return decoded.noMemory ? convert::Result::noMemory : convert::Result::converted;
}

Outcome importTga(const Plan& plan, const Options& options, MadeFolders* made) {
  Outcome o = plan.outcome;
  const std::string& output = o.output;
  platform::InputFile file;
  formats::TgaHeader head{};
  platform::FileError opened = openPlanned(plan, file);
  if (!opened.failed()) opened = platform::readHead(file, head);
  if (opened.failed()) return refused(o, convert::Result::cannotOpen, opened);
  const formats::TgaInfo info = formats::parseTgaHeader(head);
  o.width = info.width;
  o.height = info.height;
  if (const formats::TgaProblem problem = formats::checkTgaPicture(info);
      problem != formats::TgaProblem::none) {
    const std::string other = otherPictureText(head);
    return failure(o, other.empty() ? tgaProblemText(problem, info) : other);
  }
  tileorder::Canvas canvas;
  if (plan.paletted && !tileorder::planCanvas(info.width, info.height, canvas)) {
    return refused(o, convert::Result::canvasUntileable);
  }
  // Judged by its size before anything is allocated for it; run-length data once decoded.
  if (const std::string early = tgaSizeEndsEarly(info, file.regular ? file.size : UINT64_MAX);
      !early.empty()) {
    return failure(o, early);
  }
  Writing writing = writingOf(plan, options, made);
  if (options.quantize && !plan.paletted)
    o.warnings.emplace_back(
        "--quantize had no effect: the output is unpaletted (use --paletted yes)");
  if (options.strict && !o.warnings.empty()) return strictFailure(o);

  // Held against the original it replaces, if any, before anything is written.
  const auto warnAgainstOriginal = [&](const std::function<bool()>& seeThrough) {
    if (plan.original.empty()) return true;
    const Replacement replacement{plan.original, plan.originalVariant, o.output, plan.variant};
    for (std::string& warning :
         replacementWarnings(replacement, info.width, info.height, seeThrough))
      o.warnings.push_back(std::move(warning));
    return !(options.strict && !o.warnings.empty());
  };

  // Raw 32-bit true colour goes texin's own way, which copies an unpaletted body file to file.
  convert::Report report;
  std::optional<convert::DecodedTga> tga;
  const auto decode = [&]() -> convert::Result {
    tga.emplace();
    return decodeTgaFile(o.input, *tga, o.fileError);
  };
  if (formats::isTrueColor(info) && info.depth == formats::kTgaDepth && !formats::isTgaRle(info)) {
    // A file that cannot be scanned is read, and judged, by the conversion below.
    if (!warnAgainstOriginal([&] { return rawTgaSeeThrough(o.input, info).value_or(true); }))
      return strictFailure(o);
    report =
        convert::importOpened(file, head, output, plan.variant, plan.paletted, progressOf(writing));
    if (writing.written == Written::exists) return exists(o);
    if (std::optional<Outcome> changed =
            changedWhileRead(o, report, formats::tgaLeastBytes(info))) {
      return *changed;
    }
    if (report.result == convert::Result::writeFailed) {
      return writeFailed(o, report, formats::tgaLeastBytes(info), writing);
    }
  } else {
    closeInput(file);
    if (const convert::Result read = decode(); read != convert::Result::converted) {
      return refused(o, read);
    }
    if (tga->extent.endsEarly) {
      return failure(o, tgaEndsEarly(info, tga->extent.fileBytes, tga->extent.neededBytes));
    }
    if (tga->indexOutsideMap)
      addMessage(o, "some indices have no colour map entry; those pixels are transparent black");
    if (!warnAgainstOriginal([&] { return seeThrough(tga->picture.pixels); }))
      return strictFailure(o);
    report = convert::importPicture(tga->picture, output, plan.variant, plan.paletted,
                                    progressOf(writing));
  }
  if (report.result == convert::Result::tooManyColors) {
    if (!tga) {
      if (const convert::Result read = decode(); read != convert::Result::converted) {
        return refused(o, read);
      }
    }
    const std::vector<uint8_t>& pixels = tga->picture.pixels;
    // A drop reduces as --quantize does: the report says so, with the error.
    if (!options.quantize && options.command != Command::automatic) return tooManyColors(o, pixels);
    // Only a picture the palette cannot hold is reduced, so every other one is written exactly
    // as without --quantize.
    quantize::Reduction reduction =
        quantize::reduceColors(pixels, tga->picture.width, tga->picture.height, {options.dither});
    if (reduction.outcome != quantize::Outcome::reduced) {
      return tooManyColors(o, pixels);
    }
    o.colorsBefore = reduction.colorsBefore;
    o.colorsAfter = reduction.colorsAfter;
    o.rmse = reduction.rmse;
    o.transparentColorsMerged = reduction.transparentColorsMerged;
    const convert::Picture reduced{
        tga->picture.width, tga->picture.height, std::move(reduction.pixels), {}};
    report =
        convert::importPicture(reduced, output, plan.variant, plan.paletted, progressOf(writing));
  }
  if (writing.written == Written::exists) return exists(o);
  // The picture was decoded into memory: a failed write is never the input's.
  if (report.result == convert::Result::writeFailed) return writeFailed(o, report, 0, writing);
  if (report.result != convert::Result::converted) return refused(o, report);
  o.paletteCount = report.details.paletteCount;
  return concluded(o, writing);
}

// The bytes a file holds: a regular file's size, a stream's bytes up to limit.
uint64_t heldBytes(platform::InputFile& file, uint64_t limit) {
  if (file.regular) return file.size;
  platform::InputBytes bytes;
  return platform::readInput(file, limit, false, bytes).failed() ? 0 : bytes.bytes.size();
}

Outcome infoOf(const Plan& plan) {
  Outcome o = plan.outcome;
  platform::InputFile file;
  formats::ImgHeader head{};
  platform::FileError opened = platform::openInput(o.input, file);
  if (!opened.failed()) opened = platform::readHead(file, head);
  if (opened.failed()) return refused(o, convert::Result::cannotOpen, opened);
  o.fileSize = file.size;
  // Named as an IMG file or signed as one, it is judged as one; any other as a TGA.
  const std::optional<formats::Variant> signedAs = formats::detectVariant(head);
  const bool img = signedAs || isImgName(o.input);
  const std::size_t headerSize = img ? formats::kImgHeaderSize : formats::kTgaHeaderSize;
  if (file.regular && file.size < headerSize)
    return failure(o, tooShortText(file.size, img ? "an IMG" : "a TGA", headerSize));
  if (const std::optional<formats::Variant> named = signedAs) {
    const formats::Variant variant = *named;
    const formats::ImgFields fields = formats::parseImgHeader(head, variant);
    o.variant = variant;
    o.width = fields.width;
    o.height = fields.height;
    o.paletteCount = static_cast<int>(fields.paletteBytes / 4);
    o.paletted = *o.paletteCount != 0;
    tileorder::Canvas canvas;
    if (*o.paletted && tileorder::planCanvas(fields.width, fields.height, canvas)) {
      o.canvasWidth = canvas.width;
      o.canvasHeight = canvas.height;
    }
    const uint64_t needed = convert::imgNeededBytes(head, variant);
    if (const std::string early = endsEarly(heldBytes(file, needed), needed); !early.empty())
      return failure(o, early);
    o.result = Result::converted;
    return o;
  }
  if (img) return failure(o, std::string(kNoSignatureText));
  formats::TgaHeader tgaHead{};
  std::copy_n(head.begin(), tgaHead.size(), tgaHead.begin());
  const formats::TgaInfo info = formats::parseTgaHeader(tgaHead);
  if (const formats::TgaProblem problem = formats::checkTgaPicture(info);
      problem != formats::TgaProblem::none) {
    if (std::string other = otherPictureText(head); !other.empty()) return failure(o, other);
    return failure(
        o, "neither an IMG file nor a TGA texbatch reads: " + tgaProblemText(problem, info));
  }
  o.width = info.width;
  o.height = info.height;
  o.form = tgaFormText(info);
  o.result = Result::converted;
  if (const std::string early = tgaSizeEndsEarly(info, file.size); !early.empty())
    return failure(o, early);
  // Run-length data are judged by where their packets end, which only a decoding tells.
  if (!formats::isTgaRle(info)) return o;
  closeInput(file);
  convert::DecodedTga tga;
  if (const convert::Result read = decodeTgaFile(o.input, tga, o.fileError);
      read != convert::Result::converted) {
    return refused(o, read);
  }
  if (tga.extent.endsEarly)
    return failure(o, tgaEndsEarly(info, tga.extent.fileBytes, tga.extent.neededBytes));
  return o;
}

}  // namespace

Outcome execute(const Plan& plan, const Options& options, MadeFolders* made) {
  if (!plan.pending) return plan.outcome;
  try {
    switch (plan.outcome.action) {
      case Action::exportImg:
        return exportImg(plan, options, made);
      case Action::importTga:
        return importTga(plan, options, made);
      case Action::info:
        return infoOf(plan);
      case Action::gallery:  // runGallery's own
      case Action::none:
        break;
    }
  } catch (const std::bad_alloc&) {
    return refused(plan.outcome, convert::Result::noMemory);
  } catch (const std::exception& error) {
    return failure(plan.outcome, error.what());
  }
  return plan.outcome;
}

Outcome convertOne(const Job& job, const Options& options) {
  return execute(planJob(job, options), options);
}

}  // namespace texbatch
