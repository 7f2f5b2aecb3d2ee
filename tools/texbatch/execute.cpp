#include "tools/texbatch/execute.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <limits>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "convert/export.h"
#include "convert/import.h"
#include "formats/tgaread.h"
#include "platform/files.h"
#include "quantize/quantize.h"
#include "tileorder/tileorder.h"
#include "tools/texbatch/messages.h"
#include "tools/texbatch/paths.h"

namespace texbatch {
namespace {

namespace fs = std::filesystem;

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

// A file operation that failed: the result's text, with the system's reason kept beside it.
Outcome refused(Outcome o, convert::Result result, platform::FileError error) {
  o.fileError = error;
  return refused(std::move(o), result);
}

// A read that failed: for want of memory, or of the file.
Outcome readRefused(Outcome o, platform::FileError error) {
  return refused(std::move(o),
                 error.fault == platform::FileFault::noMemory ? convert::Result::noMemory
                                                              : convert::Result::cannotOpen,
                 error);
}

// Opens the input and reads its head.
platform::FileError openWithHead(const std::string& path, platform::InputFile& file,
                                 std::span<uint8_t> head) {
  if (const platform::FileError error = platform::openInput(path, file); error.failed()) {
    return error;
  }
  return platform::readHead(file, head);
}

// Where the platform's writeFile keeps one process-wide record of the file it writes, one
// write at a time, while the conversions go on in parallel.
std::mutex writing;

// Writes the pieces into the output's folder, made when missing; a dry run writes nothing.
Outcome finish(Outcome o, const Plan& plan, std::span<const platform::Piece> pieces) {
  o.result = Result::converted;
  if (o.dryRun) return o;
  std::error_code error;
  if (!plan.folder.empty()) fs::create_directories(toPath(plan.folder), error);
  std::unique_lock lock(writing, std::defer_lock);
  if (!platform::writesConcurrently()) lock.lock();
  if (const platform::FileError written = platform::writeFile(o.output, pieces); written.failed()) {
    return refused(o, convert::Result::writeFailed, written);
  }
  return o;
}

Outcome exportImg(const Plan& plan) {
  Outcome o = plan.outcome;
  platform::InputFile file;
  formats::ImgHeader head{};
  if (const platform::FileError error = openWithHead(o.input, file, head); error.failed()) {
    return refused(o, convert::Result::cannotOpen, error);
  }
  convert::Export job;
  const bool started = convert::startExport(job, head, plan.variant);
  if (job.report.hasDetails) {
    o.width = job.report.details.width;
    o.height = job.report.details.height;
    o.paletted = job.report.details.paletteCount != 0;
    o.paletteCount = job.report.details.paletteCount;
  }
  if (!started) return refused(o, job.report.result);
  platform::InputBytes bytes;
  const convert::InputNeed need = convert::inputNeed(job);
  if (const platform::FileError error = platform::readInput(file, need.bytes, need.copyOnly, bytes);
      error.failed()) {
    return readRefused(o, error);
  }
  if (!convert::finishExport(job, bytes.bytes)) return refused(o, job.report.result);
  for (convert::Notice notice : job.report.notices) {
    // Said of every Xbox file by texout; here the platform is the file's own.
    if (notice == convert::Notice::notPcSignature && plan.variant == formats::Variant::xbox)
      continue;
    addMessage(o, noticeText(notice));
  }
  return finish(o, plan, convert::tgaPieces(job));
}

int countColors(std::span<const uint8_t> pixels) {
  std::unordered_set<uint32_t> colors;
  for (std::size_t i = 0; i + 4 <= pixels.size(); i += 4) {
    colors.insert(uint32_t{pixels[i]} | uint32_t{pixels[i + 1]} << 8 |
                  uint32_t{pixels[i + 2]} << 16 | uint32_t{pixels[i + 3]} << 24);
  }
  return static_cast<int>(colors.size());
}

// The bytes of a TGA file, from its start, and its header.
struct TgaFile {
  platform::InputBytes bytes;
  formats::TgaInfo info;
};

Outcome importTga(const Plan& plan, const Options& options) {
  Outcome o = plan.outcome;
  platform::InputFile file;
  formats::TgaHeader head{};
  if (const platform::FileError error = openWithHead(o.input, file, head); error.failed()) {
    return refused(o, convert::Result::cannotOpen, error);
  }
  const formats::TgaInfo info = formats::parseTgaHeader(head);
  o.width = info.width;
  o.height = info.height;

  // The forms texin reads go texin's own way, which copies an unpaletted body file to file.
  convert::Import job;
  std::vector<uint8_t> pixels;
  platform::InputBytes bytes;
  if (convert::checkTgaHeader(info, plan.paletted) == convert::Result::converted) {
    if (!convert::startImport(job, head, plan.variant, plan.paletted)) {
      return refused(o, job.report.result);
    }
    const convert::InputNeed need = convert::inputNeed(job);
    if (const platform::FileError error =
            platform::readInput(file, need.bytes, need.copyOnly, bytes);
        error.failed()) {
      return readRefused(o, error);
    }
    convert::finishImport(job, bytes.bytes);
  } else {
    if (const formats::TgaProblem problem = formats::checkTgaPicture(info);
        problem != formats::TgaProblem::none) {
      return failure(o, tgaProblemText(problem, info));
    }
    if (const convert::Result checked = convert::checkImage(info.width, info.height, plan.paletted);
        checked != convert::Result::converted) {
      return refused(o, checked);
    }
    if (const platform::FileError error = platform::readInput(file, kWholeFile, false, bytes);
        error.failed()) {
      return readRefused(o, error);
    }
    pixels.resize(formats::tgaPictureBytes(info));
    const formats::TgaShortfall shortfall = formats::readTgaPicture(bytes.bytes, info, pixels);
    if (shortfall.endsEarly)
      addMessage(o, "the file ends early; the pixels it lacks are transparent black");
    if (shortfall.indexOutsideMap)
      addMessage(o, "some indices have no colour map entry; those pixels are transparent black");
    job = convert::importPixels(pixels, info.width, info.height, plan.variant, plan.paletted);
  }
  if (job.report.result == convert::Result::tooManyColors) {
    if (pixels.empty()) {
      pixels.resize(formats::tgaPictureBytes(info));
      formats::readTgaPicture(bytes.bytes, info, pixels);
    }
    if (!options.quantize) return refused(o, job.report.result, countColors(pixels));
    // Only a picture the palette cannot hold is reduced, so every other one is written exactly
    // as without --quantize.
    const quantize::Reduction reduction =
        quantize::reduceColors(pixels, static_cast<uint32_t>(info.width),
                               static_cast<uint32_t>(info.height), {options.dither});
    if (reduction.outcome != quantize::Outcome::reduced) {
      return refused(o, job.report.result, countColors(pixels));
    }
    o.colorsBefore = reduction.colorsBefore;
    o.colorsAfter = reduction.colorsAfter;
    o.rmse = reduction.rmse;
    job = convert::importPixels(reduction.pixels, info.width, info.height, plan.variant,
                                plan.paletted);
  }
  if (job.report.result != convert::Result::converted) return refused(o, job.report.result);
  o.paletteCount = static_cast<int>(job.palette.size() / 4);
  return finish(o, plan, convert::imgPieces(job));
}

Outcome infoOf(const Plan& plan) {
  Outcome o = plan.outcome;
  platform::InputFile file;
  formats::ImgHeader head{};
  if (const platform::FileError error = openWithHead(o.input, file, head); error.failed()) {
    return refused(o, convert::Result::cannotOpen, error);
  }
  o.fileSize = file.size;
  const bool pc = formats::hasPcSignature(head);
  if (pc || formats::hasXboxSignature(head)) {
    const formats::Variant variant = pc ? formats::Variant::pc : formats::Variant::xbox;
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
    o.result = Result::converted;
    return o;
  }
  formats::TgaHeader tgaHead{};
  std::copy_n(head.begin(), tgaHead.size(), tgaHead.begin());
  const formats::TgaInfo info = formats::parseTgaHeader(tgaHead);
  if (const formats::TgaProblem problem = formats::checkTgaPicture(info);
      problem != formats::TgaProblem::none || file.size < formats::kTgaHeaderSize) {
    return failure(
        o, problem == formats::TgaProblem::none
               ? "neither an IMG file nor a TGA"
               : "neither an IMG file nor a TGA texbatch reads: " + tgaProblemText(problem, info));
  }
  o.width = info.width;
  o.height = info.height;
  o.form = tgaFormText(info);
  o.result = Result::converted;
  return o;
}

}  // namespace

Outcome execute(const Plan& plan, const Options& options) {
  if (!plan.pending) return plan.outcome;
  try {
    switch (plan.outcome.action) {
      case Action::exportImg:
        return exportImg(plan);
      case Action::importTga:
        return importTga(plan, options);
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
