#include "convert/files.h"

#include <array>
#include <span>

#include "convert/export.h"
#include "convert/import.h"
#include "platform/console.h"
#include "platform/files.h"

namespace convert {
namespace {

void tell(const Progress& progress, const Report& report) {
  if (progress.update != nullptr) progress.update(report, progress.context);
}

// Opens the input and reads its first head.size() bytes; the rest is read by readRest. The
// designed texts know no reasons: a file that cannot be read is one that cannot be opened.
bool openWithHead(const std::string& path, platform::InputFile& file, std::span<uint8_t> head,
                  Report& report) {
  if (platform::openInput(path, file).failed() || platform::readHead(file, head).failed()) {
    return refuse(report, Result::cannotOpen);
  }
  return true;
}

bool readRest(platform::InputFile& file, const InputNeed& need, platform::InputBytes& bytes,
              Report& report) {
  const platform::FileError error = platform::readInput(file, need.bytes, need.copyOnly, bytes);
  if (!error.failed()) return true;
  return refuse(
      report, error.fault == platform::FileFault::noMemory ? Result::noMemory : Result::cannotOpen);
}

template <std::size_t N>
bool write(const std::string& path, const std::array<platform::Piece, N>& pieces, Report& report) {
  if (platform::writeFile(path, pieces).failed()) return refuse(report, Result::writeFailed);
  report.outputPath = path;
  return true;
}

}  // namespace

Report exportFile(const std::string& path, formats::Variant variant, Progress progress) {
  Export job;
  if (!namesOutput(path, kMinExportPath)) {
    refuse(job.report, Result::pathTooShort);
    return job.report;
  }
  platform::InputFile file;
  formats::ImgHeader head{};
  if (!openWithHead(path, file, head, job.report)) return job.report;
  const bool started = startExport(job, head, variant);
  tell(progress, job.report);
  platform::InputBytes bytes;
  if (started && readRest(file, inputNeed(job), bytes, job.report) &&
      finishExport(job, bytes.bytes)) {
    write(exportName(path), tgaPieces(job), job.report);
  }
  return job.report;
}

Report importFile(const std::string& path, formats::Variant variant, bool compressed,
                  Progress progress) {
  Import job;
  if (!namesOutput(path, kMinImportPath)) {
    refuse(job.report, Result::pathTooShort);
    return job.report;
  }
  platform::InputFile file;
  formats::TgaHeader head{};
  if (!openWithHead(path, file, head, job.report)) return job.report;
  const bool started = startImport(job, head, variant, compressed);
  tell(progress, job.report);
  platform::InputBytes bytes;
  if (started && readRest(file, inputNeed(job), bytes, job.report) &&
      finishImport(job, bytes.bytes)) {
    write(importName(path, variant == formats::Variant::pc), imgPieces(job), job.report);
  }
  return job.report;
}

bool namesOutput(std::string_view input, std::size_t characters) {
  return platform::characterStart(input, characters) != std::string_view::npos;
}

std::string exportName(std::string_view input) {
  std::string name(input);
  const std::size_t ending = platform::characterStart(name, 3);
  name.replace(ending, std::string::npos, "tga");
  return name;
}

std::string importName(std::string_view input, bool pc) {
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
