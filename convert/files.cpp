#include "convert/files.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "convert/convert.h"
#include "convert/internal/export.h"
#include "convert/internal/import.h"
#include "platform/console.h"
#include "platform/files.h"

namespace convert {
namespace {

void tell(const Progress& progress, const Report& report) {
  if (progress.update != nullptr) progress.update(report, progress.context);
}

// A refusal by a file operation, whose reason the report keeps.
bool refuse(Report& report, Result result, platform::FileError error) {
  report.fileError = error;
  return refuse(report, result);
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
bool readRest(platform::InputFile& file, const InputNeed& need, const Progress& progress,
              platform::InputBytes& bytes, Report& report) {
  const bool copyOnly = need.copyOnly;
  // Bytes the conversion reads itself in order may stay mapped; not when the caller compares the
  // pieces, where a file cut meanwhile must not read as zeros that may match.
  const bool mapped = need.inOrder && !copyOnly && !progress.piecesRead;
  const platform::FileError error = mapped ? platform::readInputMapped(file, need.bytes, bytes)
                                           : platform::readInput(file, need.bytes, copyOnly, bytes);
  if (!error.failed()) {
    if (!progress.wholeInput || !need.exact || bytes.bytes.size() >= need.bytes) return true;
    report.inputEndedEarly = true;
    report.inputHeld = bytes.bytes.size();
    return refuse(report, Result::cannotOpen);
  }
  return refuse(
      report, error.fault == platform::FileFault::noMemory ? Result::noMemory : Result::cannotOpen,
      error);
}

// For a caller that judged the input whole: bytes read through a mapping are worked on before
// the file's size is asked again, and a file cut short meanwhile (its lost bytes read as zeros)
// ends the conversion as one that ended early, before anything is written.
bool stillWhole(const platform::InputBytes& bytes, const Progress& progress, Report& report) {
  if (!progress.wholeInput) return true;
  const std::optional<uint64_t> shrank = platform::mappedInputShrankTo(bytes);
  if (!shrank) return true;
  report.inputEndedEarly = true;
  report.inputHeld = *shrank;
  return refuse(report, Result::cannotOpen);
}

// The pieces into a new file at path; an empty path writes nothing.
template <std::size_t N>
bool write(const std::string& path, const std::array<platform::Piece, N>& pieces,
           const Progress& progress, Report& report) {
  if (path.empty()) return true;
  if (progress.beforeWrite != nullptr) {
    switch (progress.beforeWrite(path, pieces, progress.context)) {
      case WriteStep::write:
        break;
      case WriteStep::leave:
        return true;
      case WriteStep::refuse:
        return refuse(report, Result::writeFailed);
    }
  }
  if (const platform::FileError error = platform::writeFile(path, pieces, progress.existing);
      error.failed()) {
    return refuse(report, Result::writeFailed, error);
  }
  report.outputPath = path;
  return true;
}

}  // namespace

Report exportOpened(platform::InputFile& file, std::span<const uint8_t> head,
                    const std::string& outPath, formats::Variant variant, Progress progress) {
  Export job;
  const bool started = startExport(job, head, variant);
  tell(progress, job.report);
  platform::InputBytes bytes;
  if (started && readRest(file, inputNeed(job), progress, bytes, job.report) &&
      finishExport(job, bytes.bytes) && stillWhole(bytes, progress, job.report)) {
    write(outPath, tgaPieces(job), progress, job.report);
  }
  return job.report;
}

Report exportFile(const std::string& inPath, const std::string& outPath, formats::Variant variant,
                  Progress progress) {
  platform::InputFile file;
  formats::ImgHeader head{};
  if (Report report; !openWithHead(inPath, file, head, report)) return report;
  return exportOpened(file, head, outPath, variant, progress);
}

Report importOpened(platform::InputFile& file, std::span<const uint8_t> head,
                    const std::string& outPath, formats::Variant variant, bool paletted,
                    Progress progress) {
  Import job;
  const bool started = startImport(job, head, variant, paletted);
  tell(progress, job.report);
  platform::InputBytes bytes;
  if (started && readRest(file, inputNeed(job), progress, bytes, job.report) &&
      finishImport(job, bytes.bytes) && stillWhole(bytes, progress, job.report)) {
    write(outPath, imgPieces(job), progress, job.report);
  }
  return job.report;
}

Report importFile(const std::string& inPath, const std::string& outPath, formats::Variant variant,
                  bool paletted, Progress progress) {
  platform::InputFile file;
  formats::TgaHeader head{};
  if (Report report; !openWithHead(inPath, file, head, report)) return report;
  return importOpened(file, head, outPath, variant, paletted, progress);
}

Report importPicture(const Picture& picture, const std::string& outPath, formats::Variant variant,
                     bool paletted, Progress progress) {
  Import job = importPixels(picture.pixels, picture.width, picture.height, variant, paletted);
  tell(progress, job.report);
  if (job.report.result == Result::converted) {
    write(outPath, imgPieces(job), progress, job.report);
  }
  return job.report;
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
