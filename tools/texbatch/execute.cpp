#include "tools/texbatch/execute.h"

#include <exception>
#include <functional>
#include <new>
#include <optional>

#include "convert/batch.h"
#include "convert/convert.h"
#include "platform/files.h"
#include "platform/mapped.h"
#include "texture/decode.h"
#include "texture/describe.h"
#include "texture/encode.h"
#include "texture/names.h"
#include "texture/plan.h"
#include "texture/warnings.h"
#include "texture/words.h"
#include "tools/texbatch/plan.h"

namespace texbatch {
namespace {

using texture::problemText;

// --strict: a warning is the file's failure, and nothing is written.
Outcome strictFailure(Outcome o) {
  std::string message;
  for (const std::string& warning : o.warnings) message += (message.empty() ? "" : "; ") + warning;
  return failure(o, message + " (--strict: nothing was written)");
}

// The input as the planning read it, when the plan kept its bytes; else the file opened anew.
platform::FileError openPlanned(const Plan& plan, platform::InputFile& file) {
  if (plan.stream) {
    platform::passInput(*plan.stream, file);
    return {};
  }
  if (plan.held.empty()) return platform::openInput(plan.outcome.input, file);
  platform::holdInput(file, {plan.held.begin(), plan.held.end()});
  return {};
}

Outcome exported(Outcome o, const Plan& plan, const convert::Report& report,
                 const Writing& writing);

// --format png: the IMG file read whole, made a PNG in memory (texture::pngOfImg) and written as
// the TGA would be. A header the export refuses (needed 0) is refused by its head alone.
Outcome exportPng(Outcome o, const Plan& plan, platform::InputFile& file,
                  std::span<const uint8_t> head, Writing& writing, uint64_t needed) {
  platform::InputBytes bytes;
  if (needed != 0) {
    const platform::FileError read = platform::readInputMapped(file, needed, bytes);
    if (read.failed()) {
      return refused(o,
                     read.fault == platform::FileFault::noMemory ? convert::Result::noMemory
                                                                 : convert::Result::cannotOpen,
                     read);
    }
    if (bytes.bytes.size() < needed) {
      return failure(o, changedText(bytes.bytes.size(), needed) + "; nothing was written");
    }
  }
  const texture::ImgPng png = texture::pngOfImg(needed != 0 ? bytes.bytes : head, plan.variant);
  // Mapped bytes that a cut made zeros are no picture of the file.
  if (const std::optional<uint64_t> shrank = platform::mappedInputShrankTo(bytes)) {
    return failure(o, changedText(*shrank, needed) + "; nothing was written");
  }
  if (png.report.result != convert::Result::converted || png.problem.failed()) {
    Outcome refusal = exported(o, plan, png.report, writing);
    return png.problem.failed() ? failure(refusal, problemText(png.problem)) : refusal;
  }
  const convert::Converted written = convert::writeOutput(png.png, o.output, stepsOf(writing));
  if (std::optional<Outcome> kept = notWritten(o, writing)) return *kept;
  if (written.report.result == convert::Result::writeFailed) {
    return writeFailed(o, written.report, 0, writing);
  }
  return exported(o, plan, png.report, writing);
}

Outcome exportPlanned(const Plan& plan, const Options& options, MadeFolders* made) {
  Outcome o = plan.outcome;
  // A file that ends early is refused by its size, before anything is read or allocated for it.
  platform::InputFile file;
  texture::Head head{};
  platform::FileError opened = openPlanned(plan, file);
  if (!opened.failed()) opened = platform::readHead(file, head);
  if (opened.failed()) return refused(o, convert::Result::cannotOpen, opened);
  const texture::ImgHead judged = texture::judgeImgHead(head, plan.variant);
  const uint64_t needed = judged.neededBytes;
  if (const std::string early = texture::endsEarlyText(file.regular ? file.size : needed, needed);
      !early.empty()) {
    o.width = judged.width;
    o.height = judged.height;
    return failure(o, early);
  }
  // The conversion reads on from the head, with no second open.
  Writing writing = writingOf(plan, options, made);
  if (options.format == PictureFormat::png) return exportPng(o, plan, file, head, writing, needed);
  const convert::Converted converted =
      convert::exportOpened(file, head, o.output, plan.variant, stepsOf(writing));
  const convert::Report& report = converted.report;
  if (std::optional<Outcome> kept = notWritten(o, writing)) return *kept;
  if (std::optional<Outcome> changed = changedWhileRead(o, converted, needed)) return *changed;
  if (report.result == convert::Result::writeFailed) return writeFailed(o, report, needed, writing);
  return exported(o, plan, report, writing);
}

// What an export's report says of the file, once nothing stopped its write.
Outcome exported(Outcome o, const Plan& plan, const convert::Report& report,
                 const Writing& writing) {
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
  addMessage(o, texture::noticesText(report.notices, plan.variant));
  return concluded(o, writing);
}

// A paletted import of more than a palette's colours, refused.
Outcome tooManyColors(Outcome o, std::span<const uint8_t> pixels) {
  return failure(o, problemText(texture::tooManyColors(pixels, factsOf(o))));
}

// A TGA of any form texbatch reads, or a PNG, decoded whole into picture, with what was odd
// about it in note, and a palette PNG's palette and indices in indexed; the outcome when it
// cannot be.
std::optional<Outcome> decodePictureFile(
    Outcome& o, platform::InputFile& file, texture::InputKind kind,
    std::optional<convert::Picture>& picture, std::string& note,
    std::optional<convert::IndexedPicture>* indexed = nullptr) {
  // Read from the file as it was opened, not by its name again: a stream can be read only so.
  texture::FileBytes bytes = texture::readWholeInput(file);
  o.fileError = bytes.error;
  if (bytes.failed()) return refused(o, bytes.result);
  texture::Decoded decoded = texture::decodeFile(
      bytes.input.bytes, kind, PlatformChoice::automatic,
      indexed != nullptr ? texture::PaletteIndices::keep : texture::PaletteIndices::skip);
  if (decoded.sides.width != 0 || decoded.sides.height != 0) {
    o.width = static_cast<int>(decoded.sides.width);
    o.height = static_cast<int>(decoded.sides.height);
  }
  if (decoded.failed()) return failure(o, problemText(decoded.problem));
  note = std::move(decoded.note);
  const auto width = static_cast<uint16_t>(decoded.sides.width);
  const auto height = static_cast<uint16_t>(decoded.sides.height);
  if (indexed != nullptr && !decoded.indices.empty()) {
    *indexed = convert::IndexedPicture{width, height, std::move(decoded.palette),
                                       std::move(decoded.indices)};
  }
  picture = convert::Picture{width, height, std::move(decoded.pixels), {}};
  return std::nullopt;
}

// With --quantize (or in a drop), a picture of too many colours reduced to fit the palette and
// imported; the outcome when it cannot be.
std::optional<Outcome> reduceAndImport(Outcome& o, const Plan& plan, const Options& options,
                                       const convert::Picture& picture, Writing& writing,
                                       convert::Report& report) {
  // A drop reduces as --quantize does: the report says so, with the error.
  if (!options.quantize && options.command != Command::automatic) {
    return tooManyColors(o, picture.pixels);
  }
  // Only a picture the palette cannot hold is reduced, so every other one is written exactly
  // as without --quantize.
  texture::Fitted fitted = texture::fitPalette(picture, options.dither);
  if (!fitted.reduced) return tooManyColors(o, picture.pixels);
  o.colorsBefore = fitted.colorsBefore;
  o.colorsAfter = fitted.colorsAfter;
  o.rmse = fitted.rmse;
  o.transparentColorsMerged = fitted.transparentColorsMerged;
  report = convert::importPicture(fitted.picture, o.output, plan.variant, plan.paletted,
                                  stepsOf(writing))
               .report;
  return std::nullopt;
}

// --palette-from: the picture mapped onto the palette named, which the file keeps as it is.
std::optional<Outcome> mapOntoPalette(Outcome& o, const Plan& plan, const Options& options,
                                      const convert::Picture& picture, Writing& writing,
                                      convert::Report& report) {
  const bool original = options.paletteFrom == PaletteFrom::original;
  if (original && plan.original.empty()) {
    return failure(o, "--palette-from original: there is no original to take the palette from");
  }
  const texture::PaletteSource source =
      texture::paletteOf(original ? plan.original : options.paletteFile);
  if (!source.failure.empty()) return failure(o, source.failure);
  texture::Fitted fitted = texture::fitToPalette(picture, source.palette, options.dither);
  if (!fitted.reduced) return failure(o, "the palette holds more than 256 colours");
  o.colorsBefore = fitted.colorsBefore;
  o.colorsAfter = fitted.colorsAfter;
  o.rmse = fitted.rmse;
  report = convert::importOntoPalette(fitted.picture, source.palette, o.output, plan.variant,
                                      stepsOf(writing))
               .report;
  return std::nullopt;
}

// One import under way: what it was planned as, its outcome so far, where its output goes, and
// the picture once it is decoded.
struct Importing {
  const Plan& plan;
  const Options& options;
  Outcome o;
  Writing writing{};
  texture::TgaHead judged{};
  convert::Report report{};
  std::optional<convert::Picture> picture{};
  std::optional<convert::IndexedPicture> indexed{};  // a palette PNG's palette and indices
  platform::InputBytes original{};                   // the paletted original, for its padding
};

// A paletted import over a paletted original of the picture's sides reads that original, once
// its warnings are made (and what they decoded is gone), for its canvas padding: a game file
// padded otherwise than texin pads keeps its padding under a picture of its very palette.
void readOriginal(Importing& in) {
  const std::string& path = in.plan.original;
  if (!in.plan.paletted || path.empty()) return;
  platform::InputFile file;
  texture::Head head{};
  if (platform::openInput(path, file).failed() || platform::readHead(file, head).failed()) return;
  const texture::Description d = texture::describe(head, path);
  if (d.kind != texture::InputKind::img || !d.variant || d.paletteCount == 0 ||
      d.width != in.judged.width || d.height != in.judged.height ||
      platform::readInputMapped(file, platform::kWholeFile, in.original).failed()) {
    return;
  }
  in.writing.original = in.original.bytes;
  in.writing.originalVariant = *d.variant;
}

// The picture held against the original it replaces, if any, before anything is written; false
// when --strict makes a warning the file's failure.
bool warnAgainstOriginal(Importing& in, const std::function<bool()>& seeThrough) {
  const Plan& plan = in.plan;
  if (plan.original.empty()) return true;
  const texture::Replacement replacement{plan.original, plan.originalVariant, in.o.output,
                                         plan.variant, in.options.platform};
  for (std::string& warning :
       texture::replacementWarnings(replacement, in.judged.width, in.judged.height, seeThrough)) {
    in.o.warnings.push_back(std::move(warning));
  }
  return !(in.options.strict && !in.o.warnings.empty());
}

// texin's own form goes texin's own way, which copies an unpaletted body file to file.
std::optional<Outcome> importAsTexin(Importing& in, platform::InputFile& file,
                                     const texture::Head& head) {
  Outcome& o = in.o;
  // A file that cannot be scanned is read, and judged, by the conversion below.
  if (!warnAgainstOriginal(
          in, [&] { return texture::rawTgaSeeThrough(o.input, in.judged).value_or(true); })) {
    return strictFailure(o);
  }
  readOriginal(in);
  const convert::Converted converted = convert::importOpened(file, head, o.output, in.plan.variant,
                                                             in.plan.paletted, stepsOf(in.writing));
  in.report = converted.report;
  if (std::optional<Outcome> kept = notWritten(o, in.writing)) return kept;
  if (std::optional<Outcome> changed = changedWhileRead(o, converted, in.judged.leastBytes)) {
    return changed;
  }
  if (in.report.result == convert::Result::writeFailed) {
    return writeFailed(o, in.report, in.judged.leastBytes, in.writing);
  }
  return std::nullopt;
}

// Any other form (a PNG, decoded already), or an import onto a given palette: the picture
// decoded whole first.
std::optional<Outcome> importDecoded(Importing& in, platform::InputFile& file, std::string note) {
  Outcome& o = in.o;
  if (!in.picture) {
    if (std::optional<Outcome> failed =
            decodePictureFile(o, file, texture::InputKind::tga, in.picture, note)) {
      return failed;
    }
  }
  addMessage(o, note);
  if (!warnAgainstOriginal(in, [&] { return texture::seeThrough(in.picture->pixels); })) {
    return strictFailure(o);
  }
  readOriginal(in);
  if (in.options.paletteFrom != PaletteFrom::none) {
    return mapOntoPalette(o, in.plan, in.options, *in.picture, in.writing, in.report);
  }
  // A palette PNG keeps its palette and indices as they stand, unless told to rebuild them.
  if (in.indexed && in.plan.paletted && in.options.pngPalette == PngPalette::keep) {
    in.report =
        convert::importIndexed(*in.indexed, o.output, in.plan.variant, stepsOf(in.writing)).report;
    return std::nullopt;
  }
  in.report = convert::importPicture(*in.picture, o.output, in.plan.variant, in.plan.paletted,
                                     stepsOf(in.writing))
                  .report;
  return std::nullopt;
}

Outcome importPlanned(const Plan& plan, const Options& options, MadeFolders* made, Keeper* keeper) {
  Importing in{.plan = plan, .options = options, .o = plan.outcome};
  Outcome& o = in.o;
  platform::InputFile file;
  texture::Head head{};
  platform::FileError opened = openPlanned(plan, file);
  if (!opened.failed()) opened = platform::readHead(file, head);
  if (opened.failed()) return refused(o, convert::Result::cannotOpen, opened);
  // A PNG is decoded whole first; a TGA is judged by its header, and decoded when it is not of
  // texin's own form.
  const bool png = texture::isPngName(o.input);
  std::string note;
  if (png) {
    if (std::optional<Outcome> failed =
            decodePictureFile(o, file, texture::InputKind::png, in.picture, note, &in.indexed)) {
      return *failed;
    }
    in.judged.width = in.picture->width;
    in.judged.height = in.picture->height;
  } else {
    in.judged = texture::judgeTgaHead(
        head, file.regular ? std::optional<uint64_t>(file.size) : std::nullopt, plan.paletted);
    o.width = in.judged.width;
    o.height = in.judged.height;
    if (in.judged.problem.failed()) return failure(o, problemText(in.judged.problem));
  }
  in.writing = writingOf(plan, options, made, keeper);
  // Said only where nothing decided the output unpaletted: an original that is unpaletted keeps
  // its form, as --paletted auto means, and --quantize rightly leaves it alone.
  if (options.quantize && !plan.paletted && options.paletted == PaletteChoice::automatic &&
      plan.original.empty()) {
    o.warnings.emplace_back(texture::kQuantizeNoEffectText);
  }
  if (options.strict && !o.warnings.empty()) return strictFailure(o);

  // A stream's bytes come once: where a paletted output may want the picture after texin's way
  // has read them (too many colours, reduced or said), it is decoded first.
  const bool asTexin = !png && in.judged.texinForm && options.paletteFrom == PaletteFrom::none &&
                       !(plan.stream && plan.paletted);
  if (std::optional<Outcome> ended =
          asTexin ? importAsTexin(in, file, head) : importDecoded(in, file, note)) {
    return *ended;
  }
  if (in.report.result == convert::Result::tooManyColors) {
    // texin's way read the file; it is opened again for the picture.
    if (!in.picture) {
      if (opened = openPlanned(plan, file); opened.failed()) {
        return refused(o, convert::Result::cannotOpen, opened);
      }
      if (std::optional<Outcome> failed =
              decodePictureFile(o, file, texture::InputKind::tga, in.picture, note)) {
        return *failed;
      }
    }
    if (std::optional<Outcome> failed =
            reduceAndImport(o, plan, options, *in.picture, in.writing, in.report)) {
      return *failed;
    }
  }
  if (std::optional<Outcome> kept = notWritten(o, in.writing)) return *kept;
  // The picture was decoded into memory: a failed write is never the input's.
  if (in.report.result == convert::Result::writeFailed) {
    return writeFailed(o, in.report, 0, in.writing);
  }
  if (in.report.result != convert::Result::converted) return refused(o, in.report);
  o.paletteCount = in.report.details.paletteCount;
  return concluded(o, in.writing);
}

// The bytes a file holds: a regular file's size, a stream's bytes up to limit.
uint64_t heldBytes(platform::InputFile& file, uint64_t limit) {
  if (file.regular) return file.size;
  platform::InputBytes bytes;
  return platform::readInput(file, limit, false, bytes).failed() ? 0 : bytes.bytes.size();
}

Outcome pngInfo(Outcome o, platform::InputFile& file) {
  texture::FileBytes bytes = texture::readWholeInput(file);
  o.fileError = bytes.error;
  if (bytes.failed()) return refused(o, bytes.result);
  const texture::Decoded png =
      texture::decodeFile(bytes.input.bytes, texture::InputKind::png, PlatformChoice::automatic);
  if (png.failed()) return failure(o, problemText(png.problem));
  o.form = png.form;
  if (png.paletted) {
    o.paletted = true;
    o.paletteCount = static_cast<int>(png.palette.size() / 4);
  }
  return o;
}

Outcome infoOf(const Plan& plan) {
  Outcome o = plan.outcome;
  platform::InputFile file;
  texture::Head head{};
  platform::FileError opened = openPlanned(plan, file);
  if (!opened.failed()) opened = platform::readHead(file, head);
  if (opened.failed()) return refused(o, convert::Result::cannotOpen, opened);
  // A stream's size is what it gives, which info does not read to its end.
  if (file.regular) o.fileSize = file.size;
  // Named as an IMG file or signed as one, it is judged as one; a PNG by its signature or its
  // name; any other as a TGA.
  const texture::Description d = texture::describe(head, o.input);
  if (file.regular && file.size < d.headerBytes)
    return failure(o, problemText(texture::tooShort(file.size, d.kind)));
  if (d.problem.failed()) return failure(o, problemText(d.problem));
  if (d.kind == texture::InputKind::img) {
    o.variant = d.variant;
    o.width = d.width;
    o.height = d.height;
    o.paletteCount = d.paletteCount;
    o.paletted = d.paletteCount != 0;
    if (d.canvas) {
      o.canvasWidth = static_cast<int>(d.canvas->width);
      o.canvasHeight = static_cast<int>(d.canvas->height);
    }
    const uint64_t needed = d.neededBytes;
    if (const std::string early = texture::endsEarlyText(heldBytes(file, needed), needed);
        !early.empty())
      return failure(o, early);
    o.result = Status::converted;
    return o;
  }
  o.width = d.width;
  o.height = d.height;
  o.form = d.form;
  o.kind = d.kind;
  o.result = Status::converted;
  // A PNG is judged by its chunks and its image data, which only a decoding reads.
  if (d.kind == texture::InputKind::png) return pngInfo(o, file);
  // A stream of run-length data is left whole for the decoding, which tells where it ends.
  if (file.regular || !d.leastOnly) {
    if (const std::string early =
            texture::endsEarlyText(heldBytes(file, d.neededBytes), d.neededBytes, d.leastOnly);
        !early.empty())
      return failure(o, early);
  }
  // Run-length data are judged by where their packets end, which only a decoding tells.
  if (!d.leastOnly) return o;
  std::optional<convert::Picture> picture;
  std::string note;
  if (std::optional<Outcome> failed =
          decodePictureFile(o, file, texture::InputKind::tga, picture, note)) {
    return *failed;
  }
  return o;
}

}  // namespace

Outcome execute(const Plan& plan, const Options& options, MadeFolders* made, Keeper* keeper) {
  if (!plan.pending) return plan.outcome;
  try {
    switch (plan.outcome.action) {
      case Action::exportImg:
        return exportPlanned(plan, options, made);
      case Action::importPicture:
        return importPlanned(plan, options, made, keeper);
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

}  // namespace texbatch
