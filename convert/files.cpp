#include "convert/files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "convert/batch.h"
#include "convert/convert.h"
#include "convert/internal/export.h"
#include "convert/internal/import.h"
#include "platform/files.h"
#include "platform/mapped.h"
#include "platform/utf8_paths.h"

namespace convert {
namespace {

void tell(const WriteSteps& steps, const Report& report) {
  if (steps.told) steps.told(report);
}

// A refusal by a file operation, whose reason the report keeps.
bool refuse(Report& report, Result result, platform::FileError error) {
  report.fileError = error;
  return refuse(report, result);
}

// An input judged whole (WriteSteps::wholeInput) that held less when it was read.
struct EndedEarly {
  bool ended = false;
  uint64_t held = 0;
};

bool endEarly(Report& report, EndedEarly& early, uint64_t held) {
  early = {true, held};
  return refuse(report, Result::cannotOpen);
}

// Opens the input and reads its first head.size() bytes; the rest is read by readRest. The
// results know no reasons: a file that cannot be read is one that cannot be opened.
bool openWithHead(const std::string& path, platform::InputFile& file, std::span<uint8_t> head,
                  Report& report) {
  platform::FileError error = platform::openInput(path, file);
  if (!error.failed()) error = platform::readHead(file, head);
  return !error.failed() || refuse(report, Result::cannotOpen, error);
}

// A body only copied to the output stays in a mapping of the input (which a caller reads through
// platform::copyPieceBytes); a body the conversion reads in order may stay in a private one.
bool readRest(platform::InputFile& file, const InputNeed& need, const WriteSteps& steps,
              platform::InputBytes& bytes, Report& report, EndedEarly& early) {
  const bool copyOnly = need.copyOnly;
  // Bytes the conversion reads itself in order may stay mapped; not when the caller compares the
  // pieces, where a file cut meanwhile must not read as zeros that may match.
  const bool mapped = need.inOrder && !copyOnly && !steps.piecesRead;
  const platform::FileError error = mapped ? platform::readInputMapped(file, need.bytes, bytes)
                                           : platform::readInput(file, need.bytes, copyOnly, bytes);
  if (!error.failed()) {
    if (!steps.wholeInput || !need.exact || bytes.bytes.size() >= need.bytes) return true;
    return endEarly(report, early, bytes.bytes.size());
  }
  return refuse(
      report, error.fault == platform::FileFault::noMemory ? Result::noMemory : Result::cannotOpen,
      error);
}

// For a caller that judged the input whole: bytes read through a mapping are worked on before
// the file's size is asked again, and a file cut short meanwhile (its lost bytes read as zeros)
// ends the conversion as one that ended early, before anything is written.
bool stillWhole(const platform::InputBytes& bytes, const WriteSteps& steps, Report& report,
                EndedEarly& early) {
  if (!steps.wholeInput) return true;
  const std::optional<uint64_t> shrank = platform::mappedInputShrankTo(bytes);
  return !shrank || endEarly(report, early, *shrank);
}

// The pieces into a new file at path; an empty path writes nothing.
template <std::size_t N>
bool write(const std::string& path, const std::array<platform::Piece, N>& pieces,
           const WriteSteps& steps, Report& report) {
  if (path.empty()) return true;
  platform::Existing existing = steps.existing;
  if (steps.beforeWrite) {
    switch (steps.beforeWrite(path, pieces)) {
      case WriteStep::write:
        break;
      case WriteStep::replace:
        existing = platform::Existing::replace;
        break;
      case WriteStep::leave:
        return true;
      case WriteStep::refuse:
        return refuse(report, Result::writeFailed);
    }
  }
  if (const platform::FileError error = platform::writeFile(
          path, pieces, existing, platform::Durability::whenReplacing, steps.within);
      error.failed()) {
    return refuse(report, Result::writeFailed, error);
  }
  report.outputPath = path;
  return true;
}

}  // namespace

Converted exportOpened(platform::InputFile& file, std::span<const uint8_t> head,
                       const std::string& outPath, formats::Variant variant,
                       const WriteSteps& steps) {
  Export job;
  const bool started = startExport(job, head, variant);
  tell(steps, job.report);
  EndedEarly early;
  platform::InputBytes bytes;
  if (started && readRest(file, inputNeed(job), steps, bytes, job.report, early) &&
      finishExport(job, bytes.bytes) && stillWhole(bytes, steps, job.report, early)) {
    write(outPath, tgaPieces(job), steps, job.report);
  }
  return {std::move(job.report), early.ended, early.held};
}

Converted exportFile(const std::string& inPath, const std::string& outPath,
                     formats::Variant variant, const WriteSteps& steps) {
  platform::InputFile file;
  formats::ImgHeader head{};
  if (Converted opened; !openWithHead(inPath, file, head, opened.report)) return opened;
  return exportOpened(file, head, outPath, variant, steps);
}

Report exportFile(const std::string& inPath, const std::string& outPath, formats::Variant variant,
                  const Told& told) {
  return exportFile(inPath, outPath, variant, WriteSteps{.told = told, .beforeWrite = {}}).report;
}

Converted importOpened(platform::InputFile& file, std::span<const uint8_t> head,
                       const std::string& outPath, formats::Variant variant, bool paletted,
                       const WriteSteps& steps) {
  Import job;
  const bool started = startImport(job, head, variant, paletted);
  tell(steps, job.report);
  EndedEarly early;
  platform::InputBytes bytes;
  if (started && readRest(file, inputNeed(job), steps, bytes, job.report, early) &&
      finishImport(job, bytes.bytes) && stillWhole(bytes, steps, job.report, early)) {
    keepOriginalPadding(job, steps.original, steps.originalVariant);
    write(outPath, imgPieces(job), steps, job.report);
  }
  return {std::move(job.report), early.ended, early.held};
}

Converted importFile(const std::string& inPath, const std::string& outPath,
                     formats::Variant variant, bool paletted, const WriteSteps& steps) {
  platform::InputFile file;
  formats::TgaHeader head{};
  if (Converted opened; !openWithHead(inPath, file, head, opened.report)) return opened;
  return importOpened(file, head, outPath, variant, paletted, steps);
}

Report importFile(const std::string& inPath, const std::string& outPath, formats::Variant variant,
                  bool paletted, const Told& told) {
  return importFile(inPath, outPath, variant, paletted, WriteSteps{.told = told, .beforeWrite = {}})
      .report;
}

namespace {

Converted writeImport(Import job, const std::string& outPath, const WriteSteps& steps) {
  tell(steps, job.report);
  if (job.report.result == Result::converted) {
    keepOriginalPadding(job, steps.original, steps.originalVariant);
    write(outPath, imgPieces(job), steps, job.report);
  }
  return {std::move(job.report)};
}

}  // namespace

Converted importPicture(const Picture& picture, const std::string& outPath,
                        formats::Variant variant, bool paletted, const WriteSteps& steps) {
  return writeImport(importPixels(picture.pixels, picture.width, picture.height, variant, paletted),
                     outPath, steps);
}

Converted importOntoPalette(const Picture& picture, std::span<const uint8_t> palette,
                            const std::string& outPath, formats::Variant variant,
                            const WriteSteps& steps) {
  return writeImport(
      importPixels(picture.pixels, picture.width, picture.height, variant, true, palette), outPath,
      steps);
}

Converted importIndexed(const IndexedPicture& picture, const std::string& outPath,
                        formats::Variant variant, const WriteSteps& steps) {
  return writeImport(importIndices(picture, variant), outPath, steps);
}

Converted writeOutput(std::span<const uint8_t> bytes, const std::string& outPath,
                      const WriteSteps& steps) {
  Converted written;
  write(outPath, std::array<platform::Piece, 1>{platform::fromMemory(bytes)}, steps,
        written.report);
  return written;
}

bool namesOutput(std::string_view input, std::size_t characters) {
  return platform::characterStart(input, characters) != std::string_view::npos;
}

std::string exportName(std::string_view input) {
  if (!namesOutput(input, kMinExportPath)) return {};
  std::string name(input);
  const std::size_t ending = platform::characterStart(name, 3);
  name.replace(ending, std::string::npos, "tga");
  return name;
}

std::string importName(std::string_view input, bool pc) {
  if (!namesOutput(input, kMinImportPath)) return {};
  const std::size_t fifth = platform::characterStart(input, 5);
  const std::size_t fourth = platform::characterStart(input, 4);
  const std::size_t ending = platform::characterStart(input, 3);
  std::string name(input.substr(0, fifth));
  name += '2';
  name += input.substr(fourth, ending - fourth);
  name += pc ? "wpc" : "xbx";
  return name;
}

}  // namespace convert
